// Opening a project with many plots through the data module: every dataset it opens with the
// database, the result flags and the project variables, against the baseline of opening the
// connection and running the three result-flag queries alone on the same file in the same run;
// then the open of a file changed since its last close (the structural check of the whole file),
// its time and its peak memory, beside the check as it ran before and on one connection.
// Last, the first open after the program's crash and of a copied file, each beside SQLite's floor.
//   bench_open_database [plots] [rounds of the changed file] [rounds of the first opens]
//   (default 1,000,000, 9 and 5; no first opens with 0)
#include "CheckAsBefore.h"
#include "platform/AllocatorTuning.h"
#include "BenchPlots.h"
#include "DataCheck.h"
#include "Interleaved.h"
#include "core/DataMode.h"
#include "core/DataModuleComponents.h"
#include "core/schema/TemplateFile.h"
#include "platform/AppMessageBox.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseCheck.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <vector>
#include <cstdio>
#include <iterator>
#include <sqlite3.h>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include "PeakMemory.h"

using namespace velm;

namespace {


// Plots spread over the seven calculation types, each with its row in the table of its type,
// and a change history of one record per hundred plots.
void fillProject(const QString& path, int plots) {
    db::Connection c(path);
    db::Transaction tr(c);
    // Types 1 and 3 not valued yet: "any results?" finds none of their plots.
    benchdata::AddPlots(c, plots, true);
    c.exec(QStringLiteral("INSERT INTO Logs (ObjectID, OperationID, StartTime, EndTime, \"Count\") "
                          "SELECT 1, 1, '2026-01-01 10:00:00', '2026-01-01 10:01:00', 1 FROM Parcels WHERE ID % 100 = 0"));
    tr.commit();
}

// The floor of an open: the connection opened, its schema read, and one probe of an index per
// result flag ("is there any?"), on SQLite's C API.
double floorSeconds(const QString& path) {
    QElapsedTimer t;
    t.start();
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    long long any = 0;
    for (const char* sql : {"SELECT COUNT(*) FROM sqlite_master",
                            "SELECT EXISTS (SELECT 1 FROM ZorPochvy WHERE SCCost IS NOT NULL)",
                            "SELECT EXISTS (SELECT 1 FROM Parcels WHERE CalcNo = 1 AND SCCost IS NOT NULL)",
                            "SELECT EXISTS (SELECT 1 FROM Parcels WHERE CalcNo = 3 AND SCCost IS NOT NULL)"}) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW) any += sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    // The program's open leaves its connection open (its close is not timed either): the floor's
    // close, which checkpoints the log, is left out of its time too.
    const double seconds = t.nsecsElapsed() / 1e9;
    sqlite3_close(db);
    return any < 0 ? 0 : seconds;
}

// The flags as they were counted before, for comparison: every plot of a type read.
double countsSeconds(const QString& path) {
    QElapsedTimer t;
    t.start();
    db::Connection c(path);
    for (const char* sql : {"SELECT COUNT(ZorID) FROM ZorPochvy WHERE SCCost IS NOT NULL",
                            "SELECT COUNT(ID) FROM Parcels INDEXED BY Parcels_CalcNo WHERE CalcNo = 1 AND SCCost IS NOT NULL",
                            "SELECT COUNT(ID) FROM Parcels INDEXED BY Parcels_CalcNo WHERE CalcNo = 3 AND SCCost IS NOT NULL"})
        c.scalar(QLatin1String(sql));
    return t.nsecsElapsed() / 1e9;
}

QByteArray loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("?");
}

void require(bool ok, const char* what) { benchdata::Require(ok, what, ok ? "" : "failed"); }

// The open as it ran before, in its two costly parts: the full check, then every index under
// NOCASE rebuilt on the program's connection.
void openAsBefore(const QString& path) {
    require(db::QuickCheckFile(path) == db::FileCheck::Whole, "the check of the file");
    db::Connection c(path);
    c.exec(QStringLiteral("REINDEX NOCASE"));
}

