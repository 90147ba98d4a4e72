#include "AfterFirstFrame.h"
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace velm {

namespace {

// Watches every paint of the application until the window's first one, then leaves.
class FirstFrameFilter : public QObject {
public:
    FirstFrameFilter(QWidget* window, std::function<void()> work) : QObject(window), window_(window), work_(std::move(work)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_) {
            QCoreApplication::instance()->removeEventFilter(this);
            // The paint pass flushes the frame to the screen before the timer's turn comes.
            QTimer::singleShot(0, window_, std::move(work_));
            deleteLater();
        }
        return false;
    }

private:
    QWidget* window_;
    std::function<void()> work_;
};

}  // namespace

void RunAfterFirstFrame(QWidget* window, std::function<void()> work) { new FirstFrameFilter(window, std::move(work)); }

}  // namespace velm
