// Putting new content into project files (save as, a new project over a file, compaction, and
// the open's check of a file) survives a kill at any moment, and another program using the file
// meanwhile loses nothing: a child process does the work and is stopped right after each step of
// it in turn, killed there or held while the other program works on the file.
#include "FileContents.h"
#include "ShellProject.h"
#include "TempDir.h"
#include "core/ProjectFileCheck.h"
#include "core/shell/DatabaseFiles.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseCheck.h"
#include "platform/db/DatabaseFileSwap.h"
#include "platform/db/DatabaseTarget.h"
#include "WorkNames.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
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

// Whether two names lead to one and the same file.
bool sameFile(const QString& a, const QString& b) {
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The test's own files, which nobody holds any more.
void removeFiles(const QString& path) {
    for (const char* suffix : {"-wal", "-shm", "-journal", ""}) QFile::remove(path + QLatin1String(suffix));
}

void copyFresh(const QString& from, const QString& to) {
    removeFiles(to);
    ASSERT_TRUE(QFile::copy(from, to));
    QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

// Gives the closed project at `path` the page size `bytes`, and puts it in write-ahead mode, as
// the program leaves its projects.
void setPageSize(const QString& path, int bytes) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    const std::string sql = "PRAGMA journal_mode=DELETE; PRAGMA page_size=" + std::to_string(bytes) + "; VACUUM; PRAGMA journal_mode=WAL;";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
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
        qint64 backupPlots = -1;           // a compaction's backup, once it is there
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
        {"save as over a project of another page size in write-ahead mode",
         [&] {
             copyFresh(p.small, target);
             setPageSize(target, 1024);
             copyFresh(p.big, source);
         },
         [&] {
             db::Connection open(source);
             open.exec(QStringLiteral("DELETE FROM Parcels WHERE ID > 300"));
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
         target, {100}, 100},
        {"the open's check", [&] { copyFresh(p.big, target); }, [&] { return ProjectFileProblem(target).isEmpty(); },
         target, {500}},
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
            // The next open finds nothing to put right, and the project is still there.
            EXPECT_EQ(RecoverInterruptedCompaction(path.project), CompactionRecovery::Nothing);
            EXPECT_EQ(plotsOfWholeDatabase(path.project), plots);
            EXPECT_FALSE(QFileInfo::exists(CompactScratchName(path.project)));
            // No backup is left that keeps nothing (one never put in place, one that is only another
            // name of the project itself); a backup made is whole, with the content compacted.
            const QString backup = CompactBackupName(path.project);
            EXPECT_FALSE(QFileInfo::exists(backup + QStringLiteral(".new")));
            EXPECT_FALSE(sameFile(backup, path.project)) << "the backup is the project itself";
            // A backup stopped while it was being made has no content yet (it was new); once the
            // compaction goes on past it, it is whole.
            if (path.backupPlots >= 0 && finished) EXPECT_EQ(plotsOfWholeDatabase(backup), path.backupPlots);
            if (finished) {
                EXPECT_EQ(plots, path.allowedPlots.back()) << "the finished command left the new content";
                break;
            }
        }
        EXPECT_GE(stopAt, 2) << "every step was tried";
    }
}

