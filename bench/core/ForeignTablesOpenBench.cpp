// Opening a project that holds many tables of another program's beside the program's own (an
// empty project with 20,000 extra empty tables by default), as the window opens a chosen file:
// the look at the file (ProjectFileProblem), then the data module's open (Tdm::OpenDatabase),
// once of a file changed since its last clean close (the whole file checked) and once after a
// clean close. The floor is what SQLite itself needs to judge the same file: a connection of
// its C API that runs PRAGMA quick_check and reads the schema; beside it, when the sqlite3 shell
// is installed, the shell doing the same as a process of its own.
//   bench_open_foreign_tables [tables] [rounds] [file]   (default 20,000 and 3; the project is kept
//   at `file` when given, and a file there made by an earlier run with as many tables is reused:
//   SQLite takes minutes to add 20,000 tables to one schema)
#include "DataCheck.h"
#include "Interleaved.h"
#include "core/DataMode.h"
#include "core/ProjectFileCheck.h"
#include "core/schema/TemplateFile.h"
#include "platform/AllocatorTuning.h"
#include "platform/AppMessageBox.h"
#include "platform/db/Connection.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <utime.h>
#include <algorithm>
#include <cstdio>
#include <string>

using namespace velm;

namespace {

// The extra tables: a key, a text and a figure each, no rows, named as no table of the program's.
void addForeignTables(const QString& path, int tables) {
    db::Connection c(path);
    db::Transaction tr(c);
    for (int i = 1; i <= tables; ++i) {
        const QString number = QString::number(i).rightJustified(5, QLatin1Char('0'));
        c.exec(QStringLiteral("CREATE TABLE \"Other_") + number +
               QStringLiteral("\" (Key INTEGER PRIMARY KEY, Caption TEXT NOT NULL, Amount REAL)"));
    }
    tr.commit();
}

// SQLite's own judgement of the file on its C API: opened read-only, its whole structure
// checked, its schema read.
QString floorCheck(const QString& path, long long* schemaRows) {
    sqlite3* db = nullptr;
    QString result;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        for (const char* sql : {"PRAGMA quick_check", "SELECT count(*) FROM sqlite_schema"}) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
                if (result.isEmpty())
                    result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                else
                    *schemaRows = sqlite3_column_int64(st, 0);
            }
            sqlite3_finalize(st);
        }
    }
    sqlite3_close(db);
    return result;
}

QByteArray loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("?");
}

double best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The open notes its checks in the user's settings: a folder of the bench's own.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    QApplication app(argc, argv);
    velm::TuneAllocatorForDocuments();  // as the program runs
    const int tables = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20'000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    SetMessageBoxHook([](const QString& text, int) {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
        return int(ID_OK);
    });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("project.velm"));
    const QString kept = argc > 3 ? QFileInfo(QString::fromLocal8Bit(argv[3])).absoluteFilePath() : QString();
    QElapsedTimer build;
    build.start();
    long long ownRows = 0;
    {
        const QString made = dir.filePath(QStringLiteral("template.velm"));
        schema::WriteTemplate(made);
        floorCheck(made, &ownRows);
        long long keptRows = 0;
        const bool reused =
            !kept.isEmpty() && floorCheck(kept, &keptRows) == QLatin1String("ok") && keptRows == ownRows + tables;
        if (reused) {
            benchdata::Require(QFile::copy(kept, path), "the kept project's copy", kept.toStdString());
        } else {
            benchdata::Require(QFile::copy(made, path), "the template's copy");
            addForeignTables(path, tables);
            if (!kept.isEmpty())
                benchdata::Require(QFile::copy(path, kept), "the project kept (a file of another kind is there?)",
                                   kept.toStdString());
        }
    }
    {
        // Before anything is timed: the file holds the program's schema and every extra table.
        long long schemaRows = 0;
        const QString check = floorCheck(path, &schemaRows);
        benchdata::Require(check == QLatin1String("ok"), "SQLite's check of the generated file", check.toStdString());
        benchdata::Require(schemaRows == ownRows + tables, "the schema's rows", std::to_string(schemaRows));
        const db::Connection c(path, db::Connection::Mode::ReadOnly);
        benchdata::Require(c.scalar(QStringLiteral("SELECT count(*) FROM \"Other_00001\"")).toInt() == 0,
                           "an extra table is empty");
        benchdata::Require(c.scalar(QStringLiteral("SELECT count(*) FROM Parcels")).toInt() == 0,
                           "the project is empty");
    }
    std::printf("project: the template with %d extra tables, %.1f MB, built in %.2f s\n", tables,
                QFileInfo(path).size() / 1048576.0, build.elapsed() / 1000.0);
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));

    Tdm module;
    dm = &module;
    CurrentDBDir = dir.path() + QLatin1Char('/');
    CurrentDBName = QStringLiteral("project.velm");
    // As the window opens a chosen file: its look at the file, then the open.
    const auto openAsTheWindowDoes = [&] {
        const QString problem = ProjectFileProblem(path);
        benchdata::Require(problem.isEmpty(), "the look at the file", problem.toStdString());
        benchdata::Require(module.OpenDatabase(), "the open");
    };
    std::vector<Measure> measures = {
        {{},
         [&] {
             long long rows = 0;
             benchdata::Require(floorCheck(path, &rows) == QLatin1String("ok"), "the floor's check");
         }},
        {[&] {
             // As after another program's write: the clean close no longer holds.
             ::utime(QFile::encodeName(path).constData(), nullptr);
         },
         openAsTheWindowDoes},
        {{}, openAsTheWindowDoes},  // the clean close of the open before holds
    };
    for (Measure& m : measures) {
        const auto before = m.prepare;
        m.prepare = [before, &module] {
            if (module.Connected()) module.CloseDatabase();
            if (before) before();
        };
    }
    if (!shell.isEmpty())
        measures.push_back(
            {{}, [&] {
                 QProcess p;
                 p.start(shell, {path, QStringLiteral("PRAGMA quick_check; SELECT count(*) FROM sqlite_schema")});
                 benchdata::Require(p.waitForFinished(-1) && p.exitCode() == 0, "the sqlite3 shell");
             }});
    std::printf("load average before: %s\n", loadAverage().constData());
    const std::vector<std::vector<double>> times = RoundsInterleaved(rounds, measures);
    if (module.Connected()) module.CloseDatabase();
    dm = nullptr;
    const double floor = best(times[0]);
    std::printf("%d rounds in turn; best (s), ratio to the floor: best of each, median of the rounds' ratios\n",
                rounds);
    const auto line = [&](const char* what, const std::vector<double>& t) {
        std::printf("  %-62s %8.3f   %6.1fx  %6.1fx   every round:", what, best(t) / 1e3, best(t) / floor,
                    MedianRoundRatio(t, times[0]));
        for (double ms : t) std::printf(" %.3f", ms / 1e3);
        std::printf("\n");
    };
    line("floor: SQLite's C API, quick_check and the schema read", times[0]);
    line("the window's open of a file changed since its last close", times[1]);
    line("the window's open after a clean close", times[2]);
    if (times.size() > 3) line("the sqlite3 shell, the same two statements (a process)", times[3]);
    std::printf("load average at the end: %s\n", loadAverage().constData());
    return 0;
}
