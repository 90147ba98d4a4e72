// Register benchmarks, each against the floor named beside it, measured in one run:
//  1. the requests of the all-plots page as a user makes them, with the address it opens with
//     (the region): opened, sorted by its total, by the cadastral number, by the area and by a
//     value column either way, filtered, a district picked; each against a C scan of the raw
//     columns that gives the same keys in the same order (the totals computed in plain doubles,
//     bench/registers/PlainTotalScan.cpp), std::sort, and the first screen's rows by key;
//  2. the type-1 valuation of the region (M plots in L land users) against the same updates as
//     set-based SQL in one transaction;
//  3. delete-all of the listed plots of one district (with their type rows) against one DELETE.
// Every measure's runs are interleaved with its floor's.
// Usage: bench_registers [--plots N] [--type1 M] [--landusers L] [--runs R] [--only list|type1|delete]
//                        [--file PATH]  (the generated project is kept there and reused by later runs)
//                        [--request TEXT]  (only the list requests whose name holds TEXT)
#include "DataCheck.h"
#include "platform/AllocatorTuning.h"
#include "Interleaved.h"
#include "PeakMemory.h"
#include "PlainSortedKeys.h"
#include "PlainTotalScan.h"
#include "core/schema/TemplateFile.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "registers/calc/RegisterEdits.h"
#include "registers/calc/RegisterList.h"
#include "registers/calc/RegisterTotals.h"
#include "registers/calc/Type1Valuation.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <cstdio>
#include <functional>
#include <string>
#include <sqlite3.h>

using namespace velm;
using namespace velm::registers;

