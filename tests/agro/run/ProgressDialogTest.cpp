// The progress dialog of the specific-value run, offscreen: it closes only when the worker ends,
// and its "Отмена" stops the worker.
#include "RunProject.h"

#include "agro/run/CalcUPKSZWorker.h"
#include "agro/run/ProgressCalcUPKS.h"
#include "agro/run/SpecificCostCommand.h"
#include "core/ChangeHistory.h"
#include "platform/AppEvents.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace velm::agro;

namespace {

TEST(ProgressDialog, ClosesOnlyWhenTheWorkerEnds) {
    TfrmProgressCalcUPKS dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Расчет УПКСЗ"));
    EXPECT_EQ(dialog.btCancel->text(), QStringLiteral("Отмена"));
    bool stillOpen = false;
    QTimer::singleShot(0, &dialog, [&] {
        dialog.reject();
        dialog.close();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        stillOpen = dialog.isVisible();
        EXPECT_TRUE(dialog.btCancel->isEnabled());
        QCoreApplication::postEvent(&dialog, new velm::WorkerDoneEvent(0));
    });
    EXPECT_EQ(dialog.exec(), 1);
    EXPECT_TRUE(stillOpen);
}

TEST(ProgressDialog, CancelledRunClosesWithResultTwo) {
    TfrmProgressCalcUPKS dialog;
    QTimer::singleShot(0, &dialog, [&] {
        QTest::mouseClick(dialog.btCancel, Qt::LeftButton);
        EXPECT_FALSE(dialog.btCancel->isEnabled());
        QCoreApplication::postEvent(&dialog, new velm::WorkerDoneEvent(0));
    });
    EXPECT_EQ(dialog.exec(), 2);
    EXPECT_TRUE(dialog.btCancel->isEnabled()) << "ready for the next run";
}

// The stand-in solver waits for the cancel request before solving.
TThreadCalcUPKSZ* waitingWorker = nullptr;
int WaitForCancel(double* a, double* b, const int* c, const int* d, const double* e, const double* f,
                  const double* g, const double* h, const double* i, const int* j, double* k, int l, int m, int n,
                  int o, int p, int q, int r, const char* s, double t) {
    while (!waitingWorker->cancelRequested()) QThread::msleep(2);
    return Solver().entry()(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t);
}

TEST(ProgressDialog, CancelStopsTheWorker) {
    RunProject project;
    const qint64 zor = agrotest::InsertZor(project.db(), QStringLiteral("СПК Заря"), QStringLiteral("7700000100000"));
    for (int i = 0; i < 4; ++i) project.addRow(zor, QStringLiteral("П-%1").arg(i), 1, 1, 20 + i);
    SpecificValueRun run = SpecificValueRun::Prepare(project.db(), {zor, {}});
    ASSERT_EQ(run.rowCount(), 4);
    SolverLibrary waiting(&WaitForCancel);
    TThreadCalcUPKSZ worker(run, 1, &waiting);
    waitingWorker = &worker;
    TfrmProgressCalcUPKS dialog;
    dialog.setWorker(&worker);
    worker.setReceiver(&dialog);
    QTimer::singleShot(20, &dialog, [&] { QTest::mouseClick(dialog.btCancel, Qt::LeftButton); });
    worker.start();
    EXPECT_EQ(dialog.exec(), 2);
    ASSERT_TRUE(worker.wait(60000));
    EXPECT_TRUE(worker.done());
    EXPECT_TRUE(worker.errorText().isEmpty());
    EXPECT_TRUE(run.cancelled());
    EXPECT_TRUE(run.result(0).valued) << "the row being valued is finished";
    for (int i = 1; i < 4; ++i) EXPECT_FALSE(run.result(i).valued) << i;
}

TEST(ProgressDialog, TheTimerShowsTheRowOnlyWhileTheProjectIsOpen) {
    RunProject project;
    const qint64 zor = agrotest::InsertZor(project.db(), QStringLiteral("СПК Заря"), QStringLiteral("7700000100000"));
    for (int i = 0; i < 4; ++i) project.addRow(zor, QStringLiteral("П-%1").arg(i), 1, 1, 20 + i);
    SpecificValueRun run = SpecificValueRun::Prepare(project.db(), {zor, {}});
    TThreadCalcUPKSZ worker(run);
    TfrmProgressCalcUPKS dialog;
    dialog.setWorker(&worker);
    CalcUPKSZProgress.store(2);
    dialog.Timer1Timer();
    EXPECT_EQ(dialog.lbPochva->text(), QStringLiteral("2 (Всего 4)"));
    EXPECT_EQ(dialog.pbPochva->value(), 2);
    velm::dm->CloseDatabase();
    CalcUPKSZProgress.store(3);
    dialog.Timer1Timer();
    EXPECT_EQ(dialog.lbPochva->text(), QStringLiteral("2 (Всего 4)"));
}

TEST(ProgressDialog, TheCommandRunsTheWorkerAndWritesWhenItEnds) {
    RunProject project;
    velm::CurrentOperation.ObjectProgName = QStringLiteral("aZorPochvyUPKS");
    const qint64 zor = agrotest::InsertZor(project.db(), QStringLiteral("СПК Заря"), QStringLiteral("7700000100000"));
    for (int i = 0; i < 3; ++i) project.addRow(zor, QStringLiteral("П-%1").arg(i), 1, 1, 20 + i);
    int result = 0;
    const SpecificValueOutcome outcome = CalcSpecificCostWithProgress(
        {zor, {}}, {QStringLiteral("г. Москва"), QStringLiteral("СПК Заря")}, nullptr, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(outcome.status, SpecificValueOutcome::Done);
    EXPECT_EQ(outcome.rowsWritten, 3);
    EXPECT_EQ(project.db().scalar("SELECT COUNT(*) FROM ZorPochvy WHERE SCCost > 0").toInt(), 3);
    EXPECT_EQ(project.logCount(), 1);
}

}  // namespace
