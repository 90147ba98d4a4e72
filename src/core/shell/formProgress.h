#pragma once
#include <QDialog>
#include <atomic>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace velm {

class WorkersLockWait;

// The modal dialog that watches a worker thread. The worker polls Cancelled between items and
// posts WM_WORKER_DONE when it ends, which closes the dialog. While it is up, a worker's wait for
// a project another program holds is told here and stopped by Esc or "Отмена" (WorkersLockWait).
class TfrmProgress : public QDialog {
    Q_OBJECT
public:
    explicit TfrmProgress(QWidget* parent = nullptr);
    ~TfrmProgress() override;

    QProgressBar* pb;
    QLabel* Label;
    QPushButton* bt;
    std::atomic<bool> Cancelled{false};

    void reject() override;  // the close box and Escape do not close it; they stop a wait for a lock

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool event(QEvent* e) override;

private:
    std::unique_ptr<WorkersLockWait> lockWait_;
};

extern TfrmProgress* frmProgress;

}  // namespace velm
