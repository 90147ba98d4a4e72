#include "StepsBetweenEvents.h"
#include <QApplication>
#include <QTimer>

namespace velm {

namespace {
// How often the steps look whether an open menu or modal window has closed.
constexpr int kPopupPollMs = 50;
}  // namespace

StepsBetweenEvents::StepsBetweenEvents(QObject* owner) : QObject(owner), timer_(new QTimer(this)) {
    // A timer of no interval fires once the events waiting have been handled (the input and the
    // paints alike): the user's click, and what it shows, come before the next step.
    timer_->setInterval(0);
    connect(timer_, &QTimer::timeout, this, [this] {
        // An open menu waits for nothing: its opening, its painting and the moves over its items
        // come first, and the steps go on once it has closed (a command chosen there runs them).
        // Nor does a modal window (a step's own message among them): what follows it waits for
        // the answer, as it would in one piece of work.
        if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) {
            timer_->setInterval(kPopupPollMs);
            return;
        }
        timer_->setInterval(0);
        runOne();
        if (steps_.empty()) timer_->stop();
    });
}

void StepsBetweenEvents::Add(std::function<void()> step) {
    steps_.push_back(std::move(step));
    if (started_) timer_->start();
}

void StepsBetweenEvents::Start() {
    started_ = true;
    if (!steps_.empty()) timer_->start();
}

void StepsBetweenEvents::RunAll() {
    while (!steps_.empty()) runOne();
    timer_->stop();
}

void StepsBetweenEvents::runOne() {
    if (steps_.empty()) return;
    const std::function<void()> step = std::move(steps_.front());
    steps_.pop_front();
    if (step) step();
}

}  // namespace velm
