#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace testsupport {

// A modal window that stays up, unanswered, while its event loop runs is closed once the deadline
// has passed, and the running test fails naming the window and what the test's scripts were
// waiting for: a missed scripted step costs seconds, never the whole run's time limit.
namespace ModalDeadline {

// Starts watching, on the event loop of the calling (the interface) thread. The deadline is
// VELM_TEST_MODAL_DEADLINE seconds when that is set (for slow runs, such as under sanitizers),
// 10 s otherwise.
void Start();

int DeadlineMs();
void SetDeadlineMs(int ms);

// While alive, the window counts as being worked on by a script's step (which may itself wait
// in an event loop): its deadline does not run.
class Busy {
public:
    explicit Busy(QWidget* window);
    ~Busy();
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    QWidget* window_;
};

// While alive, `describe` tells what a script waits for (empty when nothing), for the failure.
class Waiting {
public:
    explicit Waiting(std::function<QString()> describe);
    ~Waiting();
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

private:
    std::function<QString()> describe_;
};

}  // namespace ModalDeadline
}  // namespace testsupport