// The program opens the project, lets its window's events run, changes a plot and ends without
// closing it: a process of its own, which leaves the file and its log as a crash leaves them.
void crashAfterAChange(Tdm& module) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (!module.OpenDatabase()) ::_exit(1);
        QCoreApplication::processEvents();
        module.ADOConnection.exec(QStringLiteral("UPDATE Parcels SET Area = Area + 1 WHERE ID = 7"));
        ::_exit(0);
    }
    int status = 0;
    require(::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0,
            "the crashed session's open and change");
}

// SQLite's own judgement of a file it is given: a connection of its C API that runs PRAGMA
// quick_check and reads the schema.
void quickCheckAndSchema(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    bool ok = true;
    for (const char* sql : {"PRAGMA quick_check", "SELECT COUNT(*) FROM sqlite_schema"}) {
        sqlite3_stmt* st = nullptr;
        ok = ok && sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW;
        if (ok && std::strcmp(sql, "PRAGMA quick_check") == 0)
            ok = std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok") == 0;
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    require(ok, "SQLite's quick check and schema read");
}

// A fresh copy of the project, closed cleanly, at `copy`, with nothing of an earlier one beside it.
void copyProject(const QString& path, const QString& copy) {
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(copy + QLatin1String(suffix));
    require(QFile::copy(path, copy), "the copy of the project");
}

// The first open of the project after the program's crash, and of a copy of it, each beside
// SQLite's floor in the same rounds and the open as it ran before (the check and a rebuild of every
// index under NOCASE).
void firstOpens(Tdm& module, const QString& path, const QString& copy, int rounds) {
    const QString name = CurrentDBName;
    const auto open = [&](const QString& file) {
        CurrentDBName = QFileInfo(file).fileName();
        require(module.OpenDatabase(), "the open");
    };
    const auto closed = [&] {
        if (module.Connected()) module.CloseDatabase();
        CurrentDBName = name;
    };
    // Each round begins with the project closed cleanly by the program.
    open(path);
    closed();
    const std::vector<Measure> measures = {
        {[&] {
             closed();
             crashAfterAChange(module);
         },
         [&] { require(db::QuickCheckFile(path) == db::FileCheck::Whole, "the check"); }},
        {{}, [&] { open(path); }},
        {[&] {
             closed();
             crashAfterAChange(module);
         },
         [&] { openAsBefore(path); }},
        {[&] {
             closed();
             copyProject(path, copy);
         },
         [&] { quickCheckAndSchema(copy); }},
        {[&] {
             closed();
             copyProject(path, copy);
         },
         [&] { open(copy); }},
        {[&] {
             closed();
             copyProject(path, copy);
         },
         [&] { openAsBefore(copy); }},
    };
    const char* what[] = {"after a crash: the full check alone",
                          "after a crash: OpenDatabase",
                          "after a crash: the open as before (check + REINDEX NOCASE)",
                          "a copy: SQLite's quick_check + schema read",
                          "a copy: OpenDatabase",
                          "a copy: the open as before (check + REINDEX NOCASE)"};
    std::printf("load average before the first opens: %s\n", loadAverage().constData());
    const std::vector<std::vector<double>> times = RoundsInterleaved(rounds, measures);
    closed();
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    std::printf(
        "%d rounds in turn; best / median (s), to the floor of its kind: best of each, median of the "
        "rounds' ratios\n",
        rounds);
    for (size_t i = 0; i < times.size(); ++i) {
        const std::vector<double>& floor = times[i < 3 ? 0 : 3];
        std::printf("  %-60s %.3f / %.3f   %.2fx / %.2fx   every round:", what[i],
                    *std::min_element(times[i].begin(), times[i].end()) / 1e3, median(times[i]) / 1e3,
                    *std::min_element(times[i].begin(), times[i].end()) / *std::min_element(floor.begin(), floor.end()),
                    MedianRoundRatio(times[i], floor));
        for (double ms : times[i]) std::printf(" %.3f", ms / 1e3);
        std::printf("\n");
    }
    std::printf("load average after the first opens: %s\n", loadAverage().constData());
}

}  // namespace

