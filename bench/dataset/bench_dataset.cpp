// The all-plots list over a million plots: the list query read through DataSet (open, jump to
// the last record, jump to 1,000 random records) against stepping the same SQL with the raw
// SQLite C API, and 1,000 posts of an edited cell against the bare UPDATE. Prints times and peak
// memory.
//
//   bench_dataset [--rows N] [--db path]     (default 1,000,000 rows in a temporary file)
#include "DataCheck.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include <QDir>
#include <QFile>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velm::db;
using Clock = std::chrono::steady_clock;

namespace {

// The all-plots list as the data module holds it.
const char* kListSql =
    "SELECT Parcels.ID, Parcels.CadastralNo, Parcels.CadastralNo2, Parcels.CadastralBlock, Parcels.SegmentID, "
    "Parcels.Category, Parcels.Name, Parcels.Utilization, Parcels.RazrIsp, Parcels.RazrIspDoc, Parcels.Right, "
    "Parcels.DateRecord, Parcels.Elaboration, Parcels.Area, Parcels.InnerArea, Parcels.KLADR, '' AS CodeCalcVRI, "
    "'' AS CodeCalcVRI2, '' AS NameVRI, '' AS CodeVRI, '' AS CodeVRI2, Parcels.CurCost, \r\n"
    "Parcels.CurCost/Parcels.Area AS CurSCCost,\r\nParcels.SCCost AS SCCost2, Parcels.Cost AS Cost2, \r\n"
    "Parcels.CalcNo, Parcels.Address, Parcels.Other, 1 AS SegmentNo, Parcels.InnerCadastralNos, Parcels.InnerNames, "
    "Parcels.InnerDests, Parcels.Servitut, Parcels.ServitutPercent, Parcels.ServitutNote, Parcels.Cost AS ServitutCost, "
    "Parcels.SCCost AS ServitutSCCost, Parcels.Cost AS TotalCost, Parcels.SCCost AS TotalSCCost, \r\n"
    "Parcels.NameSOD, Parcels.Encumbrances, Parcels.AvSCCost, Parcels.Cost AS ServitutCost2, Parcels.SCCost AS ServitutSCCost2\r\n"
    "FROM Parcels\r\nWHERE ID > 0";

const char* kSchema = R"(
CREATE TABLE Parcels (
  ID INTEGER PRIMARY KEY AUTOINCREMENT, CadastralNo VARCHAR(40), CadastralNo2 VARCHAR(40) NOT NULL,
  CadastralBlock VARCHAR(40), SegmentID INTEGER, Category SMALLINT, Name VARCHAR(255), Utilization VARCHAR(14),
  RazrIsp VARCHAR(255), RazrIspDoc VARCHAR(255), "Right" VARCHAR(255), DateRecord DATETIME, Elaboration VARCHAR(255),
  Area DOUBLE, InnerArea DOUBLE, KLADR VARCHAR(20), CurCost DOUBLE, SCCost DOUBLE, Cost DOUBLE, AvSCCost DOUBLE,
  CalcNo INTEGER, Address VARCHAR(255), Other VARCHAR(255), InnerCadastralNos MEMO, InnerNames MEMO, InnerDests MEMO,
  Servitut DOUBLE, ServitutPercent DOUBLE, ServitutNote VARCHAR(255), NameSOD VARCHAR(100), Encumbrances VARCHAR(255));
CREATE INDEX ParcelsCadastralNo ON Parcels (CadastralNo);
)";

