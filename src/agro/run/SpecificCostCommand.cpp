#include "SpecificCostCommand.h"

#include "CalcUPKSZWorker.h"
#include "ProgressCalcUPKS.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QProgressBar>

namespace velm::agro {

SpecificValueOutcome CalcSpecificCostWithProgress(const SpecificValueRequest& request,
                                                  const SpecificCostCaptions& captions, QWidget* parent,
                                                  int* dialogResult, SolverLibrary* library) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct RestoreCursor {
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;
    return CalcSpecificCost(request, [&](SpecificValueRun& run) {
        TThreadCalcUPKSZ worker(run, 0, library);
        TfrmProgressCalcUPKS dialog(parent);
        dialog.setWorker(&worker);
        worker.setReceiver(&dialog);
        dialog.lbDistrict->setText(captions.district);
        dialog.pbDistrict->setRange(0, 1);
        dialog.pbDistrict->setValue(0);
        const int users = int(run.landUsers().size());
        // A district run values the rows of all its land users together.
        dialog.lbZor->setText(users > 1 ? QStringLiteral("%1 (Всего %1)").arg(users) : captions.landUser);
        dialog.pbZor->setRange(0, 1);
        dialog.pbZor->setValue(0);
        const int rows = run.rowCount();
        CalcUPKSZProgress.store(1);
        dialog.pbPochva->setRange(0, rows);
        dialog.pbPochva->setValue(1);
        dialog.lbPochva->setText(QStringLiteral("1 (Всего %1)").arg(rows));
        worker.start();
        QApplication::setOverrideCursor(Qt::ArrowCursor);  // the dialog takes input
        const int result = dialog.exec();
        QApplication::restoreOverrideCursor();
        worker.wait();
        if (dialogResult) *dialogResult = result;
    });
}

}  // namespace velm::agro