int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    velm::TuneAllocatorForDocuments();  // as the program runs
    const int plots = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
    const int changedRounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    const int firstOpenRounds = argc > 3 ? std::max(0, std::atoi(argv[3])) : 5;
    SetMessageBoxHook([](const QString& text, int) {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
        return int(ID_OK);
    });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("project.velm"));
    QElapsedTimer build;
    build.start();
    schema::WriteTemplate(path);
    fillProject(path, plots);
    {
        // Before anything is timed: the plots are those generated, each with its type row.
        db::Connection c(path);
        benchdata::CheckPlots(c.handle(), plots, ", CalcNo, SCCost", [&](sqlite3_stmt* st) {
            const long long i = sqlite3_column_int64(st, 0);
            benchdata::Require(sqlite3_column_int(st, 3) == 1 + i % 7, "a plot's calculation type", benchdata::ColumnText(st, 3));
            const bool valued = i % 3 == 0 && 1 + i % 7 != 1 && 1 + i % 7 != 3;
            benchdata::Require(valued ? sqlite3_column_double(st, 4) == 12.5 : sqlite3_column_type(st, 4) == SQLITE_NULL,
                               "a plot's specific value", benchdata::ColumnText(st, 4));
            const std::string typeRow = "SELECT COUNT(*) FROM Type" + std::to_string(1 + i % 7) + " WHERE ParcelID = " +
                                        std::to_string(i);
            benchdata::CheckRows(c.handle(), typeRow.c_str(), [](sqlite3_stmt* t) {
                benchdata::Require(sqlite3_column_int(t, 0) == 1, "a plot's type row");
            });
        });
    }
    std::printf("project: %d plots, %.1f MB, built in %.2f s\n", plots, QFileInfo(path).size() / 1048576.0,
                build.elapsed() / 1000.0);

    // Warm the file cache so both sides read from memory.
    countsSeconds(path);
    std::printf("load average before: %s\n", loadAverage().constData());

    Tdm module;
    dm = &module;
    CurrentDBDir = dir.path() + QLatin1Char('/');
    CurrentDBName = QStringLiteral("project.velm");
    const long before = PeakMemoryKb();
    // The first open of a file the program did not close itself reads all of it (the full
    // check, timed apart below); the opens after a clean close check only its header and schema.
    // The kinds of open alternate with the floor, best of five each.
    const auto openOnce = [&]() {
        QElapsedTimer t;
        t.start();
        if (!module.OpenDatabase()) {
            std::fprintf(stderr, "open failed\n");
            std::exit(1);
        }
        return t.nsecsElapsed() / 1e9;
    };
    double best = 1e9, baseline = 1e9, counts = 1e9;
    openOnce();  // the first open: the full check, and the clean close after it
    module.CloseDatabase();
    for (int run = 0; run < 5; ++run) {
        baseline = std::min(baseline, floorSeconds(path));
        best = std::min(best, openOnce());
        module.CloseDatabase();
        counts = std::min(counts, countsSeconds(path));
    }
    // An open after a clean close takes a few milliseconds: many more rounds of it and its floor,
    // in turn, so that their best is not one lucky round's.
    std::vector<double> ratios;
    for (int run = 0; run < 60; ++run) {
        const double floor = floorSeconds(path);
        const double open = openOnce();
        module.CloseDatabase();
        baseline = std::min(baseline, floor);
        best = std::min(best, open);
        ratios.push_back(open / floor);
    }
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    const double medianRatio = ratios[ratios.size() / 2];
    // What the open no longer does: the datasets it opens with the database read at once (they
    // now read on first use), on the open connection, alone.
    module.OpenDatabase();
    double datasets = 1e9;
    for (int run = 0; run < 5; ++run) {
        module.CloseDataSets();
        QElapsedTimer t;
        t.start();
        for (const DataSetDecl& d : DataModuleDataSets()) {
            if (!d.openedWithDatabase) continue;
            try {
                module.DataSetByName(d.name)->open();
            } catch (const std::exception&) {
                if (!d.failureIgnored) throw;
            }
        }
        datasets = std::min(datasets, t.nsecsElapsed() / 1e9);
    }
    const int opened = int(std::count_if(module.DataSets().begin(), module.DataSets().end(),
                                         [](const auto& ds) { return ds->isActive(); }));
    std::printf("floor (connection, schema, one index probe per result flag): %.3f ms\n", baseline * 1e3);
    std::printf("OpenDatabase after a clean close (%d datasets open): %.3f ms  (%.2fx; median of the rounds' ratios %.2fx)\n",
                opened, best * 1e3, best / baseline, medianRatio);
    std::printf("  the datasets opened with it, all read at once (each now reads on first use): %.3f s\n", datasets);
    std::printf("for comparison, connection and the three counts of before: %.3f s\n", counts);
    std::printf("load average after: %s\n", loadAverage().constData());
    std::printf("peak memory: %.1f MB (%.1f MB before opening)\n", PeakMemoryKb() / 1024.0, before / 1024.0);
    module.CloseDatabase();
    dm = nullptr;

    // The open of a file changed since its last close: its times set anew before each (its clean
    // close no longer holds), so that the open checks the whole file. Beside it, in turn in every
    // round: the floor, the check alone as the open now runs it, as it ran before (an image of
    // the file in memory) and whole on one connection page by page. Each one's peak memory is
    // the process's high-water mark started afresh just before it.
    struct Timed {
        const char* what;
        std::function<void()> work;
        long peakKb = 0, startKb = 0;
    };
    const auto check = [&](const std::function<QString()>& run) {
        return [&, run] {
            const QString result = run();
            benchdata::Require(result == QLatin1String("ok"), "the check's answer", result.toStdString());
        };
    };
    std::vector<Timed> timed = {
        {"floor: open, schema, one index probe per flag", [&] { floorSeconds(path); }},
        {"OpenDatabase of a file changed since", [&] {
             ::utime(QFile::encodeName(path).constData(), nullptr);  // as after another program's write
             openOnce();
         }},
        {"the check alone, in parts (as the open runs it)", check([&] {
             QString problem;
             return db::QuickCheckFile(path, &problem) == db::FileCheck::Whole ? QStringLiteral("ok") : problem;
         })},
        {"the check as before: an image of the file", check([&] { return QuickCheckAsBefore(path); })},
        {"the check whole on one connection", check([&] {
             const db::Connection c(path, db::Connection::Mode::ReadOnly);
             return c.scalar(QStringLiteral("PRAGMA quick_check(1)")).toString();
         })},
    };
    std::vector<Measure> measures;
    for (Timed& t : timed)
        measures.push_back({[&t, &module] {
                                // The open leaves the project open: closed (untimed) before whatever comes next.
                                if (module.Connected()) module.CloseDatabase();
                                t.startKb = std::max(t.startKb, ResidentMemoryKb());
                                ResetPeakMemory();
                            },
                            [&t] {
                                t.work();
                                t.peakKb = std::max(t.peakKb, OwnPeakMemoryKb());
                            }});
    std::printf("load average before the changed file's rounds: %s\n", loadAverage().constData());
    const std::vector<std::vector<double>> rounds = RoundsInterleaved(changedRounds, measures);
    module.CloseDatabase();
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    std::printf("%d rounds in turn; time best / median (s), ratio to the floor and to the check as before (best; "
                "median of the rounds' ratios), peak memory (MB, resident at its start):\n", changedRounds);
    for (size_t i = 0; i < timed.size(); ++i) {
        const double bestTime = *std::min_element(rounds[i].begin(), rounds[i].end()) / 1e3;
        const double bestFloor = *std::min_element(rounds[0].begin(), rounds[0].end()) / 1e3;
        const double bestBefore = *std::min_element(rounds[3].begin(), rounds[3].end()) / 1e3;
        std::printf("  %-50s %.3f / %.3f   %8.1fx / %.1fx   %.2fx / %.2fx   %6.1f (%.1f)\n", timed[i].what, bestTime,
                    median(rounds[i]) / 1e3, bestTime / bestFloor, MedianRoundRatio(rounds[i], rounds[0]),
                    bestTime / bestBefore, MedianRoundRatio(rounds[i], rounds[3]), timed[i].peakKb / 1024.0,
                    timed[i].startKb / 1024.0);
    }
    std::printf("  the changed file's opens, every round (s):");
    for (double ms : rounds[1]) std::printf(" %.3f", ms / 1e3);
    std::printf("\n");
    std::printf("load average at the end: %s\n", loadAverage().constData());
    if (firstOpenRounds > 0) firstOpens(module, path, dir.filePath(QStringLiteral("copy.velm")), firstOpenRounds);
    return 0;
}
