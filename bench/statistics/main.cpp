// District statistics benchmarks, each against the floor named beside it, measured in one run:
//  1. the statistics by segment (with correction), by calculation type and by subgroup over N
//     plots in 30 districts, each against a plain GROUP BY scan of the same plots (the count,
//     the area and the stored value and specific value of each district and slot), with the
//     nested grouped query the program ran before (the value chain rounded at each step in
//     SQL) shown beside them; the figures of one scan are checked against that query's for
//     every minimum-cost rule;
//  2. the rewrite of the district caps (the program's key-range UPDATE of the plots that hold or
//     take a cap, in one transaction) against the same plots written by one plain UPDATE that
//     finds each district's mean by its code, in one transaction; the runs interleaved.
//  With --processes (after --segments-only) the statistics by segment and their floor also run
//  process against process: each round forks a child for each side that opens the project
//  afresh (its own connection, page cache and heap), CPU time and page faults its own.
//  `--project PATH` keeps the project in PATH (made there when missing, used as it is when not);
//  `--side floor|program` then runs one side once in the bench's own process, for strace or perf.
// Usage: bench_statistics [--plots N] [--runs R] [--project PATH] [--side floor|program]
//                         [--segments-only [--processes]]  (the flags last)
#include "ChildRun.h"
#include "platform/AllocatorTuning.h"
#include "DataCheck.h"
#include "Interleaved.h"
#include "NestedQuery.h"
#include "PlainScan.h"
#include "PeakMemory.h"
#include "core/schema/TemplateFile.h"
#include "platform/db/Connection.h"
#include "registers/statistics/DistrictStatistics.h"
#include "registers/statistics/PlotScan.h"
#include "registers/calc/RegisterJob.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

using namespace velm;
using namespace velm::registers;

