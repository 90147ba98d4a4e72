// A copy of the open project (save as, the compaction's backup) beside a second program that
// commits without pause: the copy reads one state of the project from its first step to its last,
// so it ends after about one pass, whatever that program commits meanwhile, and what it commits
// after that state stays in the project, not in the copy. A copy its watch stops (the user's
// cancel) leaves every file as it was.
#include "FileContents.h"
#include "TempDir.h"
#include "core/CompactionFiles.h"
#include "core/shell/CopyWithProgress.h"
#include "core/shell/DatabaseFiles.h"
#include "core/shell/formProgress.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseFileSwap.h"
#include "platform/db/DatabaseTarget.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <sqlite3.h>
#include <thread>

using namespace velm;

namespace {

// While this lives, the engine's default file layer is the system's own with the page writes into
// the program's work files (the databases a copy makes under a fresh name) counted. Every call
// goes to the system's layer unchanged. Connections opened through it must close before it goes.
class WorkFileWrites {
public:
    WorkFileWrites() {
        active() = this;
        system_ = sqlite3_vfs_find(nullptr);
        vfs_ = *system_;
        vfs_.pNext = nullptr;
        vfs_.zName = "test-work-file-writes";
        vfs_.szOsFile = int(sizeof(File)) + system_->szOsFile;
        vfs_.xOpen = &WorkFileWrites::open;
        EXPECT_EQ(sqlite3_vfs_register(&vfs_, 1), SQLITE_OK);
    }
    ~WorkFileWrites() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(system_, 1);
        active() = nullptr;
    }
    WorkFileWrites(const WorkFileWrites&) = delete;
    WorkFileWrites& operator=(const WorkFileWrites&) = delete;

    int pages() const { return pages_.load(); }

private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
        bool counted;
    };

    static WorkFileWrites*& active() {
        static WorkFileWrites* instance = nullptr;
        return instance;
    }
    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
        File* file = reinterpret_cast<File*>(f);
        file->base.pMethods = nullptr;
        file->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + sizeof(File));
        file->counted = (flags & SQLITE_OPEN_MAIN_DB) && name &&
                        QFileInfo(QString::fromUtf8(name)).fileName().startsWith(db::DatabaseWorkFilePrefix());
        sqlite3_vfs* system = active()->system_;
        const int rc = system->xOpen(system, name, file->real, flags, outFlags);
        if (rc == SQLITE_OK) file->base.pMethods = methods();
        return rc;
    }

    static int write(sqlite3_file* f, const void* data, int bytes, sqlite3_int64 at) {
        if (reinterpret_cast<File*>(f)->counted) ++active()->pages_;
        return real(f)->pMethods->xWrite(real(f), data, bytes, at);
    }

    static const sqlite3_io_methods* methods() {
        static const sqlite3_io_methods m = {
            3,
            [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); },
            [](sqlite3_file* f, void* p, int n, sqlite3_int64 at) { return real(f)->pMethods->xRead(real(f), p, n, at); },
            &WorkFileWrites::write,
            [](sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); },
            [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); },
            [](sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); },
            [](sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); },
            [](sqlite3_file* f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); },
            [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); },
            [](sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); },
            [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
            [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
            [](sqlite3_file* f, int region, int size, int extend, void volatile** p) {
                return real(f)->pMethods->xShmMap(real(f), region, size, extend, p);
            },
            [](sqlite3_file* f, int offset, int n, int flags) { return real(f)->pMethods->xShmLock(real(f), offset, n, flags); },
            [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
            [](sqlite3_file* f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); },
            [](sqlite3_file* f, sqlite3_int64 at, int n, void** p) { return real(f)->pMethods->xFetch(real(f), at, n, p); },
            [](sqlite3_file* f, sqlite3_int64 at, void* p) { return real(f)->pMethods->xUnfetch(real(f), at, p); },
        };
        return &m;
    }

    sqlite3_vfs vfs_{};
    sqlite3_vfs* system_ = nullptr;
    std::atomic<int> pages_{0};
};

// A project with `rows` plots of 3000 bytes each (about one page a plot).
void makeProject(const QString& path, int rows) {
    db::Connection c(path, db::Connection::Mode::ReadWriteCreate);
    c.exec(QStringLiteral("CREATE TABLE ProjectData2 (VarName TEXT, VarValue TEXT)"));
    c.exec(QStringLiteral("CREATE TABLE ZorPochvy (ID INTEGER PRIMARY KEY)"));
    c.exec(QStringLiteral("CREATE TABLE Parcels (ID INTEGER PRIMARY KEY, Pad BLOB)"));
    c.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                          "INSERT INTO Parcels SELECT i, randomblob(3000) FROM n")
               .arg(rows));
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

QStringList workFilesIn(const QString& folder) {
    return QDir(folder).entryList({db::DatabaseWorkFilePrefix() + QLatin1Char('*')},
                                  QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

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
        WorkFileWrites writes;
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
            const int before = writer.commits();
            took.start();
            done = copy.run(open, folder, &written, &error);
            commitsDuring = writer.commits() - before;
        }
        ASSERT_TRUE(done) << error.toStdString();
        // The other program did commit meanwhile, many times.
        EXPECT_GE(commitsDuring, 10);
        db::Connection result(written, db::Connection::Mode::ReadOnly);
        const int resultPages = result.scalar(QStringLiteral("PRAGMA page_count")).toInt();
        EXPECT_EQ(result.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        EXPECT_LE(writes.pages(), resultPages * 12 / 10)
            << writes.pages() << " pages written for " << resultPages << " in " << took.elapsed() << " ms";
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