void generate(const QString& path, int rows) {
    Connection c(path, Connection::Mode::ReadWriteCreate);
    c.exec(kSchema);
    Transaction tx(c);
    Statement st = c.prepare(
        "INSERT INTO Parcels (CadastralNo, CadastralNo2, CadastralBlock, SegmentID, Category, Name, Utilization, RazrIsp, "
        "RazrIspDoc, \"Right\", DateRecord, Elaboration, Area, InnerArea, KLADR, CurCost, SCCost, Cost, CalcNo, Address, "
        "InnerCadastralNos, Servitut, ServitutPercent) "
        "VALUES (?1, ?1, ?2, 1, 3, ?3, '2.1', 'Для ведения личного подсобного хозяйства', 'ЛПХ', 'Собственность', "
        "'2020-05-17', ?4, ?5, 0, '6104400000000', ?6, ?7, ?8, ?9, ?10, ?11, 0, 0)");
    std::mt19937 rng(7);
    for (int i = 0; i < rows; ++i) {
        const int block = 50000 + i / 1000, plot = i % 1000 + 1;
        const QString no = QString::asprintf("61:44:%07d:%04d", block, plot);
        const double area = 300 + rng() % 100000, sc = (rng() % 100000) / 100.0;
        st.bind(1, no).bind(2, QString::asprintf("61:44:%07d", block)).bind(3, QStringLiteral("Земельный участок №%1").arg(i + 1));
        st.bind(4, QStringLiteral("Ростовская обл., Азовский р-н, участок %1").arg(plot)).bind(5, area).bind(6, area * sc * 0.9);
        st.bind(7, sc).bind(8, area * sc).bind(9, int(1 + i % 7));
        st.bind(10, QStringLiteral("х. Красный, ул. Садовая, %1").arg(plot)).bind(11, i % 10 == 0 ? QVariant(no + ":1") : QVariant());
        st.exec();
    }
    tx.commit();
}

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

long peakMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

// Steps a statement to its end, reading every column as the engine's own type.
double stepRaw(sqlite3* db, const QString& sql, long long& rows) {
    const auto t0 = Clock::now();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr);
    const int n = sqlite3_column_count(st);
    rows = 0;
    long long sink = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER: sink += sqlite3_column_int64(st, c); break;
            case SQLITE_FLOAT: sink += (long long)sqlite3_column_double(st, c); break;
            case SQLITE_TEXT: sink += sqlite3_column_bytes(st, c); break;
            default: break;
            }
        }
        ++rows;
    }
    sqlite3_finalize(st);
    if (sink == 42) std::puts("");
    return ms(t0, Clock::now());
}

// Stores of one edited cell, `count` plots in turn from `first`, each in a transaction of its
// own: the bare UPDATE by the key, as the baseline.
double storeRaw(Connection& c, qint64 first, int count) {
    Statement st = c.prepare("UPDATE Parcels SET Cost = ?1 WHERE ID = ?2");
    const auto t0 = Clock::now();
    for (int i = 0; i < count; ++i) {
        Transaction tx(c);
        st.reset();
        st.bind(1, 1000.0 + i).bind(2, first + i);
        st.exec();
        tx.commit();
    }
    return ms(t0, Clock::now());
}

// The same through a list: the record moved to, edited, posted (the changed column compared with
// what the list read, inside the write; the row read back after it).
double storeThroughList(DataSet& ds, int firstRecNo, int count, double base) {
    double spent = 0;
    for (int i = 0; i < count; ++i) {
        ds.setRecNo(firstRecNo + i);
        const auto t0 = Clock::now();
        ds.edit();
        ds["Cost2"].setValue(base + i);
        ds.post();
        spent += ms(t0, Clock::now());
    }
    return spent;
}

}  // namespace

