/*
 * Runs the whole calculation on a worker thread while the progress dialog is modal, then reports
 * the outcome on the calling thread.
 */
#include "SpecificCostCommand.h"

#include "CalcUPKSZWorker.h"
#include "ProgressCalcUPKS.h"

#include "core/ChangeHistory.h"
#include "core/DataMode.h"

#include <QDateTime>
#include <QLabel>
#include <QProgressBar>

namespace velm::agro {

SpecificValueOutcome CalcSpecificCostWithProgress(const SpecificValueRequest& request,
                                                  const SpecificCostCaptions& captions, QWidget* parent,
                                                  int* dialogResult, SolverLibrary* library) {
    if (!dm || !dm->Connected()) return {};
    CurrentOperation.Begin(QDateTime::currentDateTime());
    const QDateTime start = CurrentOperation.Start;
    // The dialog is up before anything is read: reading and writing a region's rows take
    // seconds, during which the window stays responsive and "Отмена" is heard.
    SpecificValueWork work;
    {
        // The worker is declared before the dialog, so the dialog is destroyed first. The worker's
        // destructor then cancels and waits for its thread.
        TThreadCalcUPKSZ worker(work, request, dm->ADOConnection, 0, library);
        TfrmProgressCalcUPKS dialog(parent);
        dialog.setWorker(&worker);
        worker.setReceiver(&dialog);
        dialog.lbDistrict->setText(captions.district);
        dialog.pbDistrict->setRange(0, 1);
        dialog.pbDistrict->setValue(0);
        dialog.lbZor->setText(captions.landUser);
        dialog.pbZor->setRange(0, 1);
        dialog.pbZor->setValue(0);
        // With the counter at 1 and a first tick run by hand, the dialog shows figures as soon as
        // it appears, not only after the first timer tick.
        CalcUPKSZProgress.store(1);
        dialog.Timer1Timer();
        worker.start();
        const int result = dialog.exec();
        // exec returns on the worker's done event, which run() posts as its last step. Waiting
        // here makes sure the thread has returned before `work` is read.
        worker.wait();
        if (dialogResult) *dialogResult = result;
    }
    // The dialog and the worker are gone by this point, so the report's message boxes appear over
    // the parent alone.
    return ReportSpecificValue(work, start);
}

}  // namespace velm::agro