namespace {

constexpr int kDistricts = 30;

QString districtCode(int d) { return QString::fromStdString("34" + benchdata::Padded(d, 3) + "00000000"); }

void generate(const QString& path, int plots) {
    schema::WriteTemplate(path);
    db::Connection c(path);
    db::Transaction t(c);
    c.exec("INSERT INTO Segments (ID, NameVRI, CodeCalcVRI, SegmentNo) VALUES (1, 'r', '01:087', 1), (2, 'c', '01:182', 2)");
    c.exec("WITH RECURSIVE n(i) AS (SELECT 3 UNION ALL SELECT i + 1 FROM n WHERE i < 16) "
           "INSERT INTO Segments (ID, NameVRI, CodeCalcVRI, SegmentNo) SELECT i, 's', '02:' || i, i FROM n");
    // The statement holds printf formats: it is put together by concatenation, not QString::arg.
    c.exec(QString::fromStdString(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(plots) + ") "
        "INSERT INTO Parcels (ID, CadastralNo, CadastralNo2, CalcNo, Area, KLADR, SegmentID, SCCost, Cost, "
        "Servitut, ServitutPercent, AvSCCost) "
        "SELECT i, 'n' || i, 'n' || i, CASE i % 5 WHEN 0 THEN 2 WHEN 1 THEN 4 WHEN 2 THEN 5 WHEN 3 THEN 6 ELSE 7 END, "
        "10 + i % 5000, '34' || printf('%03d', 1 + i % " + std::to_string(kDistricts) + ") || '00000000', "
        "CASE WHEN i % 17 = 0 THEN NULL ELSE 1 + i % 16 END, "
        "5 + (i * 7) % 300, (10 + i % 5000) * (5 + (i * 13) % 300), "
        "CASE WHEN i % 50 = 0 THEN 100 ELSE 0 END, CASE WHEN i % 70 = 0 THEN 10 ELSE 0 END, "
        "CASE WHEN i % 3 = 0 THEN 40 + i % 200 ELSE NULL END FROM n"));
    // Every plot also a type-3 plot, for the statistics by subgroup.
    c.exec("INSERT INTO Type3 (ParcelID) SELECT ID FROM Parcels");
    // The survey-cost bands of the band rule.
    c.exec("INSERT INTO MejCosts (Ot, Do, Cost, PerGa) VALUES (0, 0.1, 20000, 0), (0.1, 0.4, 150000, 1)");
    // The fixed minimum (rule 0, none), which the floor knows, where the template has the mean of
    // the type-6 plots: the program reads its settings from the project as the page does.
    c.exec("INSERT OR REPLACE INTO ProjectData2 (VarName, VarValue) VALUES ('TypeCost6', '0'), ('EnterCost6', '0')");
    t.commit();
}

// Before anything is timed: a sample of the plots carries the code, segment and figures it was
// generated with, and the districts' codes are those of the plots.
void checkSample(const QString& path, int plots) {
    using namespace benchdata;
    db::Connection c(path);
    const std::string sql = "SELECT ID, KLADR, SegmentID, CalcNo, Area, Cost, AvSCCost FROM Parcels WHERE ID IN (1, 17, " +
                            std::to_string(plots / 2) + ", " + std::to_string(plots) + ")";
    CheckRows(c.handle(), sql.c_str(), [&](sqlite3_stmt* st) {
        const long long i = sqlite3_column_int64(st, 0);
        const std::string kladr = ColumnText(st, 1);
        Require(kladr == districtCode(int(1 + i % kDistricts)).toStdString() && IsAddressCode(kladr), "a plot's KLADR", kladr);
        Require(i % 17 == 0 ? sqlite3_column_type(st, 2) == SQLITE_NULL : sqlite3_column_int64(st, 2) == 1 + i % 16,
                "a plot's segment", ColumnText(st, 2));
        static const int kTypes[] = {2, 4, 5, 6, 7};
        Require(sqlite3_column_int(st, 3) == kTypes[i % 5], "a plot's calculation type", ColumnText(st, 3));
        Require(sqlite3_column_double(st, 4) == double(10 + i % 5000), "a plot's area", ColumnText(st, 4));
        Require(sqlite3_column_double(st, 5) == double((10 + i % 5000) * (5 + (i * 13) % 300)), "a plot's value",
                ColumnText(st, 5));
        Require(i % 3 == 0 ? sqlite3_column_double(st, 6) == double(40 + i % 200) : sqlite3_column_type(st, 6) == SQLITE_NULL,
                "a plot's cap", ColumnText(st, 6));
    }, 4);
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

// The subgroups of the bench: four ranges of area over the type-3 plots.
QList<StatSubgroup> benchSubgroups() {
    return {{1, "до 1000", " WHERE ((Parcels.Area < 1000) )"},
            {2, "1000-2500", " WHERE ((Parcels.Area >= 1000 AND Parcels.Area < 2500) )"},
            {3, "2500-4000", " WHERE ((Parcels.Area >= 2500 AND Parcels.Area < 4000) )"},
            {4, "от 4000", " WHERE ((Parcels.Area >= 4000) )"}};
}

// Steps a query through the C API, reading every column of every row; returns the rows.
long stepAll(const db::Connection& c, const QByteArray& sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(c.handle(), sql.constData(), -1, &st, nullptr);
    long rows = 0;
    double sink = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        sqlite3_column_text(st, 0);
        for (int i = 1; i < sqlite3_column_count(st); ++i) sink += sqlite3_column_double(st, i);
    }
    sqlite3_finalize(st);
    if (sink == -1) std::puts("");
    return rows;
}

// The groups of a query in the statistics' columns.
std::vector<StatGroup> readGroups(const db::Connection& c, const QString& sql) {
    std::vector<StatGroup> out;
    db::Statement st = c.prepare(sql);
    while (st.step()) {
        StatGroup g;
        g.code = st.isNull(0) ? QString() : st.text(0);
        if (!st.isNull(1)) g.slot = st.int64(1);
        g.count = st.int64(2);
        g.area = st.real(3);
        g.value = st.real(4);
        if (!st.isNull(5)) g.min = st.real(5);
        if (!st.isNull(6)) g.max = st.real(6);
        out.push_back(g);
    }
    return out;
}

// True when both give the same groups with the same figures, bit for bit.
bool sameGroups(const std::vector<StatGroup>& a, const std::vector<StatGroup>& b) {
    if (a.size() != b.size()) {
        std::printf("  %zu groups against %zu\n", a.size(), b.size());
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].code != b[i].code || a[i].slot != b[i].slot || a[i].count != b[i].count || a[i].area != b[i].area ||
            a[i].value != b[i].value || a[i].min != b[i].min || a[i].max != b[i].max) {
            std::printf("  group %s/%lld differs: count %lld/%lld area %.17g/%.17g value %.17g/%.17g min %.17g/%.17g "
                        "max %.17g/%.17g\n",
                        qPrintable(a[i].code), a[i].slot.value_or(-1), a[i].count, b[i].count, a[i].area, b[i].area,
                        a[i].value, b[i].value, a[i].min.value_or(-1), b[i].min.value_or(-1), a[i].max.value_or(-1),
                        b[i].max.value_or(-1));
            return false;
        }
    return true;
}