int main(int argc, char** argv) {
    int rows = 1000000;
    QString path;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (QString(argv[i]) == "--rows") rows = QString(argv[i + 1]).toInt();
        if (QString(argv[i]) == "--db") path = argv[i + 1];
    }
    const bool temporary = path.isEmpty();
    if (temporary) path = QDir::tempPath() + QStringLiteral("/velm_bench_dataset_%1.velm").arg(getpid());
    if (!QFile::exists(path)) {
        // Generated in a child process so that its memory does not count in the peak below.
        std::printf("generating %d plots in %s ...\n", rows, qPrintable(path));
        std::fflush(stdout);
        const auto t0 = Clock::now();
        const pid_t child = fork();
        if (child == 0) {
            generate(path, rows);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
        std::printf("generated in %.0f ms\n", ms(t0, Clock::now()));
    }

    Connection conn(path, Connection::Mode::ReadWrite);
    // Before anything is timed: the plots are those generated (a value is its area times its
    // specific value, the inner number the plot's own).
    benchdata::CheckPlots(conn.handle(), rows, ", CadastralNo2, Area, SCCost, Cost", [](sqlite3_stmt* st) {
        benchdata::Require(benchdata::ColumnText(st, 3) == benchdata::ColumnText(st, 1), "a plot's second number");
        benchdata::Require(sqlite3_column_double(st, 6) == sqlite3_column_double(st, 4) * sqlite3_column_double(st, 5),
                           "a plot's value", benchdata::ColumnText(st, 6));
    });
    const QString keySql = QStringLiteral("SELECT \"ID\" FROM (") + kListSql + QStringLiteral("\n)");
    long long n = 0;
    stepRaw(conn.handle(), kListSql, n);  // warm the file cache for every contender
    const long peakRaw = peakMb();
    // The machine is shared: contenders run interleaved, five times each, and the best time counts.
    double rawKeys = 1e300, rawFull = 1e300, open = 1e300;
    DataSet ds(&conn, "adsParcels");
    ds.setSql(kListSql);
    for (int i = 0; i < 5; ++i) {
        rawKeys = std::min(rawKeys, stepRaw(conn.handle(), keySql, n));
        ds.close();
        const auto t0 = Clock::now();
        ds.open();
        open = std::min(open, ms(t0, Clock::now()));
        if (i < 3) rawFull = std::min(rawFull, stepRaw(conn.handle(), kListSql, n));
    }
    const auto t1 = Clock::now();
    ds.last();
    const QString lastNo = ds["CadastralNo"].asString();
    const double toLast = ms(t1, Clock::now());

    std::mt19937 rng(11);
    std::vector<double> jumps;
    const auto t2 = Clock::now();
    for (int i = 0; i < 1000; ++i) {
        const int recNo = int(1 + rng() % quint32(ds.recordCount()));
        const auto a = Clock::now();
        ds.setRecNo(recNo);
        volatile double v = ds["Area"].asFloat();
        (void)v;
        jumps.push_back(ms(a, Clock::now()));
    }
    const double allJumps = ms(t2, Clock::now());
    std::sort(jumps.begin(), jumps.end());

    // Posts: the list's own column (Parcels.Cost AS Cost2), and the figure as the value lists show
    // it (rounded, written to Parcels.Cost), against the bare UPDATE; interleaved, best of five.
    // Each list stores rows of its own: a row the other list stored since would be asked about.
    DataSet rounded(&conn, "rounded");
    rounded.setSql("SELECT ID, ROUND(Cost, 2) AS Cost2 FROM Parcels WHERE ID > 0");
    rounded.open();
    rounded["Cost2"].setWriteTarget({"Parcels", "Cost", {"ID"}, {"ID"}});
    constexpr int kPosts = 1000;
    double storeBare = 1e300, storeList = 1e300, storeRounded = 1e300;
    for (int i = 0; i < 5; ++i) {
        storeBare = std::min(storeBare, storeRaw(conn, 1 + (10 + i) * kPosts, kPosts));
        storeList = std::min(storeList, storeThroughList(ds, 1 + i * kPosts, kPosts, 2000.0 + i));
        storeRounded = std::min(storeRounded, storeThroughList(rounded, 1 + (5 + i) * kPosts, kPosts, 3000.0 + i));
    }
    rounded.close();

    std::printf("rows                               %lld (windowed: %s, last %s)\n", n, ds.isWindowed() ? "yes" : "no", qPrintable(lastNo));
    std::printf("raw C API, key list step           %8.1f ms\n", rawKeys);
    std::printf("raw C API, full list step          %8.1f ms\n", rawFull);
    std::printf("DataSet open                       %8.1f ms  (%.2fx raw key list, %.2fx raw full list)\n", open,
                open / rawKeys, open / rawFull);
    std::printf("DataSet jump to last record        %8.2f ms\n", toLast);
    std::printf("DataSet 1000 random jumps          %8.1f ms  (median %.3f ms, p99 %.3f ms, max %.3f ms)\n", allJumps,
                jumps[jumps.size() / 2], jumps[jumps.size() * 99 / 100], jumps.back());
    std::printf("1000 stores, bare UPDATE by key     %8.1f ms\n", storeBare);
    std::printf("1000 posts through the list        %8.1f ms  (%.2fx bare)\n", storeList, storeList / storeBare);
    std::printf("1000 posts of a rounded figure     %8.1f ms  (%.2fx bare)\n", storeRounded, storeRounded / storeBare);
    std::printf("peak memory after raw steps        %8ld MB\n", peakRaw);
    std::printf("peak memory at end                 %8ld MB\n", peakMb());
    ds.close();
    conn.close();
    if (temporary) {
        QFile::remove(path);
        QFile::remove(path + "-wal");
        QFile::remove(path + "-shm");
    }
    return 0;
}
