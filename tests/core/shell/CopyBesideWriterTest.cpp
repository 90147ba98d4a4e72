// A copy of the open project (save as, the compaction's backup) beside a second program that
// commits without pause: the copy reads one state of the project from its first step to its last,
// so it ends after about one pass, whatever that program commits meanwhile, and what it commits
// after that state stays in the project, not in the copy. A copy its watch stops (the user's
// cancel) leaves every file as it was.
#include "FailingWriteVfs.h"
#include "FileContents.h"
#include "TempDir.h"
#include "core/CompactionFiles.h"
#include "core/shell/CopyWithProgress.h"
#include "core/shell/DatabaseFiles.h"
#include "core/shell/formProgress.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseFileSwap.h"
#include "platform/db/DatabaseTarget.h"
#include "SmallProject.h"
#include "WorkNames.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <sqlite3.h>
#include <thread>

using namespace velm;

namespace {

// The page writes into the program's work files (the databases a copy makes under a fresh name),
// counted from now on while `writes` lives.
void countWorkFileWrites(FailingWriteVfs& writes) {
    writes.countOnly([](const char* name, int flags) {
        return (flags & SQLITE_OPEN_MAIN_DB) && name &&
               QFileInfo(QString::fromUtf8(name)).fileName().startsWith(db::DatabaseWorkFilePrefix());
    });
    writes.count();
}

// A project with `rows` plots of 3000 random bytes each (about one page a plot).
void makeProject(const QString& path, int rows) {
    test::makeProject(path, rows, {.plotBytes = 3000, .randomBytes = true});
}

qint64 plotsIn(const QString& path) {
    db::Connection c(path, db::Connection::Mode::ReadOnly);
    return c.scalar(QStringLiteral("SELECT count(*) FROM Parcels")).toLongLong();
}

// A second program: a connection of its own that adds a plot every 2 ms, each in its own commit,
// until it is stopped or `limit` has passed (a copy that never ends on its own then still ends).
class Writer {
public:
    Writer(const QString& path, std::chrono::milliseconds limit) {
        thread_ = std::thread([this, path, limit] {
            sqlite3* db = nullptr;
            sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
            sqlite3_busy_timeout(db, 10000);
            const auto end = std::chrono::steady_clock::now() + limit;
            while (!stop_.load() && std::chrono::steady_clock::now() < end) {
                if (sqlite3_exec(db, "INSERT INTO Parcels (Pad) VALUES (randomblob(100))", nullptr, nullptr, nullptr) ==
                    SQLITE_OK)
                    ++commits_;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            sqlite3_close(db);
        });
    }
    ~Writer() { stop(); }
    void stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }
    int commits() const { return commits_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> commits_{0};
    std::thread thread_;
};

using test::workFilesIn;

struct Copy {
    const char* name;
    // Runs the copy of the project open on `c` and says the file it wrote.
    std::function<bool(db::Connection& c, const QString& folder, QString* written, QString* error)> run;
};

const Copy kCopies[] = {
    {"save as to a new name",
     [](db::Connection& c, const QString& folder, QString* written, QString* error) {
         *written = QDir(folder).filePath(QStringLiteral("copy.velm"));
         return SaveDatabaseCopy(c, *written, error);
     }},
    {"the first compaction",
     [](db::Connection& c, const QString&, QString* written, QString* error) {
         *written = CompactBackupName(c.path());
         return CompactDatabase(c, error);
     }},
};

}  // namespace

TEST(CopyBesideWriter, ACopyReadsOneStateAndEndsInAboutOnePassWhileAnotherProgramCommits) {
    for (const Copy& copy : kCopies) {
        SCOPED_TRACE(copy.name);
        FailingWriteVfs writes;
        countWorkFileWrites(writes);
        TestDir dir;
        const QString folder = QFileInfo(dir.dir.path()).canonicalFilePath();
        const QString project = QDir(folder).filePath(QStringLiteral("project.velm"));
        const int rows = 6000;
        makeProject(project, rows);
        db::Connection open(project);
        QString written, error;
        bool done = false;
        QElapsedTimer took;
        int commitsDuring = 0;
        {
            Writer writer(project, std::chrono::seconds(8));
            while (writer.commits() < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The other program commits between every two steps of the copy, however fast this
            // machine copies (a few commits at the most, a deadline never passed).
            const db::FileStepHook previous = db::SetFileStepHook([&writer](const char* step) {
                if (std::strcmp(step, "copy part") != 0) return;
                const int at = writer.commits();
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                while (writer.commits() < at + 3 && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
            const int before = writer.commits();
            took.start();
            done = copy.run(open, folder, &written, &error);
            commitsDuring = writer.commits() - before;
            db::SetFileStepHook(previous);
        }
        ASSERT_TRUE(done) << error.toStdString();
        // The other program did commit meanwhile, many times.
        EXPECT_GE(commitsDuring, 10);
        db::Connection result(written, db::Connection::Mode::ReadOnly);
        const int resultPages = result.scalar(QStringLiteral("PRAGMA page_count")).toInt();
        EXPECT_EQ(result.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        EXPECT_GE(writes.writes(), resultPages) << "the copy's page writes were not counted";
        EXPECT_LE(writes.writes(), resultPages * 12 / 10)
            << writes.writes() << " pages written for " << resultPages << " in " << took.elapsed() << " ms";
        // One state: the plots of the project at the copy's start and some of those added during
        // it; those committed after it are in the project only.
        const qint64 copied = result.scalar(QStringLiteral("SELECT count(*) FROM Parcels")).toLongLong();
        result.close();
        EXPECT_GE(copied, rows);
        EXPECT_LT(copied, plotsIn(project));
        EXPECT_TRUE(workFilesIn(folder).isEmpty()) << workFilesIn(folder).join(QLatin1Char(' ')).toStdString();
    }
}

namespace {

// Where a stopped copy was going: a free name, or a file the copy would write into.
struct StoppedCopy {
    const char* name;
    bool earlierFile;  // a database stands at the name before the copy
    bool compaction;
};

}  // namespace

TEST(CopyBesideWriter, ACopyStoppedByItsWatchLeavesEveryFileAsItWas) {
    const StoppedCopy cases[] = {
        {"save as to a new name", false, false},
        {"save as onto another project", true, false},
        {"the first compaction", false, true},
        {"a compaction over an earlier backup", true, true},
    };
    for (const StoppedCopy& c : cases) {
        SCOPED_TRACE(c.name);
        TestDir dir;
        const QString folder = QFileInfo(dir.dir.path()).canonicalFilePath();
        const QString project = QDir(folder).filePath(QStringLiteral("project.velm"));
        const QString target =
            c.compaction ? CompactBackupName(project) : QDir(folder).filePath(QStringLiteral("copy.velm"));
        makeProject(project, 3000);
        if (c.earlierFile) makeProject(target, 20);
        const QByteArray targetBefore = c.earlierFile ? bytesOf(target) : QByteArray();
        db::Connection open(project);
        int reports = 0;
        QString error;
        bool done = true;
        {
            const db::CopyWatch stopAtOnce([&reports](int copied, int total) {
                ++reports;
                EXPECT_LT(copied, total);
                return false;
            });
            done = c.compaction ? CompactDatabase(open, &error) : SaveDatabaseCopy(open, target, &error);
        }
        EXPECT_FALSE(done);
        EXPECT_EQ(reports, 1);
        EXPECT_NE(error.indexOf(db::CopyStoppedReason()), -1) << error.toStdString();
        if (c.earlierFile)
            EXPECT_EQ(bytesOf(target), targetBefore);
        else
            EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_TRUE(workFilesIn(folder).isEmpty()) << workFilesIn(folder).join(QLatin1Char(' ')).toStdString();
        // The project is still open, as it was, and takes a change.
        EXPECT_EQ(open.scalar(QStringLiteral("SELECT count(*) FROM Parcels")).toInt(), 3000);
        open.exec(QStringLiteral("INSERT INTO Parcels (Pad) VALUES (x'00')"));
    }
}

// The progress dialog of a copy, with real widgets: the bar follows the pages, "Отмена" stops the
// copy between two steps and the chosen name stays free; left alone, the copy is done.
TEST(CopyBesideWriter, TheProgressDialogsCancelStopsTheCopyAndNothingIsLeft) {
    struct Case {
        const char* name;
        bool cancel;
    };
    for (const Case& c : {Case{"cancelled at the first step", true}, Case{"left alone", false}}) {
        SCOPED_TRACE(c.name);
        TestDir dir;
        const QString folder = QFileInfo(dir.dir.path()).canonicalFilePath();
        const QString project = QDir(folder).filePath(QStringLiteral("project.velm"));
        const QString target = QDir(folder).filePath(QStringLiteral("copy.velm"));
        makeProject(project, 3000);
        db::Connection open(project);
        // The worker waits after its first step until the script has seen the dialog (and, to
        // cancel, pressed its button).
        std::atomic<bool> stepped{false}, pressed{false};
        const db::FileStepHook previous = db::SetFileStepHook([&](const char* step) {
            if (std::string(step) != "copy part" || stepped.exchange(true)) return;
            QElapsedTimer waited;
            waited.start();
            while (!pressed.load() && waited.elapsed() < 5000)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
        bool sawDialog = false;
        QElapsedTimer deadline;
        deadline.start();
        QTimer script;
        script.setInterval(5);
        QObject::connect(&script, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<TfrmProgress*>(QApplication::activeModalWidget());
            if (!dialog) return;
            sawDialog = true;
            if (stepped.load() && !pressed.load()) {
                if (c.cancel) dialog->bt->click();
                pressed.store(true);
            }
            // Never longer than seconds: the test fails below instead of hanging.
            if (deadline.elapsed() > 8000) {
                dialog->Cancelled = true;
                pressed.store(true);
            }
        });
        script.start();
        const CopyRunOutcome outcome = RunCopyWithProgress(
            nullptr, QStringLiteral("Сохранение копии"), QString(),
            [&](QString* error) { return SaveDatabaseCopy(open, target, error); });
        script.stop();
        db::SetFileStepHook(previous);
        EXPECT_LT(deadline.elapsed(), 8000);
        EXPECT_TRUE(sawDialog);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(outcome.done, !c.cancel);
        EXPECT_EQ(outcome.stopped, c.cancel);
        EXPECT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
        EXPECT_EQ(QFileInfo::exists(target), !c.cancel);
        if (!c.cancel) EXPECT_EQ(plotsIn(target), 3000);
        EXPECT_TRUE(workFilesIn(folder).isEmpty()) << workFilesIn(folder).join(QLatin1Char(' ')).toStdString();
    }
}
