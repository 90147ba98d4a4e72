// District statistics benchmarks, each against the floor named beside it, measured in one run:
//  1. the statistics by segment (with correction) over N plots in 30 districts, against the
//     same grouped query stepped through the SQLite C API on the same connection;
//  2. the rewrite of the district caps (clear, then one key-range UPDATE per district, in one
//     transaction) against the clear and one set-based UPDATE in one transaction.
// Usage: bench_statistics [--plots N] [--runs R]
#include "PeakMemory.h"
#include "core/schema/TemplateFile.h"
#include "platform/db/Connection.h"
#include "registers/statistics/DistrictStatistics.h"
#include "registers/statistics/StatisticsSql.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace velm;
using namespace velm::registers;

namespace {

constexpr int kDistricts = 30;

QString districtCode(int d) { return QStringLiteral("34%100000000").arg(d, 3, 10, QLatin1Char('0')); }

// Plots of types 2, 4, 5, 6, 7 spread over the districts and over segments 1..16 (15 and 16
// out of range, every 17th plot without a segment); segment 1 is a reference code, segment 2 a
// capped one.
void generate(const QString& path, int plots) {
    schema::WriteTemplate(path);
    db::Connection c(path);
    db::Transaction t(c);
    c.exec("INSERT INTO Segments (ID, NameVRI, CodeCalcVRI, SegmentNo) VALUES (1, 'r', '01:087', 1), (2, 'c', '01:182', 2)");
    c.exec("WITH RECURSIVE n(i) AS (SELECT 3 UNION ALL SELECT i + 1 FROM n WHERE i < 16) "
           "INSERT INTO Segments (ID, NameVRI, CodeCalcVRI, SegmentNo) SELECT i, 's', '02:' || i, i FROM n");
    c.exec(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                   "INSERT INTO Parcels (ID, CadastralNo, CadastralNo2, CalcNo, Area, KLADR, SegmentID, SCCost, Cost, "
                   "Servitut, ServitutPercent) "
                   "SELECT i, 'n' || i, 'n' || i, (2, 4, 5, 6, 7), 10 + i % 5000, "
                   "'34' || printf('%03d', 1 + i % %2) || '00000000', CASE WHEN i % 17 = 0 THEN NULL ELSE 1 + i % 16 END, "
                   "5 + (i * 7) % 300, (10 + i % 5000) * (5 + (i * 13) % 300), "
                   "CASE WHEN i % 50 = 0 THEN 100 ELSE 0 END, CASE WHEN i % 70 = 0 THEN 10 ELSE 0 END FROM n")
               .arg(plots)
               .arg(kDistricts)
               .replace("(2, 4, 5, 6, 7)", "CASE i % 5 WHEN 0 THEN 2 WHEN 1 THEN 4 WHEN 2 THEN 5 WHEN 3 THEN 6 ELSE 7 END"));
    t.commit();
}

double bestMs(int runs, const std::function<void()>& f) {
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int plots = 1000000, runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (QString(argv[i]) == "--plots") plots = QString(argv[i + 1]).toInt();
        if (QString(argv[i]) == "--runs") runs = QString(argv[i + 1]).toInt();
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.velm");
    generate(path, plots);
    const long baseKb = PeakMemoryKb();
    db::Connection c(path);
    RegisterSettings s;
    QList<StatNode> nodes = {{"Область", "3400000000000"}};
    for (int d = 1; d <= kDistricts; ++d) nodes.push_back({QString("Район %1").arg(d), districtCode(d)});

    // 1. Statistics against the raw grouped query.
    const QByteArray sql = SegmentQuery(c, s, false).sql.toUtf8();
    double rawMs = 1e300, ownMs = 1e300;
    long groups = 0;
    StatTable<DISTRICT_STAT> table;
    for (int r = 0; r < runs; ++r) {
        rawMs = std::min(rawMs, bestMs(1, [&] {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(c.handle(), sql.constData(), -1, &st, nullptr);
            groups = 0;
            double sink = 0;
            while (sqlite3_step(st) == SQLITE_ROW) {
                ++groups;
                sqlite3_column_text(st, 0);
                for (int i = 1; i < 7; ++i) sink += sqlite3_column_double(st, i);
            }
            sqlite3_finalize(st);
            if (sink == -1) std::puts("");
        }));
        ownMs = std::min(ownMs, bestMs(1, [&] { BuildSegmentStatistics(c, s, nodes, false, table); }));
    }
    std::printf("statistics by segment, %d plots, %d districts, %ld groups\n", plots, kDistricts, groups);
    std::printf("  raw C API grouped query: %.0f ms\n", rawMs);
    std::printf("  BuildSegmentStatistics:  %.0f ms (%.2fx)\n", ownMs, ownMs / rawMs);

    // 2. Caps: per-district key-range writes against one set-based UPDATE.
    std::vector<DistrictCap> caps;
    for (int d = 1; d <= kDistricts; ++d) caps.push_back({districtCode(d).left(11), 10.0 + d});
    c.exec("CREATE TEMP TABLE Caps (Code TEXT PRIMARY KEY, Mean REAL)");
    for (const DistrictCap& cap : caps) c.exec("INSERT INTO Caps VALUES (?1, ?2)", {cap.code, cap.mean});
    double setMs = 1e300, capsMs = 1e300;
    for (int r = 0; r < runs; ++r) {
        setMs = std::min(setMs, bestMs(1, [&] {
            db::Transaction t(c);
            c.exec("UPDATE Parcels SET AvSCCost = NULL");
            c.exec("UPDATE Parcels SET AvSCCost = (SELECT Mean FROM Caps WHERE Code = SUBSTR(Parcels.KLADR, 1, 11)) "
                   "WHERE SegmentID IN (SELECT ID FROM Segments WHERE CodeCalcVRI IN ('01:182'))");
            t.commit();
        }));
        capsMs = std::min(capsMs, bestMs(1, [&] { WriteDistrictCaps(c, caps); }));
    }
    std::printf("caps rewrite, %d districts\n", kDistricts);
    std::printf("  one set-based UPDATE:    %.0f ms\n", setMs);
    std::printf("  WriteDistrictCaps:       %.0f ms (%.2fx)\n", capsMs, capsMs / setMs);
    std::printf("peak memory %.1f MB (%.1f MB before the runs)\n", PeakMemoryKb() / 1024.0, baseKb / 1024.0);
    return 0;
}
