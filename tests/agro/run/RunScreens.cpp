// The agricultural run of a district or of the region over a large project, started from the
// soil-rows page as a user starts it, under a real display (Xvfb, 1280x800): the screen grabbed
// every second, the interface thread's heartbeat every 50 ms, and "Отмена" clicked after a while.
// Not a test; it prints what it saw:
//   agro_run_screens <project.velm> <district|region> <district code> <out folder> [cancel after ms, 0 never]
#include "StartedProgram.h"
#include "agro/forms/formZorPochvy.h"
#include "agro/run/ProgressCalcUPKS.h"
#include "agro/rotation/LandUse.h"
#include "agro/run/SpecificValueRun.h"
#include "core/DataMode.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <vector>

using namespace velm;

namespace {

// Walks every top-level widget and returns the first visible progress window of the run, or
// nullptr when none is shown. The heartbeat calls it on each tick, so a window that was hidden
// after the run counts as not shown.
agro::TfrmProgressCalcUPKS* ShownProgress() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = dynamic_cast<agro::TfrmProgressCalcUPKS*>(w); p && p->isVisible()) return p;
    return nullptr;
}

int Valued() {
    return dm->ADOConnection.scalar(QStringLiteral("SELECT COUNT(*) FROM ZorPochvy WHERE SCCost IS NOT NULL")).toInt();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: agro_run_screens <project.velm> <district|region> <code> <out> [cancel ms]\n");
        return 2;
    }
    const QFileInfo project(QString::fromLocal8Bit(argv[1]));
    const bool region = QLatin1String(argv[2]) == QLatin1String("region");
    const QString code = QString::fromLocal8Bit(argv[3]);
    const QString out = QString::fromLocal8Bit(argv[4]);
    const int cancelAfter = argc > 5 ? std::atoi(argv[5]) : 0;

    std::vector<QString> shown;
    std::vector<int> answers;
    StartedProgram program;
    if (!program.startAnswering(shown, answers) || !program.open(project.absolutePath(), project.fileName())) {
        std::fprintf(stderr, "the project did not open\n");
        return 1;
    }
    // Together with the launch command's 1280x800 screen, this window size fixes what each
    // screenshot shows.
    WndMain->resize(1280, 760);
    // Clears every stored value first, so the final "valued" count cannot include values left by
    // an earlier run.
    dm->ADOConnection.exec(QStringLiteral("UPDATE ZorPochvy SET SCCost = NULL"));
    QAction* action = WndMain->Action(QStringLiteral("aZorPochvyUPKS"));
    // The action is enabled by hand before it is triggered, because a QAction that is disabled
    // ignores trigger().
    action->setEnabled(true);
    action->trigger();
    TfrmZorPochvy* page = frmZorPochvy;
    page->OnAddressChange(code);
    // The region's button is offered once a land user is chosen.
    if (region && page->cbZors->count() > 1) page->ChooseLandUser(page->cbZors->itemText(1));
    // Lets the page finish its idle updates and repaint before timing starts, so the first
    // heartbeat gaps are not caused by opening the page.
    WndMain->ApplicationEventsIdle();
    QTest::qWait(500);

    QElapsedTimer clock;
    // grabbing holds how long the last screenshot took. The next tick subtracts it from the gap
    // and then resets it to 0.
    qint64 lastBeat = -1, longestGap = 0, progressSeen = -1, cancelledAt = -1, grabbing = 0;
    int shot = 0, rowAtCancel = -1;
    QTimer beat;
    beat.setInterval(50);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        // The time of this program's own screenshot is not the interface's.
        const qint64 gap = lastBeat >= 0 ? now - lastBeat - grabbing : 0;
        grabbing = 0;
        // 250 ms is five missed 50 ms intervals. Shorter stalls are only counted in longestGap.
        if (gap > 250) std::printf("%5lld ms: the interface thread did not answer for %lld ms\n", now, gap);
        longestGap = std::max(longestGap, gap);
        lastBeat = now;
        agro::TfrmProgressCalcUPKS* progress = ShownProgress();
        if (progress && progressSeen < 0) progressSeen = now;
        // Shot n is taken on the first tick at or after n seconds. After a stall, shot is still
        // behind the clock, so the missed shots are taken on the ticks that follow, one per tick,
        // until shot catches up.
        if (now >= shot * 1000) {
            QElapsedTimer grab;
            grab.start();
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                QStringLiteral("%1/run-%2-%3.png").arg(out, QLatin1String(argv[2])).arg(shot, 2, 10, QLatin1Char('0')));
            std::printf("%5lld ms: shot %d, progress window %s%s\n", now, shot, progress ? "shown" : "not shown",
                        progress ? qPrintable(QStringLiteral(", soil row bar %1/%2, district bar %3/%4")
                                                  .arg(progress->pbPochva->value())
                                                  .arg(progress->pbPochva->maximum())
                                                  .arg(progress->pbDistrict->value())
                                                  .arg(progress->pbDistrict->maximum()))
                                 : "");
            ++shot;
            // The grab time is measured after the save and the printf, so it covers the whole
            // screenshot step that the next gap must not charge to the interface.
            grabbing = grab.elapsed();
        }
        // Cancel is clicked at most once: only while the progress window is visible, only when a
        // delay was given, and only after that many milliseconds.
        if (progress && cancelAfter > 0 && cancelledAt < 0 && now >= cancelAfter) {
            cancelledAt = now;
            // The soil-row counter is read just before the click, so the printed row is where the
            // run stood when cancel was pressed.
            rowAtCancel = agro::CalcUPKSZProgress.load();
            QTest::mouseClick(progress->btCancel, Qt::LeftButton);
            std::printf("%5lld ms: \"Отмена\" clicked at soil row %d\n", now, rowAtCancel);
        }
    });
    clock.start();
    beat.start();
    QToolButton* start = region ? page->tbCalcSpecificCost3 : page->tbCalcSpecificCost2;
    std::printf("starting the %s run: button %s, enabled %d\n", argv[2], qPrintable(start->objectName()),
                int(start->isEnabled()));
    QTest::mouseClick(start, Qt::LeftButton);  // returns when the run has ended
    const qint64 ended = clock.elapsed();
    // The timer is stopped before the repaint wait and the final grab, so neither one adds to
    // longestGap.
    beat.stop();
    QTest::qWait(700);  // the page repaints its reloaded rows
    // The final screenshot is saved as run-<kind>-end.png, next to the numbered shots.
    QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral("%1/run-%2-end.png").arg(out, QLatin1String(argv[2])));
    // Values still at -1 in this line mean the event never happened: no progress window was seen,
    // or cancel was not clicked.
    std::printf("run ended after %lld ms; progress window first seen at %lld ms; longest gap between heartbeats "
                "%lld ms; cancel clicked at %lld ms (row %d); soil rows valued: %d of %d\n",
                ended, progressSeen, longestGap, cancelledAt, rowAtCancel, Valued(),
                dm->ADOConnection.scalar(QStringLiteral("SELECT COUNT(*) FROM ZorPochvy")).toInt());
    for (const QString& s : shown) std::printf("message: %s\n", qPrintable(s));
    program.stop();
    return 0;
}