namespace {

struct Sizes {
    int plots = 1000000;
    int type1 = 100000;
    int landUsers = 2000;
    int runs = 3;
    QString file;
    QString request;
};

// Plots spread over 40 districts of region 34; the first `type1` plots are of type 1 and
// belong to the land users in turn; the others take types 2, 4, 5, 6 and 7.
void generate(const QString& path, const Sizes& s) {
    schema::WriteTemplate(path);
    db::Connection c(path);
    db::Transaction t(c);
    c.exec("INSERT OR IGNORE INTO AgroZones (No) VALUES (1)");
    c.exec("INSERT INTO Segments (NameVRI, CodeCalcVRI, SegmentNo) VALUES ('Сельхоз', '1', 1), ('Жилье', '2', 2)");
    c.exec("INSERT INTO MejCosts (Ot, Do, Cost, PerGa) VALUES (0, 0.5, 1000, 0), (0.5, 2, 3000, 1)");
    c.exec("INSERT OR REPLACE INTO ProjectData2 (VarName, VarValue) VALUES ('TypeCost6', '3')");
    // The statements hold printf formats: they are put together by concatenation, not QString::arg.
    const std::string count = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ";
    c.exec(QString::fromStdString(count + std::to_string(s.landUsers) + ") "
                                  "INSERT INTO Zors (ID, Name, KLADR) SELECT i, 'Землепользователь ' || i, "
                                  "'34' || printf('%03d', 1 + i % 40) || '00000000' FROM n"));
    c.exec("INSERT INTO RegPochvy (ID, Code) VALUES (1, '1'), (2, '2'), (3, '3'), (4, '4'), (5, '5')");
    c.exec("INSERT INTO ZorPochvy (ZorID, RegPochvaID, AgroZoneNo, Area, SCCost) "
           "SELECT Zors.ID, RegPochvy.ID, 1, 1 + (Zors.ID * 7 + RegPochvy.ID * 13) % 50, "
           "20000 + (Zors.ID * 31 + RegPochvy.ID * 17) % 90000 FROM Zors, RegPochvy");
    c.exec(QString::fromStdString(
        count + std::to_string(s.plots) + ") "
        "INSERT INTO Parcels (ID, CadastralNo, CadastralNo2, CalcNo, Area, KLADR, SegmentID, SCCost, Cost, "
        "CurCost, Servitut, ServitutPercent, AvSCCost) "
        "SELECT i, printf('34:%02d:%07d:%04d', 1 + i % 40, i / 100, i % 100), "
        "printf('34:%02d:%07d:%04d', 1 + i % 40, i / 100, i % 100), "
        "CASE WHEN i <= " + std::to_string(s.type1) + " THEN 1 ELSE "
        "CASE i % 5 WHEN 0 THEN 2 WHEN 1 THEN 4 WHEN 2 THEN 5 WHEN 3 THEN 6 ELSE 7 END END, "
        "100 + (i * 37) % 40000, '34' || printf('%03d', 1 + i % 40) || '00000000', 1 + i % 2, "
        "(i * 13) % 500 / 3.0, (i * 29) % 900000 / 7.0, (i * 11) % 800000 / 3.0, "
        "CASE WHEN i % 17 = 0 THEN 100 END, CASE WHEN i % 19 = 0 THEN 10 END, "
        "CASE WHEN i % 23 = 0 THEN 40 END FROM n"));
    for (int type : {1, 2, 4, 5, 6, 7})
        c.exec(QString("INSERT INTO Type%1 (ParcelID) SELECT ID FROM Parcels WHERE CalcNo = %1").arg(type));
    c.exec(QString("UPDATE Type1 SET ZorID = 1 + ParcelID % %1").arg(s.landUsers));
    t.commit();
}

// Before anything is timed: a sample of the plots carries the number, code, type and figures it
// was generated with.
void checkSample(const QString& path, const Sizes& s) {
    using namespace benchdata;
    db::Connection c(path);
    const std::string ids = std::to_string(1) + "," + std::to_string(s.type1) + "," + std::to_string(s.type1 + 1) +
                            "," + std::to_string(s.plots / 2) + "," + std::to_string(s.plots);
    const std::string sql = "SELECT ID, CadastralNo, KLADR, CalcNo, Area, Cost, (SELECT COUNT(*) FROM Type1 WHERE "
                            "ParcelID = Parcels.ID) FROM Parcels WHERE ID IN (" + ids + ")";
    CheckRows(c.handle(), sql.c_str(), [&](sqlite3_stmt* st) {
        const long long i = sqlite3_column_int64(st, 0);
        const std::string number = ColumnText(st, 1), kladr = ColumnText(st, 2);
        const std::string expected = "34:" + Padded(1 + i % 40, 2) + ":" + Padded(i / 100, 7) + ":" + Padded(i % 100, 4);
        Require(number == expected && IsCadastralNumber(number), "a plot's cadastral number", number);
        Require(kladr == "34" + Padded(1 + i % 40, 3) + "00000000" && IsAddressCode(kladr), "a plot's KLADR", kladr);
        static const int kTypes[] = {2, 4, 5, 6, 7};
        const int type = i <= s.type1 ? 1 : kTypes[i % 5];
        Require(sqlite3_column_int(st, 3) == type, "a plot's calculation type", ColumnText(st, 3));
        Require(sqlite3_column_double(st, 4) == double(100 + (i * 37) % 40000), "a plot's area", ColumnText(st, 4));
        Require(sqlite3_column_double(st, 5) == double((i * 29) % 900000) / 7.0, "a plot's value", ColumnText(st, 5));
        Require(sqlite3_column_int(st, 6) == (type == 1 ? 1 : 0), "a plot's type-1 row", ColumnText(st, 6));
    }, 5);
}

// The region every generated plot lies in, as the page's address box holds it when it opens, and
// a district of it.
const QString kRegionCode = QStringLiteral("3400000000000");
const QString kDistrictCode = QStringLiteral("3400100000000");

// A request of the all-plots page as a user makes it, and the plain work of the same answer: the
// keys in list order from a C scan of the raw columns (the region's plots are every plot, read
// in place), then the first screen's rows by key.
struct PageRequest {
    const char* name;
    QString kladrCode, sortField, filter;
    bool ascending;
    std::function<std::vector<long long>()> floorKeys;
};

void timeRequests(db::Connection& c, const RegisterSettings& settings, const std::vector<PageRequest>& requests,
                  const Sizes& s);

void registerRequests(const QString& path, const Sizes& s) {
    db::Connection c(path);
    const RegisterSettings settings = ReadRegisterSettings(c);

    // The C scan of the totals must give every plot the total the list's SQL gives, and the
    // same order, before anything is timed.
    bench::PlainTotalSettings total;
    total.scDigits = settings.lenSCCost;
    total.valueDigits = settings.lenCost;
    total.bands = bench::PlainReadBands(c.handle());
    benchdata::Require(settings.typeCost6 == 3 && !total.bands.empty(),
                       "the C-scan floor knows only the minimum by survey-cost bands");
    {
        ListRequest r;
        r.sortField = "TotalCost";
        r.sortAscending = false;
        const ListQuery q = BuildRegisterList(c, settings, r);
        const auto bind = [&](sqlite3_stmt* st) { BindNamedParams(st, q.params); };
        std::vector<double> totals;
        const std::vector<long long> keys = bench::PlainKeysByTotal(c.handle(), total, true, &totals);
        const PlainSortedKeys bySql = PlainSortedKeysAndFirstScreen(c.handle(), q.sql, q.keyColumn, "TotalCost", true, 0, bind);
        benchdata::Require(keys == bySql.keys, "the C-scan floor orders the plots otherwise than the list's SQL");
        sqlite3_stmt* st = PlainPrepare(c.handle(), "SELECT \"" + q.keyColumn + "\", TotalCost FROM (" + q.sql + ")", bind);
        std::unordered_map<long long, double> sqlTotals;
        while (sqlite3_step(st) == SQLITE_ROW)
            sqlTotals[sqlite3_column_int64(st, 0)] = sqlite3_column_type(st, 1) == SQLITE_NULL ? std::nan("") : sqlite3_column_double(st, 1);
        sqlite3_finalize(st);
        for (size_t i = 0; i < keys.size(); ++i) {
            const double a = totals[i], b = sqlTotals[keys[i]];
            benchdata::Require(std::isnan(a) ? std::isnan(b) : a == b, "a total of the C-scan floor", std::to_string(keys[i]));
        }
    }

    sqlite3* h = c.handle();
    const auto totalFloor = [&](bool descending, std::string where, bool beforeMinimum) {
        return [&, descending, where, beforeMinimum] {
            bench::PlainTotalSettings t = total;
            t.where = where;
            t.beforeMinimum = beforeMinimum;
            return bench::PlainKeysByTotal(h, t, descending);
        };
    };
    const std::string district = "KLADR >= '34001' AND KLADR < '34002'";
    const std::vector<PageRequest> requests = {
        {"opened (by key)", kRegionCode, "", "", true, [&] { return bench::PlainKeysById(h, {}); }},
        {"sorted by total, descending", kRegionCode, "TotalCost", "", false, totalFloor(true, {}, false)},
        {"sorted by total, ascending", kRegionCode, "TotalCost", "", true, totalFloor(false, {}, false)},
        {"sorted by cadastral number, ascending", kRegionCode, "CadastralNo2", "", true,
         [&] { return bench::PlainKeysByAsciiText(h, "CadastralNo2", {}, false); }},
        {"sorted by cadastral number, descending", kRegionCode, "CadastralNo2", "", false,
         [&] { return bench::PlainKeysByAsciiText(h, "CadastralNo2", {}, true); }},
        {"sorted by area, descending", kRegionCode, "Area", "", false, [&] { return bench::PlainKeysByReal(h, "Area", {}, true); }},
        {"sorted by value after the mean cap (ServitutCost2), ascending", kRegionCode, "ServitutCost2", "", true,
         totalFloor(false, {}, true)},
        {"filtered Area > 20000, sorted by total, descending", kRegionCode, "TotalCost", "\"Area\" > :flt1", false,
         totalFloor(true, "Area > 20000", false)},
        {"district picked, opened (by key)", kDistrictCode, "", "", true, [&] { return bench::PlainKeysById(h, district); }},
        {"district picked, sorted by total, descending", kDistrictCode, "TotalCost", "", false, totalFloor(true, district, false)},
    };

    // --request TEXT keeps the requests whose name holds TEXT (to look at one of them alone).
    std::vector<PageRequest> chosen;
    for (const PageRequest& p : requests)
        if (s.request.isEmpty() || QString::fromUtf8(p.name).contains(s.request)) chosen.push_back(p);
    return timeRequests(c, settings, chosen, s);
}

void timeRequests(db::Connection& c, const RegisterSettings& settings, const std::vector<PageRequest>& requests,
                  const Sizes& s) {
    const int screen = 40;
    std::vector<Measure> measures;
    std::vector<QList<qint64>> programFirst(requests.size()), floorFirst(requests.size());
    std::vector<int> listed(requests.size());
    for (size_t i = 0; i < requests.size(); ++i) {
        const PageRequest& p = requests[i];
        ListRequest r;
        r.kladrCode = p.kladrCode;
        r.sortField = p.sortField;
        r.sortAscending = p.ascending;
        r.filter = p.filter;
        // The page composes its list at each click; the floor reads its first screen through it.
        const auto compose = [&c, settings, r] {
            ListQuery q = BuildRegisterList(c, settings, r);
            q.params.insert(QStringLiteral("flt1"), 20000);
            return q;
        };
        measures.push_back({{}, [&, i, compose] {
                                const std::vector<long long> keys = requests[i].floorKeys();
                                const ListQuery q = compose();
                                const std::vector<long long> first = PlainFirstScreen(
                                    c.handle(), q.sql, q.keyColumn, keys, screen, [&](sqlite3_stmt* st) { BindNamedParams(st, q.params); });
                                floorFirst[i] = QList<qint64>(keys.begin(), keys.begin() + std::min<size_t>(screen, keys.size()));
                                benchdata::Require(first.size() == size_t(std::min<size_t>(screen, keys.size())),
                                                   "the floor's first screen", requests[i].name);
                            }});
        measures.push_back({{}, [&, i, compose] {
                                db::DataSet ds(&c);
                                compose().applyTo(ds);
                                ds.open();
                                programFirst[i].clear();
                                for (int n = 0; n < screen && !ds.eof(); ++n, ds.next()) {
                                    ds.field("TotalCost").value();
                                    programFirst[i] << ds.field("ID").value().toLongLong();
                                }
                                listed[i] = ds.recordCount();
                            }});
    }
    const std::vector<std::vector<double>> rounds = RoundsInterleaved(s.runs, measures);
    std::printf("the all-plots page's requests as it opens (the region %s picked), each beside a plain C floor; "
                "best of %d interleaved rounds\n",
                kRegionCode.toUtf8().constData(), s.runs);
    std::printf("  %-62s %9s %9s %7s %7s %8s %s\n", "request", "floor ms", "page ms", "best", "median", "plots", "same");
    for (size_t i = 0; i < requests.size(); ++i) {
        const std::vector<double>& f = rounds[2 * i];
        const std::vector<double>& p = rounds[2 * i + 1];
        const double bf = *std::min_element(f.begin(), f.end()), bp = *std::min_element(p.begin(), p.end());
        std::printf("  %-62s %9.0f %9.0f %6.2fx %6.2fx %8d %s\n", requests[i].name, bf, bp, bp / bf, MedianRoundRatio(p, f),
                    listed[i], programFirst[i] == floorFirst[i] ? "yes" : "NO");
    }
}

// The valuation writes the plots' values: it runs on a copy, so that a project kept with --file
// still holds the generated values the next run checks.
void type1Region(const QString& path, const QString& dir, const Sizes& s) {
    const QString copy = dir + "/type1.velm";
    QFile::remove(copy);
    QFile::copy(path, copy);
    db::Connection c(copy);
    Type1Valuation::Result result;
    const std::vector<double> ms = BestInterleaved(s.runs, {
        {{}, [&] {
             db::Transaction t(c);
             c.exec("CREATE TEMP TABLE IF NOT EXISTS ZorMean (ZorID INTEGER PRIMARY KEY, Value REAL)");
             c.exec("DELETE FROM temp.ZorMean");
             c.exec("INSERT INTO temp.ZorMean SELECT ZorPochvy.ZorID, ROUND(SUM(ZorPochvy.Area / t.Total * ZorPochvy.SCCost) "
                    "* 0.0001, 6) FROM ZorPochvy JOIN (SELECT ZorID, ROUND(SUM(Area), 6) AS Total FROM ZorPochvy GROUP BY ZorID) t "
                    "ON t.ZorID = ZorPochvy.ZorID GROUP BY ZorPochvy.ZorID");
             c.exec("UPDATE Parcels SET SCCost = m.Value, Cost = m.Value * Parcels.Area FROM Type1 JOIN temp.ZorMean m "
                    "ON m.ZorID = Type1.ZorID WHERE Parcels.ID = Type1.ParcelID");
             t.commit();
         }},
        {{}, [&] {
             Type1MeanCache cache;
             Type1Valuation v(c, cache);
             const QList<qint64> landUsers = Type1Valuation::LandUsersUnder(c, {QStringLiteral("3400000000000")});
             result = v.Value(landUsers);
         }},
    });
    const double floor = ms[0], ours = ms[1];
    std::printf("type-1 region valuation, %d plots in %d land users\n", result.plotsWritten, result.landUsersValued);
    std::printf("  set-based SQL in one transaction (floor): %.0f ms\n", floor);
    std::printf("  valuation run: %.0f ms  ratio %.2fx\n", ours, ours / floor);
}

void deleteAll(const QString& path, const QString& dir, const Sizes& s) {
    const QString copy = dir + "/delete.velm";
    auto fresh = [&] {
        QFile::remove(copy);
        QFile::remove(copy + "-wal");
        QFile::remove(copy + "-shm");
        QFile::copy(path, copy);
    };
    ListRequest r;
    r.filter = "ID <= 100000";  // the first 100,000 plots
    int deleted = 0;
    const std::vector<double> ms = BestInterleaved(s.runs, {
        {fresh, [&] {
             db::Connection c(copy);
             db::Transaction t(c);
             c.exec("DELETE FROM Parcels WHERE ID <= 100000");
             t.commit();
         }},
        {fresh, [&] {
             db::Connection c(copy);
             deleted = DeleteListedPlots(c, BuildRegisterList(c, ReadRegisterSettings(c), r)).deleted;
         }},
    });
    const double floor = ms[0], ours = ms[1];
    std::printf("delete-all of %d listed plots with their type rows\n", deleted);
    std::printf("  one set-based DELETE (floor): %.0f ms\n", floor);
    std::printf("  delete-all: %.0f ms  ratio %.2fx\n", ours, ours / floor);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    velm::TuneAllocatorForDocuments();  // as the program runs
    Sizes s;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--plots") s.plots = args[i + 1].toInt();
        else if (args[i] == "--type1") s.type1 = args[i + 1].toInt();
        else if (args[i] == "--landusers") s.landUsers = args[i + 1].toInt();
        else if (args[i] == "--runs") s.runs = args[i + 1].toInt();
        else if (args[i] == "--file") s.file = args[i + 1];
        else if (args[i] == "--request") s.request = args[i + 1];
    }
    QTemporaryDir dir;
    const QString path = s.file.isEmpty() ? dir.filePath("bench.velm") : s.file;
    QElapsedTimer t;
    t.start();
    if (s.file.isEmpty() || !QFile::exists(path)) {
        generate(path, s);
        std::printf("generated %d plots in %.1f s\n", s.plots, t.elapsed() / 1000.0);
    }
    checkSample(path, s);
    const long before = PeakMemoryKb();
    const QString only = args.contains("--only") ? args[args.indexOf("--only") + 1] : QString();
    if (only.isEmpty() || only == "list") registerRequests(path, s);
    if (only.isEmpty() || only == "type1") type1Region(path, dir.path(), s);
    if (only.isEmpty() || only == "delete") deleteAll(path, dir.path(), s);
    std::printf("peak memory %.1f MB (after generation %.1f MB)\n", PeakMemoryKb() / 1024.0, before / 1024.0);
    return 0;
}
