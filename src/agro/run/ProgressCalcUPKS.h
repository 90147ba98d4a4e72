// The modal progress dialog of the specific-value calculation: district, land user and soil row,
// refreshed once a second, with "Отмена". It closes when the worker posts WM_WORKER_DONE: with
// result 1 when the run was not cancelled, 2 when it was.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace velm::agro {

class TThreadCalcUPKSZ;

class TfrmProgressCalcUPKS : public QDialog {
public:
    explicit TfrmProgressCalcUPKS(QWidget* parent = nullptr);

    // The worker whose progress is shown and whose cancel flag "Отмена" sets.
    void setWorker(TThreadCalcUPKSZ* worker) { worker_ = worker; }

    QLabel* lbDistrict;
    QLabel* lbZor;
    QLabel* lbPochva;
    QProgressBar* pbDistrict;
    QProgressBar* pbZor;
    QProgressBar* pbPochva;
    QPushButton* btCancel;
    QTimer* Timer1;

    void Timer1Timer();
    void btCancelClick();
    void done(int result) override;
    void reject() override;  // Esc does not close it: only the worker's end does

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    TThreadCalcUPKSZ* worker_ = nullptr;
    bool workerDone_ = false;
};

}  // namespace velm::agro
