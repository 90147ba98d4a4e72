// Loading the address classifier: the whole-country KLADR_large.mdb (197,370 places) read into
// SQLite, against `mdb-export` of the same table as the baseline.
//   bench_kladr_load [path/to/KLADR_large.mdb]
#include "core/kladr/DataModeKLADR.h"
#include "VelmTestPaths.h"
#include "platform/db/Connection.h"
#include "DataCheck.h"
#include "platform/jet/DatabaseCopy.h"
#include "platform/jet/JetDatabase.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr int kRuns = 5;

double peakMb(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_maxrss) / 1024.0;
}

template <typename F>
double bestMs(F&& run) {
    double best = 1e18;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString file = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : OutsideTestData(QStringLiteral("fixtures/jet/KLADR_large.mdb"));
    if (!QFileInfo(file).isFile()) {
        std::fprintf(stderr, "no file %s: the bench %s\n", qPrintable(file),
                     OutsideTestDataMissing(QStringLiteral("fixtures/jet/KLADR_large.mdb")).c_str());
        return 1;
    }
    const QString exporter = QStandardPaths::findExecutable(QStringLiteral("mdb-export"));
    if (exporter.isEmpty()) {
        std::fprintf(stderr, "mdb-export is not installed\n");
        return 1;
    }

    {
        // Before anything is timed: the file holds the classifier, places with valid codes.
        velm::db::Connection mem(QString(), velm::db::Connection::Mode::Memory);
        const qint64 copied = velm::jet::JetDatabase(file).copyTable(QStringLiteral("KLADR"), mem);
        benchdata::Require(copied > 0, "the classifier's table is empty");
        benchdata::CheckRows(mem.handle(), "SELECT CODE FROM KLADR ORDER BY rowid LIMIT 3", [](sqlite3_stmt* st) {
            benchdata::Require(benchdata::IsAddressCode(benchdata::ColumnText(st, 0)), "a place's code",
                               benchdata::ColumnText(st, 0));
        }, 3);
    }
    const double exportMs = bestMs([&] {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(exporter, {file, QStringLiteral("KLADR")});
        p.waitForFinished(-1);
    });

    qint64 rows = 0;
    const double copyMs = bestMs([&] {
        velm::db::Connection mem(QString(), velm::db::Connection::Mode::Memory);
        rows = velm::jet::JetDatabase(file).copyTable(QStringLiteral("KLADR"), mem);
    });

    // The same table read the way the program reads outside files: in a child process whose
    // copy comes back as a database image.
    const double isolatedMs = bestMs([&] {
        velm::db::Connection mem(QString(), velm::db::Connection::Mode::Memory);
        velm::jet::CopyTables(file, {QStringLiteral("KLADR")}, mem);
    });

    // The module as the start-up creates it (the copy plus the regions list), with the file
    // under the name the module looks for.
    QTemporaryDir folder;
    QFile::link(QFileInfo(file).absoluteFilePath(), folder.filePath(QStringLiteral("KLADR.mdb")));
    int regions = 0;
    const double moduleMs = bestMs([&] {
        velm::Tdmk dmk(folder.path(), QString());
        regions = dmk.adqRegions.RecordCount();
    });

    // The two queries the address tree runs after a project is opened.
    velm::Tdmk dmk(folder.path(), QString());
    const QString region = dmk.adqRegions.record(0).code.left(2);
    int places = 0;
    const double treeMs = bestMs([&] {
        dmk.QueryDistricts(region);
        dmk.QueryLocalities(region);
        places = dmk.adqLevel1.RecordCount() + dmk.adqLevel2.RecordCount();
    });

    std::printf("KLADR load: %s (%lld rows), best of %d runs\n", qPrintable(QFileInfo(file).fileName()),
                static_cast<long long>(rows), kRuns);
    std::printf("  mdb-export (baseline)          %8.1f ms\n", exportMs);
    std::printf("  Jet table copied into SQLite   %8.1f ms   %.2fx baseline\n", copyMs, copyMs / exportMs);
    std::printf("  the same through the child reader %5.1f ms   %.2fx baseline, %.2fx in-process\n", isolatedMs,
                isolatedMs / exportMs, isolatedMs / copyMs);
    std::printf("  dmk created (+ %d regions list) %7.1f ms   %.2fx baseline\n", regions, moduleMs, moduleMs / exportMs);
    std::printf("  address tree queries (%d rows) %7.1f ms\n", places, treeMs);
    std::printf("  peak memory: this process %.1f MB, mdb-export %.1f MB\n", peakMb(RUSAGE_SELF),
                peakMb(RUSAGE_CHILDREN));
    return 0;
}
