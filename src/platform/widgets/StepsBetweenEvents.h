#pragma once
#include <QObject>
#include <deque>
#include <functional>

class QTimer;

namespace velm {

// Work cut into steps that run one at a time between the events of the thread's event loop, so
// that a click or a key press waits for one step at most, never for the whole of it; while a popup
// menu or a modal window is open none runs. Steps run in the order they were added; RunAll does
// every step not yet run at once, for a caller that needs the work done before it goes on. A step
// is taken off the list before it runs, so a step that lets events through (or calls RunAll)
// never runs twice.
class StepsBetweenEvents : public QObject {
public:
    explicit StepsBetweenEvents(QObject* owner = nullptr);

    void Add(std::function<void()> step);
    // From the next turn of the event loop on, one step per turn until none is left.
    void Start();
    void RunAll();
    bool Done() const { return steps_.empty(); }

private:
    void runOne();

    QTimer* timer_;
    std::deque<std::function<void()>> steps_;
    bool started_ = false;
};

}  // namespace velm
