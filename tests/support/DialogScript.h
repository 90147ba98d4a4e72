#pragma once
#include "ModalDeadline.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>

// Plays the user at modal dialogs: each step runs once on the next modal window that appears
// (a dialog shown again after its step needs a step of its own). A dialog counts as new once the
// one stepped has been hidden, so a dialog object reused for the next question is answered too,
// however late the polling timer fires on a loaded machine.
//
// A step waits until its window is shown and active: on a loaded machine the polling timer may
// fire in the dialog's event loop before the window is activated, and keys sent then (Escape to
// a window shortcut) reach nothing. A step given a window's name (object name or class) waits for
// that window. Whatever is left waiting or open is closed at the test programs' modal deadline,
// with a failure that says what this script was waiting for.
class DialogScript : public QObject {
public:
    using Step = std::function<void(QWidget*)>;

    DialogScript() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start();
    }
    ~DialogScript() override { timer_.stop(); }

    DialogScript& then(Step step) { return then(QString(), std::move(step)); }
    // A step for the window of this object name or class only.
    DialogScript& then(const QString& window, Step step) {
        steps_.push_back({window, std::move(step)});
        return *this;
    }
    bool finished() const { return steps_.empty(); }
    // Names of the modal windows met, in order.
    QStringList seen;

private:
    struct Pending {
        QString window;
        Step step;
    };

    // Windows that never become active (a display without a window manager) are stepped after this.
    static constexpr int kActivationGraceMs = 1000;

    static bool matches(const QWidget* w, const QString& window) {
        return window.isEmpty() || w->objectName() == window || w->inherits(window.toLatin1().constData());
    }

    void poll() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            last_ = nullptr;
            return;
        }
        if (w == last_ || steps_.empty() || !w->isVisible() || !matches(w, steps_.front().window)) return;
        if (!w->isActiveWindow()) {
            if (inactive_ != w) {
                inactive_ = w;
                inactiveFor_.start();
            }
            if (inactiveFor_.elapsed() < kActivationGraceMs) return;
        }
        last_ = w;
        w->installEventFilter(this);
        seen << w->objectName();
        Step step = std::move(steps_.front().step);
        steps_.pop_front();
        const testsupport::ModalDeadline::Busy busy(w);
        step(w);
    }

    QString waitingFor() const {
        QStringList what;
        if (last_ && last_ == QApplication::activeModalWidget())
            what << QStringLiteral("the step for \"%1\" had run, yet the window stayed open").arg(last_->objectName());
        if (!steps_.empty())
            what << QStringLiteral("%1 more step(s), the next for %2")
                        .arg(steps_.size())
                        .arg(steps_.front().window.isEmpty() ? QStringLiteral("the next modal window")
                                                             : QLatin1Char('"') + steps_.front().window + QLatin1Char('"'));
        if (what.isEmpty()) return {};
        return QStringLiteral("dialog script (windows met: %1): ").arg(seen.isEmpty() ? QStringLiteral("none") : seen.join(QStringLiteral(", "))) +
               what.join(QStringLiteral("; "));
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
    QPointer<QWidget> inactive_;
    QElapsedTimer inactiveFor_;
    std::deque<Pending> steps_;
    testsupport::ModalDeadline::Waiting waiting_{[this] { return waitingFor(); }};
};
