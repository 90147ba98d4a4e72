#include "WorkersLockWait.h"
#include "HeldProjectWait.h"
#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace velm {

namespace {
// The window whose status line tells the wait: the dialog's owner's.
QWidget* windowOf(QWidget* dialog) {
    QWidget* owner = dialog ? dialog->parentWidget() : nullptr;
    return owner ? owner->window() : nullptr;
}
}  // namespace

WorkersLockWait::WorkersLockWait(QWidget* dialog, QLabel* label, QPushButton* cancel, std::atomic<bool>* cancelled)
    : dialog_(dialog), label_(label), cancel_(cancel), cancelled_(cancelled) {
    // Often enough that a short wait is seen, seldom enough that a wait's tries (every 20 ms) go
    // on between two looks.
    look_.setInterval(100);
    connect(&look_, &QTimer::timeout, this, [this] { look(); });
}

WorkersLockWait::~WorkersLockWait() { end(); }

void WorkersLockWait::begin() {
    if (installed_) return;
    shared_ = std::make_shared<Shared>();
    triesSeen_ = 0;
    // The worker keeps what it reads here for as long as it waits: the dialog may go meanwhile.
    previous_ = db::SetWorkersLockWait([shared = shared_](int) {
        shared->tries.fetch_add(1);
        return !shared->stop.load();
    });
    installed_ = true;
    look_.start();
}

void WorkersLockWait::end() {
    if (!installed_) return;
    installed_ = false;
    look_.stop();
    db::SetWorkersLockWait(std::move(previous_));
    show(false);
}

void WorkersLockWait::look() {
    // A cancel given by any other way stops a wait as well.
    if (cancelled_ && cancelled_->load()) shared_->stop.store(true);
    const int tries = shared_->tries.load();
    show(tries != triesSeen_ && !shared_->stop.load());
    triesSeen_ = tries;
}

void WorkersLockWait::show(bool waiting) {
    if (waiting == shown_) return;
    shown_ = waiting;
    if (waiting) {
        if (label_) {
            labelBefore_ = label_->text();
            label_->setText(HeldProjectWaitText());
            // The whole sentence, wider than the dialog's own text may have been.
            if (dialog_ && dialog_->width() < dialog_->sizeHint().width())
                dialog_->resize(dialog_->sizeHint().width(), dialog_->height());
        }
        status_.tell(windowOf(dialog_));
        // What the wait may be stopped with, even where the work itself can no longer be.
        if (cancel_) {
            cancelBefore_ = cancel_->isEnabled();
            cancel_->setEnabled(!(cancelled_ && cancelled_->load()));
        }
        return;
    }
    // Given back unless the command has said something else since.
    if (label_ && label_->text() == HeldProjectWaitText()) label_->setText(labelBefore_);
    status_.giveBack();
    if (cancel_ && !(cancelled_ && cancelled_->load())) cancel_->setEnabled(cancelBefore_);
}

bool WorkersLockWait::stopWhileWaiting() {
    if (!shown_ || !shared_) return false;
    shared_->stop.store(true);
    if (cancelled_) cancelled_->store(true);
    if (cancel_) cancel_->setEnabled(false);
    return true;
}

}  // namespace velm
