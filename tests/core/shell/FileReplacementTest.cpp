// Replacing project files survives a kill at any moment: a child process does the work and is
// killed right after each step of it in turn; the parent then finds every project under its own
// name, whole, with its old content or its new.
#include "ShellProject.h"
#include "TempDir.h"
#include "core/shell/DatabaseFiles.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseFileSwap.h"
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <csignal>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velm;

namespace {

// Runs `operation` in a child process that kills itself right after its `stopAt`-th file step.
// Returns true when the operation finished first (it has fewer steps than that).
bool finishesBeforeStep(int stopAt, const std::function<bool()>& operation) {
    const pid_t child = ::fork();
    if (child == 0) {
        int steps = 0;
        db::SetFileStepHook([&](const char*) {
            if (++steps == stopAt) ::raise(SIGKILL);
        });
        ::_exit(operation() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        return false;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the operation failed";
    return true;
}

// The number of plots of a whole database; -1 when the file is missing or damaged.
qint64 plotsOfWholeDatabase(const QString& path) {
    if (!QFileInfo(path).isFile()) return -1;
    try {
        db::Connection c(path, db::Connection::Mode::ReadOnly);
        if (c.scalar(QStringLiteral("PRAGMA integrity_check")).toString() != QLatin1String("ok")) return -1;
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels")).toLongLong();
    } catch (const std::exception&) {
        return -1;
    }
}

// Whether two names lead to one and the same file.
bool sameFile(const QString& a, const QString& b) {
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void copyFresh(const QString& from, const QString& to) {
    db::RemoveSidecars(to);
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to));
    QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

struct Projects {
    TestDir dir;
    QString empty = dir.file(QStringLiteral("template.velm"));    // no plots
    QString big = dir.file(QStringLiteral("big.velm"));           // 500 plots
    QString small = dir.file(QStringLiteral("small.velm"));       // 7 plots
    Projects() {
        CreateShellProject(empty);
        CreateShellProject(big);
        AddPlots(big, 500);
        CreateShellProject(small);
        AddPlots(small, 7);
        for (const QString& p : {empty, big, small}) db::Connection(p).exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
};

}  // namespace

TEST(FileReplacement, KillAfterEveryStepLeavesEachProjectWholeUnderItsName) {
    Projects p;
    const QString target = p.dir.file(QStringLiteral("Проект.velm"));
    const QString source = p.dir.file(QStringLiteral("source.velm"));
    struct Path {
        const char* name;
        std::function<void()> prepare;     // the files as they are before the command
        std::function<bool()> operation;   // the command's file work, run in the child
        QString project;                   // the file that must stay whole under its name
        std::vector<qint64> allowedPlots;  // its old content or its new
    };
    const std::vector<Path> paths = {
        {"save as over an existing project",
         [&] {
             copyFresh(p.small, target);
             copyFresh(p.big, source);
         },
         [&] {
             db::Connection open(source);
             open.exec(QStringLiteral("DELETE FROM Parcels WHERE ID > 300"));  // committed, in the journal only
             QString error;
             return SaveDatabaseCopy(open, target, &error);
         },
         target, {7, 300}},
        {"new project over an existing file", [&] { copyFresh(p.small, target); },
         [&] {
             QString error;
             return CopyDatabaseFile(p.empty, target, &error);
         },
         target, {7, 0}},
        {"compaction", [&] { copyFresh(p.big, target); },
         [&] {
             db::Connection open(target);
             open.exec(QStringLiteral("DELETE FROM Parcels WHERE ID > 100"));
             QString error;
             return CompactDatabase(open, &error);
         },
         target, {100}},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        int stopAt = 1;
        for (;; ++stopAt) {
            SCOPED_TRACE(stopAt);
            path.prepare();
            const bool finished = finishesBeforeStep(stopAt, path.operation);
            const qint64 plots = plotsOfWholeDatabase(path.project);
            EXPECT_NE(std::find(path.allowedPlots.begin(), path.allowedPlots.end(), plots), path.allowedPlots.end())
                << "plots: " << plots;
            // Whatever is left over, the next open puts right and the project is still there.
            RecoverInterruptedCompaction(path.project);
            EXPECT_EQ(plotsOfWholeDatabase(path.project), plots);
            EXPECT_FALSE(QFileInfo::exists(CompactScratchName(path.project)));
            // Nor is a backup left that keeps nothing: one never put in place, or one that is only
            // another name of the project itself.
            const QString backup = CompactBackupName(path.project);
            EXPECT_FALSE(QFileInfo::exists(backup + QStringLiteral(".new")));
            EXPECT_FALSE(sameFile(backup, path.project)) << "the backup is the project itself";
            if (finished) {
                EXPECT_EQ(plots, path.allowedPlots.back()) << "the finished command left the new content";
                break;
            }
        }
        EXPECT_GE(stopAt, 5) << "every step was tried";
    }
}

// What a compaction that renamed the project away and was stopped before renaming the compacted
// copy into place leaves: the next open restores the project from its backup.
TEST(FileReplacement, LeftoversOfAnInterruptedCompactionAreRecognised) {
    Projects p;
    const QString project = p.dir.file(QStringLiteral("Проект.velm"));
    const QString backup = CompactBackupName(project);
    const QString scratch = CompactScratchName(project);
    struct Case {
        const char* name;
        bool project, backup, scratch;
        CompactionRecovery expected;
        qint64 plotsAfter;  // -1: no project
    } cases[] = {
        {"project renamed away, compacted copy not yet in place", false, true, true, CompactionRecovery::ProjectRestored, 7},
        {"compacted copy unfinished beside the project", true, false, true, CompactionRecovery::ScratchRemoved, 500},
        {"project and backup, nothing unfinished", true, true, false, CompactionRecovery::Nothing, 500},
        {"backup alone: the project was deleted, not compacted", false, true, false, CompactionRecovery::Nothing, -1},
        {"nothing at all", false, false, false, CompactionRecovery::Nothing, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& f : {project, backup, scratch}) QFile::remove(f);
        if (c.project) copyFresh(p.big, project);
        if (c.backup) copyFresh(p.small, backup);
        if (c.scratch) copyFresh(p.empty, scratch);
        EXPECT_EQ(RecoverInterruptedCompaction(project), c.expected);
        EXPECT_EQ(plotsOfWholeDatabase(project), c.plotsAfter);
        EXPECT_FALSE(QFileInfo::exists(scratch));
    }
}

// Another program that writes into the project while a compaction is between its steps loses
// nothing: before the compaction claims the project its row goes into the compacted copy (and a
// program that keeps the project open makes the compaction end with that reason, the project as
// it was and no backup that is only another name of it); from the claim to the replacement it is
// refused the file, and told so; after the replacement it writes into the compacted file. Opening the project meanwhile leaves the compaction's files alone.
TEST(FileReplacement, AProgramWritingMidCompactionLosesNothing) {
    Projects p;
    const QString project = p.dir.file(QStringLiteral("Проект.velm"));
    const struct {
        const char* step;
        bool holds;    // the other program keeps the project open until the compaction goes on
        bool refused;  // its write is refused: the compaction has the file to itself
    } cases[] = {
        {"database closed", false, false},        {"database closed", true, false},
        {"project claimed", false, true},         {"compacted copy written", false, true},
        {"backup in place", false, true},
        // Renamed, the compacted copy is the project: the program writes into it.
        {"renamed over the target", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.step) + (c.holds ? ", held" : ""));
        copyFresh(p.big, project);
        for (const QString& f : {CompactBackupName(project), CompactScratchName(project)}) QFile::remove(f);
        int stopped[2], go[2], result[2];
        ASSERT_EQ(::pipe(stopped), 0);
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(result), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            const std::string at = c.step;
            db::SetFileStepHook([&](const char* step) {
                if (at != step) return;
                char b = 1;
                if (::write(stopped[1], &b, 1) != 1 || ::read(go[0], &b, 1) != 1) ::_exit(3);
            });
            QString error;
            bool ok = false;
            {
                db::Connection open(project);
                open.exec(QStringLiteral("DELETE FROM Parcels WHERE ID > 100"));
                ok = CompactDatabase(open, &error);
            }
            const QByteArray text = (ok ? QStringLiteral("ok") : error).toUtf8();
            if (::write(result[1], text.constData(), size_t(text.size())) < 0) ::_exit(4);
            ::_exit(0);
        }
        ::close(stopped[1]);
        ::close(go[0]);
        ::close(result[1]);
        char b = 0;
        const bool reached = ::read(stopped[0], &b, 1) == 1;
        bool wrote = false;
        sqlite3* other = nullptr;
        if (reached) {
            // The other program opens the project as the program does, leftovers first, and
            // writes a row without waiting for a lock.
            EXPECT_EQ(RecoverInterruptedCompaction(project), CompactionRecovery::Nothing);
            if (std::string(c.step) != "renamed over the target")
                EXPECT_TRUE(QFileInfo::exists(CompactScratchName(project))) << "the compaction's copy was removed under it";
            if (sqlite3_open_v2(QFile::encodeName(project).constData(), &other, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
                wrote = sqlite3_exec(other, "CREATE TABLE IF NOT EXISTS Other(x); INSERT INTO Other VALUES (1);", nullptr,
                                     nullptr, nullptr) == SQLITE_OK;
            if (!c.holds) {
                sqlite3_close(other);
                other = nullptr;
            }
        }
        // Whatever happened above, the compaction goes on and ends.
        if (::write(go[1], &b, 1) != 1) ::kill(child, SIGKILL);
        QByteArray text;
        char buffer[512];
        for (ssize_t got; (got = ::read(result[0], buffer, sizeof buffer)) > 0;) text.append(buffer, int(got));
        int status = 0;
        ::waitpid(child, &status, 0);
        for (int fd : {stopped[0], go[1], result[0]}) ::close(fd);
        if (other) sqlite3_close(other);
        ASSERT_TRUE(reached) << "the compaction did not reach its step";
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(wrote, !c.refused) << "the other program's write";
        if (c.holds) {
            EXPECT_EQ(QString::fromUtf8(text), db::HeldDatabaseReason());
            EXPECT_FALSE(QFileInfo::exists(CompactBackupName(project))) << "a backup that is the project itself";
        } else {
            EXPECT_EQ(QString::fromUtf8(text), QStringLiteral("ok"));
            EXPECT_TRUE(QFileInfo::exists(CompactBackupName(project)));
        }
        EXPECT_EQ(plotsOfWholeDatabase(project), 100);
        db::Connection after(project);
        const bool kept = after.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'Other'")).toInt() == 1 &&
                          after.scalar(QStringLiteral("SELECT COUNT(*) FROM Other")).toInt() == 1;
        EXPECT_EQ(kept, wrote) << "a write the other program was told of is in the project";
        after.close();
        EXPECT_FALSE(QFileInfo::exists(CompactScratchName(project)));
    }
}
