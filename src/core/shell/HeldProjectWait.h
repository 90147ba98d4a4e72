#pragma once
#include "platform/db/LockWait.h"
#include <QObject>
#include <QPointer>
#include <QString>

namespace velm {

// What the window says while it waits for a project another program holds.
QString HeldProjectWaitText();

// The main window's status line while a wait is told there: it says HeldProjectWaitText(), and is
// given back as it was unless the command has said something else since.
class WaitStatusLine {
public:
    void tell(QWidget* window);  // the main window; any other widget has no status line
    void giveBack();

private:
    QPointer<QWidget> window_;
    QString before_;
};

// The one wait for a lock another program holds on a project, wherever the windows' thread meets
// it (the check of a chosen file, the open, a store, a copy): set as every connection's wait for
// as long as it lives (LockWait.h). While it waits the window lives (it is painted, its timers run)
// and its status line says why it waits and that Esc stops the wait. Nothing else is taken from the
// user meanwhile (a click, a key), so that no command runs in the middle of another, and the
// timers given stay still. A close of the window stops the wait too, and closes the window once the
// command that waited has ended. A stopped wait stays stopped until the command has ended: every
// lock it meets after that fails at once, so that its refusal tells the reason once.
class HeldProjectWait : public QObject {
public:
    explicit HeldProjectWait(QWidget* window, QObject* stillWhileWaiting = nullptr);
    ~HeldProjectWait() override;
    HeldProjectWait(const HeldProjectWait&) = delete;
    HeldProjectWait& operator=(const HeldProjectWait&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void customEvent(QEvent* e) override;

private:
    bool waitOnce();
    // The command that waited has ended: the window is as before the wait, and closes if asked to.
    void finish();
    void closeWhenBack();

    QPointer<QWidget> window_;
    QObject* still_;
    db::LockWait previous_;
    WaitStatusLine status_;
    int loopLevel_ = 0;  // the event loops running when the wait began
    bool waiting_ = false;
    int inside_ = 0;  // events are processed by the wait itself (a timer's may wait within it)
    bool wakePosted_ = false;
    bool stopped_ = false;
    bool closeAsked_ = false;
};

}  // namespace velm
