#pragma once
#include "HeldProjectWait.h"
#include "platform/db/LockWait.h"
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <atomic>
#include <memory>

class QLabel;
class QPushButton;
class QWidget;

namespace velm {

// While a progress dialog watches the workers of a command, a lock another program holds on the
// project that a worker meets is waited for as the window's own thread waits for it
// (HeldProjectWait): the dialog's label and the window's status line say why it waits, its cancel
// button is open, and it or Esc stops the wait. The worker's command then fails saying the project
// is in use (or ends as cancelled, where it can still undo itself), and every lock a worker meets
// after that fails at once. `cancelled` is the dialog's own flag for the workers: the stop sets it.
class WorkersLockWait : public QObject {
public:
    WorkersLockWait(QWidget* dialog, QLabel* label, QPushButton* cancel, std::atomic<bool>* cancelled);
    ~WorkersLockWait() override;
    WorkersLockWait(const WorkersLockWait&) = delete;
    WorkersLockWait& operator=(const WorkersLockWait&) = delete;

    // From the dialog's show to its hide, the workers' waits are the dialog's.
    void begin();
    void end();
    // Esc or the close box: true when a wait was shown and is now stopped.
    bool stopWhileWaiting();

private:
    struct Shared {
        std::atomic<int> tries{0};
        std::atomic<bool> stop{false};
    };
    void look();
    void show(bool waiting);

    QPointer<QWidget> dialog_;
    QPointer<QLabel> label_;
    QPointer<QPushButton> cancel_;
    std::atomic<bool>* cancelled_;
    std::shared_ptr<Shared> shared_;
    db::LockWait previous_;
    bool installed_ = false;
    QTimer look_;
    int triesSeen_ = 0;
    bool shown_ = false;
    QString labelBefore_;
    WaitStatusLine status_;
    bool cancelBefore_ = false;
};

}  // namespace velm
