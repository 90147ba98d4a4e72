#pragma once
#include <QDialog>
#include <atomic>

class QLabel;
class QProgressBar;
class QPushButton;

namespace velm {

// The modal dialog that watches a worker thread. The worker polls Cancelled between items and
// posts WM_WORKER_DONE when it ends, which closes the dialog.
class TfrmProgress : public QDialog {
    Q_OBJECT
public:
    explicit TfrmProgress(QWidget* parent = nullptr);

    QProgressBar* pb;
    QLabel* Label;
    QPushButton* bt;
    std::atomic<bool> Cancelled{false};

    void reject() override;  // the close box and Escape do not close it

protected:
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;
};

extern TfrmProgress* frmProgress;

}  // namespace velm
