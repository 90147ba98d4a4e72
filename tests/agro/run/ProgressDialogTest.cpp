// The progress dialog of the specific-value run, offscreen: it closes only when the worker ends,
// and its "Отмена" stops the worker.
#include "RunProject.h"

#include "agro/run/CalcUPKSZWorker.h"
#include "agro/run/ProgressCalcUPKS.h"
#include "agro/run/SpecificCostCommand.h"
#include "core/ChangeHistory.h"
#include "platform/AppEvents.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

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

// The stand-in solver of a whole run waits until the test has pressed "Отмена".
std::atomic<bool> cancelPressed{false};
int WaitForCancelPress(double* a, double* b, const int* c, const int* d, const double* e, const double* f,
                       const double* g, const double* h, const double* i, const int* j, double* k, int l, int m, int n,
                       int o, int p, int q, int r, const char* s, double t) {
    while (!cancelPressed.load()) QThread::msleep(2);
    return Solver().entry()(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t);
}

// The whole run (reading, valuing, writing) is the worker's: the dialog is up and answers from
// the start, its counter names the rows, and "Отмена" pressed in it stops the run after the rows
// under way, whose values are written with those of no other row.
TEST(ProgressDialog, TheCommandsDialogIsUpFromTheStartAndItsCancelStopsTheRun) {
    RunProject project;
    const qint64 zor = agrotest::InsertZor(project.db(), QStringLiteral("СПК Заря"), QStringLiteral("7700000100000"));
    velm::CurrentOperation.ObjectProgName = QStringLiteral("aZorPochvyUPKS");
    // More rows than threads: each thread holds one row when "Отмена" is pressed. Counted as the
    // run counts its threads (every processor of the machine, whatever the cores the process is
    // pinned to), or a run pinned to two cores of a larger machine holds every row at once.
    const int rows = 2 * int(std::max(1u, std::thread::hardware_concurrency())) + 4;
    for (int i = 0; i < rows; ++i) project.addRow(zor, QStringLiteral("П-%1").arg(i), 1, 1, 20 + i % 40);
    project.markRows();
    SolverLibrary waiting(&WaitForCancelPress);
    cancelPressed.store(false);
    QStringList seen;
    bool pressed = false;
    // Polled on the interface thread while the run goes on: it is served, so the window is.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<TfrmProgressCalcUPKS*>(QApplication::activeModalWidget());
        if (!dialog) return;
        seen << dialog->lbPochva->text();
        if (!pressed && dialog->lbPochva->text().endsWith(QStringLiteral("(Всего %1)").arg(rows))) {
            pressed = true;
            QTest::mouseClick(dialog->btCancel, Qt::LeftButton);
            cancelPressed.store(true);
        }
    });
    poll.start(5);
    int result = 0;
    const SpecificValueOutcome outcome = CalcSpecificCostWithProgress(
        {zor, {}}, {QStringLiteral("г. Москва"), QStringLiteral("СПК Заря")}, nullptr, &result, &waiting);
    poll.stop();
    cancelPressed.store(true);
    ASSERT_TRUE(pressed) << seen.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(seen.first().isEmpty()) << "the dialog shows where the run is from its first moment";
    EXPECT_EQ(result, 2);
    EXPECT_EQ(outcome.status, SpecificValueOutcome::Cancelled);
    // Each thread finishes the row it holds; no thread starts another.
    EXPECT_GE(outcome.rowsWritten, 1);
    EXPECT_LE(outcome.rowsWritten, rows / 2);
    EXPECT_EQ(project.db().scalar("SELECT COUNT(*) FROM ZorPochvy WHERE SCCost > 0").toInt(), outcome.rowsWritten);
    EXPECT_EQ(project.db().scalar("SELECT COUNT(*) FROM ZorPochvy WHERE SCCost = -7").toInt(), rows - outcome.rowsWritten)
        << "the rows the run did not reach stay as they were";
    EXPECT_EQ(project.logCount(), 1);
}

}  // namespace