// What an older version's compaction, stopped halfway, left beside the project: the next open
// removes what keeps nothing and, where the project was renamed away, copies it back from its
// backup (which stays). The project itself, and a name it resolves to, are never removed.
TEST(FileReplacement, LeftoversOfAnInterruptedCompactionAreRecognised) {
    Projects p;
    const QString project = p.dir.file(QStringLiteral("Проект.velm"));
    const QString backup = CompactBackupName(project);
    const QString scratch = CompactScratchName(project);
    enum class Backup { None, Copy, SecondName, NameOfTheProject };
    struct Case {
        const char* name;
        bool project;
        Backup backup;
        bool scratch;
        CompactionRecovery expected;
        qint64 plotsAfter;  // -1: no project
        bool backupKept;
    } cases[] = {
        {"project renamed away, compacted copy not yet in place", false, Backup::Copy, true, CompactionRecovery::ProjectRestored, 7, true},
        {"compacted copy unfinished beside the project", true, Backup::None, true, CompactionRecovery::ScratchRemoved, 500, false},
        {"project and backup, nothing unfinished", true, Backup::Copy, false, CompactionRecovery::Nothing, 500, true},
        {"backup alone: the project was deleted, not compacted", false, Backup::Copy, false, CompactionRecovery::Nothing, -1, true},
        {"nothing at all", false, Backup::None, false, CompactionRecovery::Nothing, -1, false},
        {"a backup that is a second name of the project", true, Backup::SecondName, false, CompactionRecovery::Nothing, 500, false},
        {"a project whose name leads to the backup's", true, Backup::NameOfTheProject, false, CompactionRecovery::Nothing, 500, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& f : {project, backup, scratch}) removeFiles(f);
        if (c.backup == Backup::NameOfTheProject) {
            copyFresh(p.big, backup);
            ASSERT_TRUE(QFile::link(backup, project));
        } else if (c.project) {
            copyFresh(p.big, project);
        }
        if (c.backup == Backup::Copy) copyFresh(p.small, backup);
        if (c.backup == Backup::SecondName) ASSERT_EQ(::link(QFile::encodeName(project).constData(), QFile::encodeName(backup).constData()), 0);
        if (c.scratch) copyFresh(p.empty, scratch);
        EXPECT_EQ(RecoverInterruptedCompaction(project), c.expected);
        EXPECT_EQ(plotsOfWholeDatabase(project), c.plotsAfter);
        EXPECT_FALSE(QFileInfo::exists(scratch));
        EXPECT_EQ(QFileInfo::exists(backup), c.backupKept);
        if (c.expected == CompactionRecovery::ProjectRestored) {
            EXPECT_EQ(plotsOfWholeDatabase(backup), 7) << "the backup stays as it was";
            EXPECT_FALSE(sameFile(backup, project)) << "restored as a copy of its own";
        }
    }
}

namespace {

// The names of the journals of a database that a process holds open after they were removed
// (a log or an index another program deleted under it): "(deleted)" in its list of descriptors.
QStringList deletedJournalsHeldBy(pid_t pid) {
    QStringList held;
    std::error_code failed;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", failed)) {
        const QString link = QString::fromStdString(std::filesystem::read_symlink(fd.path(), failed).string());
        if (link.endsWith(QLatin1String("-shm (deleted)")) || link.endsWith(QLatin1String("-wal (deleted)"))) held << link;
    }
    return held;
}

// The second program: it opens the file, writes rows one by one and says which it was told were
// stored, while the operation goes on in the child.
enum class Second { ProgramWithCheck, ProgramWithoutCheck, LibraryWithBusyWait };

class SecondProgram {
public:
    SecondProgram(Second kind, QString file) : kind_(kind), file_(std::move(file)) {}
    ~SecondProgram() { close(); }

    // Opens the file as the program or the library does; false when the window's check refuses it.
    bool open() {
        if (kind_ == Second::ProgramWithCheck) {
            refusal_ = ProjectFileProblem(file_);
            if (!refusal_.isEmpty()) return false;
        }
        if (kind_ == Second::LibraryWithBusyWait) {
            if (sqlite3_open_v2(QFile::encodeName(file_).constData(), &raw_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
                return false;
            sqlite3_busy_timeout(raw_, 10000);
            return true;
        }
        try {
            program_ = std::make_unique<db::Connection>(file_);
        } catch (const std::exception& e) {
            refusal_ = QString::fromUtf8(e.what());
            return false;
        }
        return true;
    }
    // One row in its own transaction; kept in `stored` when the writer was told it is stored.
    void writeRow() {
        const QString name = QStringLiteral("второй-%1").arg(++tried_);
        bool ok = false;
        if (raw_) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(raw_, "INSERT INTO Parcels (CadastralNo, CadastralNo2) VALUES (?1, ?1)", -1, &st, nullptr) ==
                SQLITE_OK) {
                const QByteArray text = name.toUtf8();
                sqlite3_bind_text(st, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                ok = sqlite3_step(st) == SQLITE_DONE;
            }
            sqlite3_finalize(st);
        } else if (program_) {
            try {
                program_->exec(QStringLiteral("INSERT INTO Parcels (CadastralNo, CadastralNo2) VALUES (?1, ?1)"), {name});
                ok = true;
            } catch (const std::exception&) {
            }
        }
        if (ok) stored << name;
    }
    void close() {
        program_.reset();
        if (raw_) sqlite3_close(raw_);
        raw_ = nullptr;
    }
    QStringList stored;
    QString refusal_;

private:
    Second kind_;
    QString file_;
    sqlite3* raw_ = nullptr;
    std::unique_ptr<db::Connection> program_;
    int tried_ = 0;
};

}  // namespace

