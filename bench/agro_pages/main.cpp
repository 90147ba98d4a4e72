// The soil-rows page of a district with many soil rows: from picking the district to the first
// paint of the input page, and from switching to the result mode to its first paint, against
// the raw ordered key query of the same rows stepped to the end. Best of the runs.
//
//   bench_agro_pages [--rows 50000] [--users 500] [--runs 5]
#include "BenchProject.h"
#include "agro/forms/AgroPages.h"
#include "agro/forms/formZorPochvy.h"
#include "BenchWindow.h"
#include "core/DataMode.h"
#include "core/shell/MainWindow.h"
#include "core/shell/formLogin.h"
#include "grid/TavDBGrid.h"
#include "platform/AppMessageBox.h"
#include "platform/db/Statement.h"
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace velm;

namespace {

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// Runs `step`, then lets the grid paint; the time until its paint event has been handled.
template <class Step>
double untilPainted(grid::TTavDBGrid* grid, Step step) {
    QElapsedTimer t;
    t.start();
    step();
    grid->repaint();
    QApplication::processEvents();
    return ms(t);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    agro::bench::BenchRegionSize size;
    size.rows = 50000;
    size.landUsers = 500;
    int runs = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--rows") size.rows = std::atoi(argv[i + 1]);
        if (QByteArray(argv[i]) == "--users") size.landUsers = std::atoi(argv[i + 1]);
        if (QByteArray(argv[i]) == "--runs") runs = std::atoi(argv[i + 1]);
    }
    SetMessageBoxHook([](const QString&, int) { return int(ID_OK); });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("district.velm"));
    agro::bench::WriteBenchProject(path, size, 7);
    const QString district = agro::bench::BenchDistrictCode();

    Tdm module;
    if (!OpenBenchProject(module, path)) return 1;
    const int inDistrict = dm->ADOConnection
                               .scalar(QStringLiteral("SELECT COUNT(*) FROM ZorPochvy JOIN Zors ON Zors.ID = ZorPochvy.ZorID "
                                                      "WHERE Zors.KLADR LIKE ?1"), {district.left(8) + QLatin1Char('%')})
                               .toInt();
    std::printf("district %s: %d soil rows of %d land users\n", qPrintable(district), inDistrict, size.landUsers);

    const std::unique_ptr<TWndMain> shown = ShowBenchWindow(RegisterAgroPages);
    TWndMain& window = *shown;

    double best[3] = {1e18, 1e18, 1e18};
    for (int run = 0; run < runs; ++run) {
        // Baseline: the same rows by the raw ordered key query, stepped to the end.
        QElapsedTimer t;
        t.start();
        db::Statement keys = dm->ADOConnection.prepare(QStringLiteral(
            "SELECT ZorPochvy.ZorID, ZorPochvy.RegPochvaID, ZorPochvy.AgroZoneNo FROM (ZorPochvy LEFT JOIN RegPochvy ON "
            "ZorPochvy.RegPochvaID = RegPochvy.ID) LEFT JOIN Zors ON ZorPochvy.ZorID = Zors.ID WHERE Zors.KLADR LIKE ?1 "
            "ORDER BY RegPochvy.Code, ZorPochvy.ZorID, ZorPochvy.AgroZoneNo"));
        keys.bind(1, district.left(8) + QLatin1Char('%'));
        int n = 0;
        while (keys.step()) ++n;
        best[0] = std::min(best[0], ms(t));

        window.Action(QStringLiteral("aZorPochvy"))->setEnabled(true);
        window.Action(QStringLiteral("aZorPochvy"))->trigger();
        QApplication::processEvents();
        frmZorPochvy->OnAddressChange(QString());  // start from an empty page
        QApplication::processEvents();
        best[1] = std::min(best[1], untilPainted(frmZorPochvy->DBZorPochvy, [&] { frmZorPochvy->OnAddressChange(district); }));
        if (dm->adsZorPochvy->recordCount() != n) std::fprintf(stderr, "page rows %d, query rows %d\n", dm->adsZorPochvy->recordCount(), n);
        best[2] = std::min(best[2], untilPainted(frmZorPochvy->DBZorPochvy, [&] {
                               window.Action(QStringLiteral("aZorPochvyUPKS"))->setEnabled(true);
                               window.Action(QStringLiteral("aZorPochvyUPKS"))->trigger();
                           }));
    }
    std::printf("raw ordered key query (baseline): %8.1f ms\n", best[0]);
    std::printf("district picked, input page painted: %8.1f ms  (%.2fx)\n", best[1], best[1] / best[0]);
    std::printf("result mode painted:                 %8.1f ms  (%.2fx)\n", best[2], best[2] / best[0]);
    dm = nullptr;
    WndMain = nullptr;
    return 0;
}