// The floor's chain settings: the project's digits and its fixed minimum.
bench::PlainChainSettings plainSettings(const RegisterSettings& s) {
    benchdata::Require(s.typeCost6 == 0, "the plain floor knows only the fixed minimum");
    bench::PlainChainSettings plain;
    plain.scDigits = s.lenSCCost;
    plain.valueDigits = s.lenCost;
    plain.minimum = s.enterCost6;
    plain.typeCost6 = s.typeCost6;
    return plain;
}

// The floor as a process of its own runs it: the project opened read-only on a connection of
// its own, one pass.
void floorSide(const QString& path, const bench::PlainChainSettings& plain) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    bench::PlainSegmentScan(db, plain);
    sqlite3_close(db);
}

// The program's side is what the page's button runs (TfrmStatInfo::BuildStatistics, with
// correction): a worker of its own opens the project and runs the statistics on it, with the
// progress and cancel a page gives it, the settings read from the project and the values stamped.
void programSide(const QString& path, const QList<StatNode>& nodes) {
    StatTable<DISTRICT_STAT> table;
    RegisterJob job(path, [&](db::Connection& c, const RunControl& control) {
        RunSegmentStatistics(c, nodes, false, table, control);
    });
    job.start();
    job.wait();
    benchdata::Require(job.errorText().isEmpty() && table.StatCount() == kDistricts + 1 && !table.valuesStamp.isEmpty(),
                       "the program's run failed", job.errorText().toStdString());
}