// A second program that opens the file while the operation is at any of its steps, and writes
// into it while the operation goes on, loses nothing: afterwards the file passes the engine's
// integrity check, holds the operation's content and every row that program was told it stored,
// and no process holds a log or an index that was deleted under it. The operation runs in a
// child stopped at its step; the second program (the program's own open with and without the
// window's check, the library with a busy wait) opens the file there, and writes a row before
// and after the operation goes on and after it ends.
TEST(FileReplacement, ASecondProgramAtEveryStepLosesNothing) {
    TestDir dir;
    const QString big = dir.file(QStringLiteral("big.velm"));        // 500 plots
    const QString empty = dir.file(QStringLiteral("template.velm"));  // none
    CreateShellProject(big);
    AddPlots(big, 500);
    CreateShellProject(empty);
    const QString project = dir.file(QStringLiteral("Проект.velm"));
    const QString source = dir.file(QStringLiteral("Источник.velm"));
    struct Operation {
        const char* name;
        std::function<void()> prepare;       // the files before the command, closed
        std::function<QString()> operation;  // run in the child: empty, or what failed
        qint64 plotsAfter;                   // the operation's own plots in the file afterwards
    };
    const auto fresh = [&](const QString& to) {
        removeFiles(to);
        removeFiles(CompactBackupName(to));
        ASSERT_TRUE(QFile::copy(big, to));
        QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        db::Connection(to).exec(QStringLiteral("DELETE FROM Parcels WHERE ID > 200"));  // a project as the program leaves it
    };
    const std::vector<Operation> operations = {
        {"compaction", [&] { fresh(project); },
         [&] {
             db::Connection open(project);
             open.exec(QStringLiteral("DELETE FROM Parcels WHERE ID > 100"));
             QString error;
             return CompactDatabase(open, &error) ? QString() : error;
         },
         100},
        {"save as over an existing project",
         [&] {
             fresh(project);
             fresh(source);
         },
         [&] {
             db::Connection open(source);
             open.exec(QStringLiteral("DELETE FROM Parcels WHERE ID > 50"));
             QString error;
             return SaveDatabaseCopy(open, project, &error) ? QString() : error;
         },
         50},
        {"new project over an existing file", [&] { fresh(project); },
         [&] {
             QString error;
             return CopyDatabaseFile(empty, project, &error) ? QString() : error;
         },
         0},
        {"the open's check", [&] { fresh(project); }, [&] { return ProjectFileProblem(project); }, 200},
    };
    const std::pair<Second, const char*> seconds[] = {
        {Second::ProgramWithCheck, "the program's open with the window's check"},
        {Second::ProgramWithoutCheck, "the program's open"},
        {Second::LibraryWithBusyWait, "the library with a busy wait"},
    };
    for (const Operation& op : operations) {
        for (const auto& [kind, kindName] : seconds) {
            int step = 1;
            for (;; ++step) {
                SCOPED_TRACE(std::string(op.name) + ", " + kindName + ", at step " + std::to_string(step));
                op.prepare();
                int toParent[2], toChild[2];
                ASSERT_EQ(::pipe(toParent), 0);
                ASSERT_EQ(::pipe(toChild), 0);
                const pid_t child = ::fork();
                if (child == 0) {
                    ::close(toParent[0]);
                    ::close(toChild[1]);
                    int steps = 0;
                    char b = 0;
                    db::SetFileStepHook([&](const char*) {
                        if (++steps != step) return;
                        if (::write(toParent[1], "S", 1) != 1 || ::read(toChild[0], &b, 1) != 1) ::_exit(3);
                    });
                    const QByteArray said = (QByteArray("D") + op.operation().toUtf8());
                    // Done; the parent looks at this process's descriptors before it ends.
                    if (::write(toParent[1], said.constData(), size_t(said.size())) < 0) ::_exit(4);
                    ::close(toParent[1]);
                    if (::read(toChild[0], &b, 1) < 0) ::_exit(5);
                    ::_exit(0);
                }
                ::close(toParent[1]);
                ::close(toChild[0]);
                char first = 0;
                ASSERT_EQ(::read(toParent[0], &first, 1), 1);
                const bool paused = first == 'S';
                SecondProgram second(kind, project);
                std::atomic<bool> operationDone{!paused};
                std::thread writer;
                bool opened = false;
                if (paused) {
                    // The library opens the file at the step, before the operation goes on (it then
                    // holds a descriptor of the file as it was); the program's open runs beside the
                    // rest of the operation.
                    if (kind == Second::LibraryWithBusyWait) opened = second.open();
                    writer = std::thread([&] {
                        if (kind != Second::LibraryWithBusyWait) {
                            opened = second.open();
                            second.writeRow();
                        }
                        while (opened && !operationDone) second.writeRow();
                    });
                    EXPECT_EQ(::write(toChild[1], "g", 1), 1);
                }
                QByteArray said = paused ? QByteArray() : QByteArray(1, first);
                char buffer[512];
                for (ssize_t got; (got = ::read(toParent[0], buffer, sizeof buffer)) > 0;) said.append(buffer, int(got));
                operationDone = true;
                if (writer.joinable()) writer.join();
                if (!paused) opened = second.open();
                if (opened) second.writeRow();  // and once after the operation ended
                // No process holds a log or an index deleted under it: neither this one, whose
                // connection is still open, nor the child before it ends.
                EXPECT_EQ(deletedJournalsHeldBy(::getpid()), QStringList());
                EXPECT_EQ(deletedJournalsHeldBy(child), QStringList());
                EXPECT_EQ(::write(toChild[1], "x", 1), 1);
                int status = 0;
                ::waitpid(child, &status, 0);
                for (int fd : {toParent[0], toChild[1]}) ::close(fd);
                second.close();
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
                ASSERT_TRUE(said.startsWith('D')) << said.toStdString();
                EXPECT_EQ(QString::fromUtf8(said.mid(1)), QString()) << "the operation failed";
                if (kind == Second::ProgramWithCheck) EXPECT_EQ(second.refusal_, QString()) << "the check refused the file";
                EXPECT_TRUE(opened) << second.refusal_.toStdString();
                // The file is whole, with the operation's content and every row the second program
                // was told it stored.
                const db::Connection after(project, db::Connection::Mode::ReadOnly);
                EXPECT_EQ(after.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
                const qint64 theirs = after.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels WHERE CadastralNo LIKE 'второй-%'")).toLongLong();
                QStringList missing;
                for (const QString& name : second.stored)
                    if (after.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels WHERE CadastralNo = ?1"), {name}).toInt() != 1)
                        missing << name;
                EXPECT_EQ(missing, QStringList()) << "rows the second program was told it stored";
                EXPECT_EQ(theirs, second.stored.size()) << "rows it was told it did not store";
                EXPECT_EQ(after.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels")).toLongLong() - theirs, op.plotsAfter);
                if (!paused) break;
            }
            EXPECT_GE(step, 2) << "the operation has steps";
        }
    }
}

namespace {

using test::workFilesIn;

}  // namespace

// The compaction's backup is the program's own file. Whatever someone left at its name is never
// written through: a symbolic link there goes (only the link) and the backup is made new; a file
// that is not an earlier backup (a hard link to another project, a text file, a folder, a backup
// whose journal is another file's second name) is refused with a reason naming it, and so is a
// backup another program holds open. The files the
// links lead to stay byte for byte, another project keeps its rows.
TEST(FileReplacement, TheBackupsNameIsNeverWrittenThrough) {
    Projects p;
    const QString project = p.dir.file(QStringLiteral("Проект.velm"));
    const QString backup = CompactBackupName(project);
    const QString text = p.dir.file(QStringLiteral("заметки.txt"));
    const QString other = p.dir.file(QStringLiteral("другой.velm"));
    const QString nowhere = p.dir.file(QStringLiteral("нет.velm"));
    const QByteArray notes = "Заметки пользователя\n";
    const auto symlinkTo = [&](const QString& to) { ASSERT_TRUE(QFile::link(to, backup)); };
    const auto hardLinkTo = [&](const QString& to, const QString& suffix = QString()) {
        ASSERT_EQ(::link(QFile::encodeName(to).constData(), QFile::encodeName(backup + suffix).constData()), 0);
    };
    enum class Outcome { Written, Refused, InUse };
    struct Case {
        const char* name;
        std::function<void()> plant;
        Outcome outcome;
    };
    std::unique_ptr<db::Connection> holder;
    const std::vector<Case> cases = {
        {"symbolic link to a user's text file", [&] { symlinkTo(text); }, Outcome::Written},
        {"symbolic link to another closed project", [&] { symlinkTo(other); }, Outcome::Written},
        {"hard link to another closed project", [&] { hardLinkTo(other); }, Outcome::Refused},
        {"dangling symbolic link", [&] { symlinkTo(nowhere); }, Outcome::Written},
        {"symbolic link to the project's own log", [&] { symlinkTo(project + QStringLiteral("-wal")); }, Outcome::Written},
        {"a file that is no database", [&] { writeBytes(backup, notes); }, Outcome::Refused},
        {"a database of another kind",
         [&] {
             sqlite3* other = nullptr;
             ASSERT_EQ(sqlite3_open(QFile::encodeName(backup).constData(), &other), SQLITE_OK);
             EXPECT_EQ(sqlite3_exec(other, "CREATE TABLE t(x); INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr), SQLITE_OK);
             sqlite3_close(other);
         },
         Outcome::Refused},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkdir(backup)); }, Outcome::Refused},
        // The engine reads and writes the journals beside an earlier backup with it.
        {"an earlier backup whose log is a hard link to another closed project",
         [&] {
             copyFresh(p.small, backup);
             hardLinkTo(other, QStringLiteral("-wal"));
         },
         Outcome::Refused},
        {"an earlier backup whose rollback journal is a hard link to another closed project",
         [&] {
             copyFresh(p.small, backup);
             hardLinkTo(other, QStringLiteral("-journal"));
         },
         Outcome::Refused},
        {"an earlier backup of this project", [&] { copyFresh(p.small, backup); }, Outcome::Written},
        {"an earlier backup held open by another connection",
         [&] {
             copyFresh(p.small, backup);
             holder = std::make_unique<db::Connection>(backup);
             holder->scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels"));
         },
         Outcome::InUse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        removeFiles(backup);
        QDir().rmdir(backup);
        removeFiles(nowhere);
        copyFresh(p.big, project);
        copyFresh(p.small, other);
        writeBytes(text, notes);
        c.plant();
        const QByteArray otherBefore = bytesOf(other);
        const QByteArray backupBefore = bytesOf(backup);
        QString error;
        bool compacted = false;
        {
            db::Connection open(project);
            open.exec(QStringLiteral("DELETE FROM Parcels WHERE ID > 100"));
            compacted = CompactDatabase(open, &error);
            EXPECT_EQ(open.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        }
        holder.reset();
        // The files links led to, untouched; nothing made where a dangling link pointed.
        EXPECT_EQ(bytesOf(text), notes);
        EXPECT_EQ(bytesOf(other), otherBefore);
        EXPECT_EQ(plotsOfWholeDatabase(other), 7);
        EXPECT_FALSE(QFileInfo::exists(nowhere));
        EXPECT_EQ(plotsOfWholeDatabase(project), 100);
        if (c.outcome == Outcome::Written) {
            EXPECT_TRUE(compacted) << error.toStdString();
            EXPECT_FALSE(isLink(backup));
            EXPECT_FALSE(sameFile(backup, other));
            EXPECT_EQ(plotsOfWholeDatabase(backup), 100) << "the backup holds the project as it was compacted";
            continue;
        }
        EXPECT_FALSE(compacted);
        EXPECT_TRUE(error.contains(QDir::toNativeSeparators(backup))) << "the reason names the backup: " << error.toStdString();
        if (c.outcome == Outcome::InUse) EXPECT_EQ(error, BackupInUseReason(backup));
        if (QFileInfo(backup).isFile()) EXPECT_EQ(bytesOf(backup), backupBefore) << "what stands at the name stays";
    }
}

// A project of another page size in write-ahead mode (the engine cannot change the page size of a
// database in that mode) gets the copy: save as over it, and the compaction's backup over an
// earlier one, either way round. Afterwards it holds the source's rows and opens as a project.
TEST(FileReplacement, AFileOfAnotherPageSizeGetsTheCopy) {
    Projects p;
    const QString source = p.dir.file(QStringLiteral("source.velm"));
    const QString target = p.dir.file(QStringLiteral("Проект.velm"));
    const QString backup = CompactBackupName(source);
    const struct {
        int source, target;
    } sizes[] = {{4096, 1024}, {1024, 4096}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.source) + " into " + std::to_string(size.target));
        for (const bool compaction : {false, true}) {
            SCOPED_TRACE(compaction ? "the compaction's backup" : "save as");
            const QString written = compaction ? backup : target;
            copyFresh(p.big, source);
            setPageSize(source, size.source);
            copyFresh(p.small, written);
            setPageSize(written, size.target);
            QString error;
            {
                db::Connection open(source);
                open.exec(QStringLiteral("DELETE FROM Parcels WHERE ID > 300"));
                EXPECT_TRUE(compaction ? CompactDatabase(open, &error) : SaveDatabaseCopy(open, target, &error))
                    << error.toStdString();
            }
            EXPECT_EQ(plotsOfWholeDatabase(written), 300);
            EXPECT_EQ(ProjectFileProblem(written), QString());
            const db::Connection after(written, db::Connection::Mode::ReadOnly);
            EXPECT_EQ(after.scalar(QStringLiteral("PRAGMA page_size")).toInt(), size.source);
        }
    }
}

// A save as onto a name that held no database, killed at any moment of the copy: the name is
// still free, or still holds the user's text whole, or holds the whole project; never a database
// without tables nor an emptied text. What the killed run left is the program's own and goes at
// the next open in that folder.
TEST(FileReplacement, AKilledSaveAsLeavesTheChosenNameAsItWasOrWhole) {
    Projects p;
    const QString source = p.dir.file(QStringLiteral("source.velm"));
    const QString target = p.dir.file(QStringLiteral("Новый.velm"));
    const QByteArray notes = "Текст пользователя, выбранный по ошибке\n";
    copyFresh(p.big, source);
    // Large enough for the copy to take several steps.
    db::Connection(source).exec(QStringLiteral("CREATE TABLE Filler(b BLOB); INSERT INTO Filler VALUES (randomblob(6000000))"));
    struct Case {
        const char* name;
        bool text;  // the name holds the user's text before
    } cases[] = {{"onto a new name", false}, {"onto a user's text file", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int stopAt = 1;
        int copySteps = 0;
        for (;; ++stopAt) {
            SCOPED_TRACE(stopAt);
            removeFiles(target);
            if (c.text) writeBytes(target, notes);
            const bool finished = finishesBeforeStep(stopAt, [&] {
                db::Connection open(source);
                QString error;
                return SaveDatabaseCopy(open, target, &error);
            });
            if (c.text && !finished && bytesOf(target) == notes) {
                ++copySteps;
            } else if (!c.text && !finished && !QFileInfo::exists(target)) {
                ++copySteps;
            } else {
                EXPECT_EQ(plotsOfWholeDatabase(target), 500) << "the name holds the whole project";
            }
            EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("-journal")));
            // The next open in the folder removes what the killed run left.
            db::RemoveDeadDatabaseWorkFiles(p.dir.dir.path());
            EXPECT_EQ(workFilesIn(p.dir.dir.path()), QStringList());
            if (finished) break;
        }
        EXPECT_GE(copySteps, 3) << "kills while the copy was made";
    }
}

// The open project's log and index are no targets of any writer that writes a database, whatever
// their size (an empty log looks like an empty database) and under any name that leads to them.
TEST(FileReplacement, TheOpenProjectsJournalsAreNoTargets) {
    Projects p;
    const QString project = p.dir.file(QStringLiteral("Проект.velm"));
    copyFresh(p.big, project);
    db::Connection open(project);
    open.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    open.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels"));
    open.scalar(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const QString wal = project + QStringLiteral("-wal");
    const QString shm = project + QStringLiteral("-shm");
    ASSERT_TRUE(QFileInfo::exists(wal));
    ASSERT_EQ(QFileInfo(wal).size(), 0);
    const QString toWal = p.dir.file(QStringLiteral("log.velm"));
    const QString toShm = p.dir.file(QStringLiteral("index.velm"));
    ASSERT_TRUE(QFile::link(wal, toWal));
    ASSERT_TRUE(QFile::link(shm, toShm));
    const std::pair<const char*, std::function<bool(const QString&, QString*)>> writers[] = {
        {"save as", [&](const QString& t, QString* e) { return SaveDatabaseCopy(open, t, e); }},
        {"new project", [&](const QString& t, QString* e) { return CopyDatabaseFile(p.empty, t, e); }},
    };
    for (const auto& [writer, write] : writers) {
        for (const QString& target : {wal, shm, toWal, toShm}) {
            SCOPED_TRACE(std::string(writer) + " to " + target.toStdString());
            QString error;
            EXPECT_FALSE(write(target, &error));
            EXPECT_FALSE(error.isEmpty());
            EXPECT_FALSE(db::HasSqliteHeader(bytesOf(wal).left(16)));
            EXPECT_FALSE(db::HasSqliteHeader(bytesOf(shm).left(16)));
            EXPECT_TRUE(isLink(toWal) && isLink(toShm));
        }
    }
    EXPECT_EQ(open.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(open.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels")).toInt(), 500);
}
