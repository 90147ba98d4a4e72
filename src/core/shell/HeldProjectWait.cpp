#include "HeldProjectWait.h"
#include "MainWindow.h"
#include "platform/AppEvents.h"
#include <QCoreApplication>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <utility>

namespace velm {

QString HeldProjectWaitText() {
    return QStringLiteral("Проект используется другой программой, ожидание... (Esc - прекратить)");
}

namespace {
const QString kWaitText = HeldProjectWaitText();

// Posted to the wait while it waits: delivered by an event loop other than the wait's own, it tells
// that the command which waited has ended or gone on to a dialog of its own.
const QEvent::Type kWaitEnded = QEvent::Type(QEvent::User + 0x3a1);

void tellStatus(QObject* window, const QString& text) {
    StatusTextEvent said(text);
    QCoreApplication::sendEvent(window, &said);
}
}  // namespace

void WaitStatusLine::tell(QWidget* window) {
    const auto* main = qobject_cast<TWndMain*>(window);
    window_ = window;
    if (!main) return;
    before_ = main->StatusText();
    tellStatus(window, kWaitText);
}

void WaitStatusLine::giveBack() {
    const auto* main = qobject_cast<TWndMain*>(window_.data());
    if (main && main->StatusText() == kWaitText) tellStatus(window_, before_);
    window_.clear();
}

HeldProjectWait::HeldProjectWait(QWidget* window, QObject* stillWhileWaiting)
    : window_(window), still_(stillWhileWaiting), previous_(db::SetLockWait([this](int) { return waitOnce(); })) {}

HeldProjectWait::~HeldProjectWait() {
    db::SetLockWait(std::move(previous_));
    if (waiting_) qApp->removeEventFilter(this);
}

bool HeldProjectWait::waitOnce() {
    if (!waiting_) {
        waiting_ = true;
        stopped_ = false;
        loopLevel_ = QThread::currentThread()->loopLevel();
        qApp->installEventFilter(this);
        status_.tell(window_);
    }
    if (!stopped_) {
        ++inside_;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        --inside_;
    }
    if (!wakePosted_) {
        wakePosted_ = true;
        QCoreApplication::postEvent(this, new QEvent(kWaitEnded));
    }
    return !stopped_;
}

void HeldProjectWait::customEvent(QEvent* e) {
    if (e->type() != kWaitEnded) return QObject::customEvent(e);
    wakePosted_ = false;
    if (inside_ == 0) finish();
}

void HeldProjectWait::finish() {
    if (!waiting_) return;
    waiting_ = false;
    qApp->removeEventFilter(this);
    status_.giveBack();
    if (std::exchange(closeAsked_, false)) closeWhenBack();
}

void HeldProjectWait::closeWhenBack() {
    // Not from within a dialog the command went on to (its refusal): the window is closed where
    // the command was started, as if asked to close after it.
    if (QThread::currentThread()->loopLevel() > loopLevel_) {
        QTimer::singleShot(20, this, [this] { closeWhenBack(); });
        return;
    }
    QTimer::singleShot(0, this, [this] {
        if (window_) window_->close();
    });
}

bool HeldProjectWait::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) stopped_ = true;
        return true;
    case QEvent::Close:
        // The window system's close reaches the window's own surface first.
        if (window_ && (watched == window_.data() || watched == window_->windowHandle())) {
            stopped_ = true;
            closeAsked_ = true;
        }
        return true;
    case QEvent::Timer: return watched == still_;
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel: return true;
    default: return QObject::eventFilter(watched, e);
    }
}

}  // namespace velm
