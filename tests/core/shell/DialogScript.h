#pragma once
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>

// Plays the user at modal dialogs: each step runs once on the next modal window that appears
// (a dialog shown again after its step needs a step of its own). A dialog counts as new once the
// one stepped has been hidden, so a dialog object reused for the next question is answered too,
// however late the polling timer fires on a loaded machine.
class DialogScript : public QObject {
public:
    using Step = std::function<void(QWidget*)>;

    DialogScript() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start();
    }
    ~DialogScript() override { timer_.stop(); }

    DialogScript& then(Step step) {
        steps_.push_back(std::move(step));
        return *this;
    }
    bool finished() const { return steps_.empty(); }
    // Names of the modal windows met, in order.
    QStringList seen;

private:
    void poll() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            last_ = nullptr;
            return;
        }
        if (w == last_ || steps_.empty()) return;
        last_ = w;
        w->installEventFilter(this);
        seen << w->objectName();
        Step step = std::move(steps_.front());
        steps_.pop_front();
        step(w);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && watched == last_) {
            watched->removeEventFilter(this);
            last_ = nullptr;
        }
        return false;
    }

    QTimer timer_;
    QPointer<QWidget> last_;
    std::deque<Step> steps_;
};
