/*
 * Protocol lines wait in waiting_ and reach the list a batch at a time. The first add of a batch
 * starts a single-shot 100 ms timer. flush, run on its timeout or called directly, adds every
 * waiting line at once and selects the last.
 */
#include "ProtocolBatches.h"
#include <QListWidget>

namespace velm {

namespace {
constexpr int kBatchMilliseconds = 100;
}

ProtocolBatches::ProtocolBatches(QListWidget* list) : QObject(list), list_(list) {
    list_->setUniformItemSizes(true);
    timer_.setSingleShot(true);
    timer_.setInterval(kBatchMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &ProtocolBatches::flush);
}

void ProtocolBatches::add(const QString& line) {
    waiting_ << line;
    if (!timer_.isActive()) timer_.start();
}

void ProtocolBatches::flush() {
    timer_.stop();
    if (waiting_.isEmpty()) return;
    list_->addItems(waiting_);
    waiting_.clear();
    list_->setCurrentRow(list_->count() - 1);
}

int ProtocolBatches::count() const { return list_->count() + int(waiting_.size()); }

}  // namespace velm