// One measured kind of statistics: the plain scan, the nested query of before, the program.
struct Kind {
    const char* name;
    std::function<void()> plain, nested, own;
    double plainMs = 1e300, nestedMs = 1e300, ownMs = 1e300;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    velm::TuneAllocatorForDocuments();  // as the program runs
    int plots = 1000000, runs = 3;
    QString project, side;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (QString(argv[i]) == "--plots") plots = QString(argv[i + 1]).toInt();
        if (QString(argv[i]) == "--runs") runs = QString(argv[i + 1]).toInt();
        if (QString(argv[i]) == "--project") project = QString::fromLocal8Bit(argv[i + 1]);
        if (QString(argv[i]) == "--side") side = QString(argv[i + 1]);
    }
    QTemporaryDir dir;
    const QString path = project.isEmpty() ? dir.filePath("bench.velm") : project;
    if (!QFile::exists(path)) generate(path, plots);
    checkSample(path, plots);
    const long baseKb = PeakMemoryKb();
    db::Connection c(path);
    const RegisterSettings s = ReadRegisterSettings(c);
    QList<StatNode> nodes = {{"Область", "3400000000000"}};
    for (int d = 1; d <= kDistricts; ++d) nodes.push_back({QString("Район %1").arg(d), districtCode(d)});
    const QList<StatSubgroup> subgroups = benchSubgroups();

    // `--side floor|program`: one run of that side in this process, as its child runs it (for
    // strace, perf or getrusage of one side).
    if (side == "floor" || side == "program") {
        if (side == "floor")
            floorSide(path, plainSettings(s));
        else
            programSide(path, nodes);
        return 0;
    }

    // `--segments-only`: only the statistics by segment against their floor (measure 2).
    const bool segmentsOnly = app.arguments().contains(QStringLiteral("--segments-only"));

    // 1. The figures of one scan against those of the nested query, for every rule.
    bool identical = true;
    for (int rule = 0; rule <= (segmentsOnly ? -1 : 3); ++rule) {
        const bool sameSoFar = identical;
        RegisterSettings r = s;
        r.typeCost6 = rule;
        r.enterCost6 = 30000;
        r.enterSCCost6 = 7.5;
        ScanResult before = ScanPlots(c, r, ScanSlot::Segment, true, true);
        identical = identical && sameGroups(before.groups, readGroups(c, bench::NestedSegmentQuery(c, r, true)));
        // The reference sums carry no extremes in the query; the caps read only area and value.
        for (StatGroup& g : before.reference) g.min = g.max = std::nullopt;
        identical = identical && sameGroups(before.reference, readGroups(c, bench::NestedReferenceQuery(c, r)));
        identical = identical && sameGroups(ScanPlots(c, r, ScanSlot::Segment, false, false).groups,
                                            readGroups(c, bench::NestedSegmentQuery(c, r, false)));
        identical = identical && sameGroups(ScanPlots(c, r, ScanSlot::CalcType, false, false).groups,
                                            readGroups(c, bench::NestedCalcTypeQuery(c, r)));
        for (int k = 1; k <= subgroups.size(); ++k)
            identical = identical && sameGroups(ScanSubgroup(c, r, k, subgroups[k - 1].where).groups,
                                                readGroups(c, bench::NestedSubgroupQuery(c, r, k, subgroups[k - 1].where)));
        if (sameSoFar && !identical) std::printf("  under rule %d\n", rule);
    }
    if (!segmentsOnly)
        std::printf("figures of one scan identical to the nested query's for rules 0-3: %s\n", identical ? "yes" : "NO");

    // 2. The statistics by segment against their floor: one pass written plainly on the C API
    //    (bench/statistics/PlainScan.cpp), which must give the same groups to the last bit.
    {
        const bench::PlainChainSettings plain = plainSettings(s);
        const std::vector<StatGroup> own = ScanPlots(c, s, ScanSlot::Segment, false, false).groups;
        const std::vector<bench::PlainGroup> floor = bench::PlainSegmentScan(c.handle(), plain);
        bool same = own.size() == floor.size();
        for (size_t i = 0; same && i < own.size(); ++i) {
            const StatGroup& a = own[i];
            const bench::PlainGroup& b = floor[i];
            same = a.code.toStdString() == b.code && a.code.isNull() == b.codeNull && a.slot.has_value() == !b.slotNull &&
                   (b.slotNull || *a.slot == b.slot) && a.count == b.count && a.area == b.area && a.value == b.value &&
                   a.min.has_value() == b.extremes && (!b.extremes || (*a.min == b.min && *a.max == b.max));
        }
        benchdata::Require(same, "the plain one-pass floor gives other figures than the program");
        StatTable<DISTRICT_STAT> segmentTable;
        const std::vector<std::vector<double>> rounds = RoundsInterleaved(std::max(runs, 5), {
            {{}, [&] { bench::PlainSegmentScan(c.handle(), plain); }},
            {{}, [&] { BuildSegmentStatistics(c, s, nodes, false, segmentTable); }},
            {{}, [&] { ScanPlots(c, s, ScanSlot::Segment, false, false); }},
        });
        std::vector<double> ms;
        for (const std::vector<double>& t : rounds) ms.push_back(*std::min_element(t.begin(), t.end()));
        std::printf("statistics by segment (with correction), %d plots, against the one-pass floor (same figures: yes), "
                    "best of %d interleaved\n", plots, std::max(runs, 5));
        std::printf("  one pass in plain C, groups in a small hash table (floor): %.0f ms\n", ms[0]);
        std::printf("  the program (BuildSegmentStatistics):                      %.0f ms (%.2fx)\n", ms[1], ms[1] / ms[0]);
        std::printf("  its scan alone (ScanPlots):                                %.0f ms (%.2fx)\n", ms[2], ms[2] / ms[0]);
        std::printf("  median of the rounds' ratios to the floor: the program %.2fx, its scan alone %.2fx\n",
                    MedianRoundRatio(rounds[1], rounds[0]), MedianRoundRatio(rounds[2], rounds[0]));
    }

    // 2b. The same pair process against process: what a run of either as a program of its own
    //     pays besides the scan (a fresh connection, SQLite's page cache and the heap touched for
    //     the first time) weighs on both sides here, as it does when each is started alone.
    if (segmentsOnly && app.arguments().contains(QStringLiteral("--processes"))) {
        struct Nothing {};
        const bench::PlainChainSettings plain = plainSettings(s);
        const auto floorRun = [&] { return RunInChild<Nothing>([&] { return floorSide(path, plain), Nothing{}; }); };
        const auto programRun = [&] { return RunInChild<Nothing>([&] { return programSide(path, nodes), Nothing{}; }); };
        double load[1] = {0};
        getloadavg(load, 1);
        const double loadBefore = load[0];
        std::vector<double> wallRatio, cpuRatio;
        double floorWall = 1e300, floorCpu = 1e300, ownWall = 1e300, ownCpu = 1e300;
        long floorFaults = 0, ownFaults = 0;
        const int rounds = std::max(runs, 5);
        for (int r = 0; r < rounds; ++r) {
            ChildRun<Nothing> f, o;
            if (r % 2 == 0) {
                f = floorRun();
                o = programRun();
            } else {
                o = programRun();
                f = floorRun();
            }
            benchdata::Require(f.ok && o.ok, "a child run failed", "");
            wallRatio.push_back(o.seconds / f.seconds);
            cpuRatio.push_back(o.cpuSeconds / f.cpuSeconds);
            // Each round's own figures: a side that met one of the machine's slower cores shows here.
            std::printf("  round %d: floor %.0f ms cpu, the program %.0f ms cpu: %.2fx\n", r + 1, f.cpuSeconds * 1e3,
                        o.cpuSeconds * 1e3, cpuRatio.back());
            floorWall = std::min(floorWall, f.seconds);
            floorCpu = std::min(floorCpu, f.cpuSeconds);
            ownWall = std::min(ownWall, o.seconds);
            ownCpu = std::min(ownCpu, o.cpuSeconds);
            floorFaults = f.pageFaults;
            ownFaults = o.pageFaults;
        }
        getloadavg(load, 1);
        const auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
        };
        std::printf("process against process, %d rounds (each side forked, the project opened afresh):\n", rounds);
        std::printf("  floor:       %.0f ms wall, %.0f ms cpu (least), %ld page faults\n", floorWall * 1e3, floorCpu * 1e3,
                    floorFaults);
        std::printf("  the program: %.0f ms wall, %.0f ms cpu (least), %ld page faults\n", ownWall * 1e3, ownCpu * 1e3,
                    ownFaults);
        std::printf("  best of each %.2fx wall, %.2fx cpu; median of the rounds' ratios %.2fx wall, %.2fx cpu\n",
                    ownWall / floorWall, ownCpu / floorCpu, median(wallRatio), median(cpuRatio));
        std::printf("  load average (1 min): %.1f before, %.1f after\n", loadBefore, load[0]);
    }

    if (segmentsOnly) return 0;

    // 3. Timings, the three of each kind interleaved within every run.
    const QByteArray plainSegments =
        "SELECT SUBSTR(Parcels.KLADR, 1, 11) AS Code, Segments.SegmentNo, COUNT(*), TOTAL(Parcels.Area), "
        "TOTAL(Parcels.Cost), MIN(Parcels.SCCost), MAX(Parcels.SCCost) "
        "FROM Parcels LEFT JOIN Segments ON Parcels.SegmentID = Segments.ID GROUP BY 1, 2";
    const QByteArray plainTypes =
        "SELECT SUBSTR(KLADR, 1, 11) AS Code, CalcNo, COUNT(*), TOTAL(Area), TOTAL(Cost), MIN(SCCost), MAX(SCCost) "
        "FROM Parcels GROUP BY 1, 2";
    const auto plainSubgroup = [&](const QString& where) {
        return QStringLiteral("SELECT SUBSTR(Parcels.KLADR, 1, 11) AS Code, COUNT(*), TOTAL(Parcels.Area), "
                              "TOTAL(Parcels.Cost), MIN(Parcels.SCCost), MAX(Parcels.SCCost) "
                              "FROM Type3 LEFT JOIN Parcels ON Type3.ParcelID = Parcels.ID %1 GROUP BY 1")
            .arg(where)
            .toUtf8();
    };
    StatTable<DISTRICT_STAT> table;
    StatTable<SUBGROUP_STAT> subgroupTable;
    std::vector<Kind> kinds = {
        {"by segment (with correction)", [&] { stepAll(c, plainSegments); },
         [&] { stepAll(c, bench::NestedSegmentQuery(c, s, false).toUtf8()); },
         [&] { BuildSegmentStatistics(c, s, nodes, false, table); }},
        {"by calculation type", [&] { stepAll(c, plainTypes); },
         [&] { stepAll(c, bench::NestedCalcTypeQuery(c, s).toUtf8()); },
         [&] { BuildCalcTypeStatistics(c, s, nodes, table); }},
        {"by subgroup (4 subgroups)", [&] { for (const StatSubgroup& g : subgroups) stepAll(c, plainSubgroup(g.where)); },
         [&] {
             for (int k = 1; k <= subgroups.size(); ++k)
                 stepAll(c, bench::NestedSubgroupQuery(c, s, k, subgroups[k - 1].where).toUtf8());
         },
         [&] { BuildSubgroupStatistics(c, s, nodes, subgroups, subgroupTable); }},
    };
    for (int r = 0; r < runs; ++r) {
        for (Kind& k : kinds) {
            k.plainMs = std::min(k.plainMs, bestMs(1, k.plain));
            k.nestedMs = std::min(k.nestedMs, bestMs(1, k.nested));
            k.ownMs = std::min(k.ownMs, bestMs(1, k.own));
        }
    }
    std::printf("statistics, %d plots, %d districts, best of %d\n", plots, kDistricts, runs);
    for (const Kind& k : kinds) {
        std::printf("  %s\n", k.name);
        std::printf("    plain GROUP BY scan (baseline): %.0f ms\n", k.plainMs);
        std::printf("    nested query of before:         %.0f ms (%.2fx)\n", k.nestedMs, k.nestedMs / k.plainMs);
        std::printf("    the program:                    %.0f ms (%.2fx)\n", k.ownMs, k.ownMs / k.plainMs);
    }

    // 4. Caps: per-district key-range writes against one set-based UPDATE.
    std::vector<DistrictCap> caps;
    for (int d = 1; d <= kDistricts; ++d) caps.push_back({districtCode(d).left(11), 10.0 + d});
    c.exec("CREATE TEMP TABLE Caps (Code TEXT PRIMARY KEY, Mean REAL)");
    for (const DistrictCap& cap : caps) c.exec("INSERT INTO Caps VALUES (?1, ?2)", {cap.code, cap.mean});
    const QString capped = "SegmentID IN (SELECT ID FROM Segments WHERE CodeCalcVRI IN ('" +
                           CappedUseCodes().join("', '") + "'))";
    // The program's own work written plainly: only the plots that hold a cap or take one are
    // written, each capped plot's district mean found by its code.
    const auto plainCaps = [&] {
        db::Transaction t(c);
        c.exec("UPDATE Parcels SET AvSCCost = CASE WHEN " + capped +
               " THEN (SELECT Mean FROM Caps WHERE Code = SUBSTR(Parcels.KLADR, 1, 11)) END "
               "WHERE AvSCCost IS NOT NULL OR " + capped);
        t.commit();
    };
    double setMs = 1e300, capsMs = 1e300;
    for (int r = 0; r < runs; ++r) {
        setMs = std::min(setMs, bestMs(1, plainCaps));
        capsMs = std::min(capsMs, bestMs(1, [&] { WriteDistrictCaps(c, caps); }));
    }
    const auto capsWritten = [&] {
        db::Statement st = c.prepare("SELECT COUNT(AvSCCost), TOTAL(AvSCCost) FROM Parcels");
        st.step();
        return std::make_pair(st.int64(0), st.value(1).toDouble());
    };
    const auto byProgram = capsWritten();
    plainCaps();
    const bool sameCaps = capsWritten() == byProgram;
    std::printf("caps rewrite, %d districts\n", kDistricts);
    std::printf("  one plain UPDATE of the same plots: %.0f ms\n", setMs);
    std::printf("  WriteDistrictCaps:       %.0f ms (%.2fx)\n", capsMs, capsMs / setMs);
    std::printf("  the same caps written both ways (%lld plots): %s\n", byProgram.first, sameCaps ? "yes" : "NO");
    std::printf("peak memory %.1f MB (%.1f MB before the runs)\n", PeakMemoryKb() / 1024.0, baseKb / 1024.0);
    return 0;
}
