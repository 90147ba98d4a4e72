// What another program puts beside a database under the names the engine keeps there (its rollback
// journal, its log, the log's index) is never rolled back, written or followed: a second name of a
// file of the user's, a symbolic link to one, a fifo, a rollback journal naming a file of the
// user's as its super-journal (which the engine would delete after rolling the journal back).
// Every way the program takes up a database meets it: the window's check of a chosen project, the
// open, save as onto a project, the compaction (beside an earlier backup), a new project onto a
// project or onto a free name (beside the work file the new project is made in) and the removal
// of work files a killed run left. The user's file stays byte for byte, the database beside it
// keeps its rows, and where the program refuses, its reason names the file it found.
#include "AnotherUser.h"
#include "FileContents.h"
#include "TempDir.h"
#include "core/ProjectFileCheck.h"
#include "core/shell/DatabaseFiles.h"
#include "platform/db/CompanionFiles.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseFileSwap.h"
#include "platform/db/DatabaseTarget.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "SmallProject.h"

using namespace velm;
using velm::test::logOfChanged;
using velm::test::makeProject;
using velm::test::removeFiles;

namespace {

void put32(QByteArray& bytes, quint32 value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.append(char((value >> shift) & 0xff));
}

// A rollback journal, hot, of the database at `database` that rolls no page back and names
// `named` as its super-journal, as the engine writes one for a transaction over several
// databases (and as it reads it back before it rolls the journal back).
QByteArray journalNaming(const QString& named, const QString& database) {
    const QByteArray header = bytesOf(database).left(100);
    const quint32 stated = header.size() == 100 ? (quint8(header[16]) << 8 | quint8(header[17])) : 4096;
    const quint32 pageSize = stated == 1 ? 65536 : stated;
    const quint32 pages = quint32(QFileInfo(database).size() / pageSize);
    const QByteArray magic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
    QByteArray journal = magic;
    put32(journal, 0);         // no page in this part
    put32(journal, 0);         // the pages' checksum seed
    put32(journal, pages);     // the database's size before the transaction: as it is now
    put32(journal, 512);       // sector size
    put32(journal, pageSize);  // page size
    journal.append(QByteArray(512 - journal.size(), '\0'));
    const QByteArray name = QFile::encodeName(named);
    quint32 sum = 0;
    for (const char c : name) sum += quint32(int(c));
    put32(journal, 0x40000000 / pageSize + 1);
    journal.append(name);
    put32(journal, quint32(name.size()));
    put32(journal, sum);
    journal.append(magic);
    return journal;
}

enum class Put { SecondName, SymbolicLink, Fifo, JournalNamingTheFile };

struct Plant {
    const char* what;
    const char* suffix;
    Put put;
};

// Puts `plant` beside the database at `base`, leading to (or naming) the user's file `victim`.
void plantBeside(const QString& base, const Plant& plant, const QString& victim) {
    const QString name = base + QLatin1String(plant.suffix);
    const QByteArray at = QFile::encodeName(name), to = QFile::encodeName(victim);
    // What a reader left there (an empty log and its index) is the test's own.
    ::unlink(at.constData());
    switch (plant.put) {
    case Put::SecondName: ASSERT_EQ(::link(to.constData(), at.constData()), 0) << errno << " " << name.toStdString() << " " << QDir(QFileInfo(name).path()).entryList(QDir::AllEntries|QDir::Hidden|QDir::System).join(QLatin1Char(' ')).toStdString(); break;
    case Put::SymbolicLink: ASSERT_EQ(::symlink(to.constData(), at.constData()), 0); break;
    case Put::Fifo: ASSERT_EQ(::mkfifo(at.constData(), 0600), 0); break;
    case Put::JournalNamingTheFile: writeBytes(name, journalNaming(victim, base)); break;
    }
}

struct Outcome {
    bool finished = false;  // within the deadline (a fifo opened to read would hold it for good)
    bool done = false;
    QString reason;
};

// Runs `operation` in a child process, killed when it has not finished within a deadline.
Outcome runApart(const std::function<bool(QString*)>& operation) {
    int channel[2];
    if (::pipe(channel) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        QString reason;
        const bool done = operation(&reason);
        const QByteArray said = QByteArray(done ? "1" : "0") + reason.toUtf8();
        (void)!::write(channel[1], said.constData(), size_t(said.size()));
        ::_exit(0);
    }
    ::close(channel[1]);
    Outcome outcome;
    int status = 0;
    for (int waited = 0; waited < 2000 && !outcome.finished; ++waited) {
        outcome.finished = ::waitpid(child, &status, WNOHANG) == child;
        if (!outcome.finished) ::usleep(10000);
    }
    if (!outcome.finished) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    QByteArray said;
    char part[4096];
    for (ssize_t got; (got = ::read(channel[0], part, sizeof part)) > 0;) said.append(part, int(got));
    ::close(channel[0]);
    outcome.done = said.startsWith('1');
    outcome.reason = QString::fromUtf8(said.mid(1));
    return outcome;
}

// The folder of one case: the project, the user's file and a second project (the source of a
// save as, the template of a new project).
struct Folder {
    TestDir dir;
    QString project = dir.file(QStringLiteral("Проект.velm"));
    QString victim = dir.file(QStringLiteral("заметки.txt"));
    QString other = dir.file(QStringLiteral("другой.velm"));
    QByteArray notes = QByteArray("Заметки пользователя, строка за строкой.\n").repeated(600);
    Folder() {
        makeProject(project, 40);
        makeProject(other, 7);
        writeBytes(victim, notes);
    }
};

// A work file of a run killed halfway, whose process is gone.
QString deadWorkFile(const Folder& f) {
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const QString work = f.dir.file(db::DatabaseWorkFilePrefix() + QString::number(gone) + QStringLiteral("-AbCdEfGh12"));
    EXPECT_TRUE(QFile::copy(f.project, work));
    return work;
}

// What a program watching `folder` sees of the work a run of this process has just made there: the
// names of the program's own in it.
QStringList newWorkNames(const QString& folder) {
    QStringList made;
    for (const QString& name : QDir(folder).entryList({db::DatabaseWorkFilePrefix() + QLatin1Char('*')},
                                                      QDir::AllEntries | QDir::Hidden | QDir::System))
        made << QDir(folder).filePath(name);
    return made;
}

// Whether nobody but this user can put a name in the folder at `path`.
bool privateFolder(const QString& path) {
    struct stat s {};
    return ::lstat(QFile::encodeName(path).constData(), &s) == 0 && S_ISDIR(s.st_mode) && s.st_uid == ::geteuid() &&
           (s.st_mode & 077) == 0;
}

// One way the program takes up a database.
struct Way {
    const char* what;
    // Prepares the folder and returns the database beside which the plant goes.
    std::function<QString(Folder&)> beside;
    std::function<bool(Folder&, QString*)> run;
    enum Then { Refuses, LeavesThePlant, MakesTheProject } then;
};

const QList<std::pair<QString, QString>> kVars = {{QStringLiteral("Region"), QStringLiteral("61")}};
const char* const kNewName = "Новый.velm";
// The setting a finishing step of the test's own writes into the new database.
const char* const kSetRegion = "INSERT INTO ProjectData2 (VarName, VarValue) VALUES ('Region', '61')";

}  // namespace

TEST(CompanionFiles, NothingBesideADatabaseIsRolledBackWrittenOrFollowed) {
    const Plant plants[] = {
        {"second name of the user's file as the rollback journal", "-journal", Put::SecondName},
        {"symbolic link as the rollback journal", "-journal", Put::SymbolicLink},
        {"fifo as the rollback journal", "-journal", Put::Fifo},
        {"rollback journal naming the user's file as its super-journal", "-journal", Put::JournalNamingTheFile},
        {"second name of the user's file as the log", "-wal", Put::SecondName},
        {"symbolic link as the log", "-wal", Put::SymbolicLink},
        {"fifo as the log", "-wal", Put::Fifo},
        {"second name of the user's file as the log's index", "-shm", Put::SecondName},
        {"symbolic link as the log's index", "-shm", Put::SymbolicLink},
        {"fifo as the log's index", "-shm", Put::Fifo},
    };
    // The plant the new project's run meets beside its work file, put there as soon as it is made.
    const Plant* atWorkFile = nullptr;
    const QString* workVictim = nullptr;
    const Way ways[] = {
        {"the window's check", [](Folder& f) { return f.project; },
         [](Folder& f, QString* reason) {
             *reason = ProjectFileProblem(f.project);
             return reason->isEmpty();
         },
         Way::Refuses},
        {"the open, and a write on the open project",
         [](Folder& f) { return f.project; },
         [](Folder& f, QString* reason) {
             try {
                 db::Connection c(f.project);
                 c.exec(QStringLiteral("INSERT INTO Parcels (Pad) VALUES (zeroblob(300))"));
                 return true;
             } catch (const std::exception& e) {
                 *reason = QString::fromUtf8(e.what());
                 return false;
             }
         },
         Way::Refuses},
        {"save as onto the project", [](Folder& f) { return f.project; },
         [](Folder& f, QString* reason) {
             db::Connection source(f.other);
             return SaveDatabaseCopy(source, f.project, reason);
         },
         Way::Refuses},
        {"the compaction, beside its earlier backup",
         [](Folder& f) {
             const QString backup = CompactBackupName(f.project);
             makeProject(backup, 40);
             return backup;
         },
         [](Folder& f, QString* reason) {
             db::Connection c(f.project);
             return CompactDatabase(c, reason);
         },
         Way::Refuses},
        {"a new project onto the project", [](Folder& f) { return f.project; },
         [](Folder& f, QString* reason) { return CreateProjectFile(f.other, f.project, kVars, reason); }, Way::Refuses},
        // A program watching the folder puts the plant beside every name of the run's work it sees
        // there; where the engine opens the work file's log by name, nobody else can put anything.
        {"a new project onto a free name, beside its work", [](Folder&) { return QString(); },
         [&atWorkFile, &workVictim](Folder& f, QString* reason) {
             const QString folder = f.dir.file(QString());
             // Told as the run's failure: this runs in the child, whose own expectations go unseen.
             QString seen;
             db::SetFileStepHook([&](const char* step) {
                 if (std::strcmp(step, "work file made") != 0) return;
                 const QStringList work = newWorkNames(folder);
                 if (work.isEmpty()) seen = QStringLiteral("no work name in the folder");
                 for (const QString& name : work) {
                     plantBeside(name, *atWorkFile, *workVictim);
                     if (QFileInfo(name).isDir() && !privateFolder(name))
                         seen = name + QStringLiteral(" is open to others");
                 }
             });
             const bool made = CreateProjectFile(f.other, f.dir.file(QString::fromUtf8(kNewName)), kVars, reason);
             if (!seen.isEmpty()) *reason = seen;
             return made && seen.isEmpty();
         },
         Way::MakesTheProject},
        // The same once the copy is in the work file and its first page says write-ahead mode,
        // right before the engine first reads it (and opens its log by name).
        {"a database written at a free name, planted before its first read", [](Folder&) { return QString(); },
         [&atWorkFile, &workVictim](Folder& f, QString* reason) {
             const QString folder = f.dir.file(QString());
             const db::NewDatabaseStep plantThenWrite = [&](sqlite3* work, QString* why) {
                 for (const QString& name : newWorkNames(folder)) plantBeside(name, *atWorkFile, *workVictim);
                 const int rc = sqlite3_exec(work, kSetRegion, nullptr, nullptr, nullptr);
                 if (rc != SQLITE_OK) *why = QString::fromUtf8(sqlite3_errmsg(work));
                 return rc == SQLITE_OK;
             };
             return db::WriteDatabaseFileAt(f.other, f.dir.file(QString::fromUtf8(kNewName)), plantThenWrite, reason);
         },
         Way::MakesTheProject},
        {"the removal of a killed run's work files", [](Folder& f) { return deadWorkFile(f); },
         [](Folder& f, QString*) {
             db::RemoveDeadDatabaseWorkFiles(f.dir.file(QString()));
             return true;
         },
         Way::LeavesThePlant},
    };
    for (const Way& way : ways) {
        for (const Plant& plant : plants) {
            SCOPED_TRACE(std::string(way.what) + ": " + plant.what);
            Folder f;
            const QString base = way.beside(f);
            const qint64 rows = base.isEmpty() ? -1 : plotsOfWholeDatabase(base);
            if (!base.isEmpty()) plantBeside(base, plant, f.victim);
            atWorkFile = &plant;
            workVictim = &f.victim;
            const QByteArray baseBefore = base.isEmpty() ? QByteArray() : bytesOf(base);

            const Outcome outcome = runApart([&](QString* reason) { return way.run(f, reason); });

            EXPECT_TRUE(outcome.finished) << "the program waited on the fifo";
            EXPECT_EQ(bytesOf(f.victim), f.notes) << "the user's file was changed or removed";
            if (way.then == Way::Refuses) {
                EXPECT_FALSE(outcome.done);
                const QString planted = QDir::toNativeSeparators(base + QLatin1String(plant.suffix));
                EXPECT_TRUE(outcome.reason.contains(planted))
                    << "the reason names the file found there: " << outcome.reason.toStdString();
                EXPECT_EQ(bytesOf(base), baseBefore) << "the database stays as it was";
            }
            if (!base.isEmpty()) {
                // Only the planted name goes: whatever it led to stays.
                QFile::remove(base + QLatin1String(plant.suffix));
                if (QFileInfo(base).isFile()) EXPECT_EQ(plotsOfWholeDatabase(base), rows) << "the database keeps its rows";
            }
            if (way.then == Way::MakesTheProject) {
                EXPECT_TRUE(outcome.done) << outcome.reason.toStdString();
                const QString made = f.dir.file(QString::fromUtf8(kNewName));
                EXPECT_EQ(plotsOfWholeDatabase(made), 7) << "the new project is whole";
                if (outcome.done) {
                    const db::Connection c(made, db::Connection::Mode::ReadOnly);
                    const QString region = QStringLiteral("SELECT VarValue FROM ProjectData2 WHERE VarName = 'Region'");
                    EXPECT_EQ(c.scalar(region).toString(), QStringLiteral("61"));
                }
                // Nothing of the run's work is left: only what was planted beside it.
                for (const QString& name : newWorkNames(f.dir.file(QString())))
                    EXPECT_TRUE(name.endsWith(QLatin1String(plant.suffix))) << name.toStdString();
            }
            EXPECT_EQ(plotsOfWholeDatabase(f.project), 40) << "the project keeps its rows";
            EXPECT_EQ(plotsOfWholeDatabase(f.other), 7);
        }
    }
}

// Another program may rename the run's own folder and put a folder of its own at that name, with
// a file at the work file's name or at its log's, where the engine opens them by name: the run
// then writes nothing of the new database there and refuses, the chosen name still free. Done at
// two moments: before the engine opens the work file, and before it first reads the copy (and so
// opens its log).
TEST(CompanionFiles, ARunsFolderSwappedByAnotherProgramIsRefused) {
    enum class When { BeforeTheOpen, BeforeTheFirstRead };
    for (const When when : {When::BeforeTheOpen, When::BeforeTheFirstRead}) {
        SCOPED_TRACE(when == When::BeforeTheOpen ? "before the engine opens the work file" : "before its first read");
        Folder f;
        const QString folder = f.dir.file(QString());
        const QString target = f.dir.file(QString::fromUtf8(kNewName));
        // Puts a folder of another program's at the name of the run's own; false when it could not.
        const auto swap = [&] {
            const QStringList work = newWorkNames(folder);
            if (work.size() != 1) return false;
            const QString ours = work.front();
            if (!QDir().rename(ours, ours + QStringLiteral(".moved")) || !QDir().mkdir(ours)) return false;
            const QString workName = QDir(ours).filePath(QFileInfo(ours).completeBaseName());
            // Their own files, each a regular file of one name: another project, an empty log.
            writeBytes(workName + QStringLiteral("-wal"), QByteArray());
            return QFile::copy(f.project, workName);
        };
        const Outcome outcome = runApart([&](QString* reason) {
            bool swapped = false;
            db::SetFileStepHook([&](const char* step) {
                if (when == When::BeforeTheOpen && std::strcmp(step, "work file made") == 0) swapped = swap();
            });
            const db::NewDatabaseStep swapThenWrite = [&](sqlite3* work, QString* why) {
                if (when == When::BeforeTheFirstRead) swapped = swap();
                const int rc = sqlite3_exec(work, kSetRegion, nullptr, nullptr, nullptr);
                if (rc != SQLITE_OK) *why = QString::fromUtf8(sqlite3_errmsg(work));
                return rc == SQLITE_OK;
            };
            const bool written = db::WriteDatabaseFileAt(f.other, target, swapThenWrite, reason);
            if (!swapped) *reason = QStringLiteral("the folder was not swapped");
            return written;
        });
        ASSERT_TRUE(outcome.finished);
        EXPECT_FALSE(outcome.done);
        EXPECT_EQ(outcome.reason, db::ChangedMeanwhileReason());
        EXPECT_FALSE(QFileInfo::exists(target)) << "the chosen name stays free";
        EXPECT_EQ(plotsOfWholeDatabase(f.project), 40);
        EXPECT_EQ(plotsOfWholeDatabase(f.other), 7);
    }
}

namespace {

uid_t ownerOf(const QString& path) {
    struct stat s {};
    return ::lstat(QFile::encodeName(path).constData(), &s) == 0 ? s.st_uid : uid_t(-1);
}

}  // namespace

// The engine plays every valid frame of a log it finds beside a database into it, whoever made the
// log. A log, or a log's index, another user made is so taken only from one who may write the
// database anyway: its owner, or one whom its mode lets write it (two users whom the project's
// group lets write it work on it one after the other). Anything else another user made there is
// refused by the look before the open and by the engine's own file layer, naming the file and its
// maker; it stays where it is, and the project stays byte for byte.
TEST(CompanionFiles, AnotherUsersLogIsTakenOnlyFromOneWhoMayWriteTheProject) {
    const std::optional<AnotherUser> other = anotherUserToGiveFilesTo();
    enum class Maker { None, ThisUser, Other };
    enum class Project { ThisUsersAlone, GroupWritable, Others };
    const struct Case {
        const char* what;
        mode_t folder;
        Project project;
        Maker log, index;
        bool taken;
    } cases[] = {
        {"another user's log beside a project of this user's alone, in a sticky folder open to all", 01777,
         Project::ThisUsersAlone, Maker::Other, Maker::None, false},
        {"another user's log beside a project of this user's alone, in a folder open to all", 0777,
         Project::ThisUsersAlone, Maker::Other, Maker::Other, false},
        {"another user's log index beside the user's own log", 01777, Project::ThisUsersAlone, Maker::ThisUser,
         Maker::Other, false},
        {"the log and index of a user whom the project's group lets write it", 01777, Project::GroupWritable,
         Maker::Other, Maker::Other, true},
        {"the log of the project's owner", 01777, Project::Others, Maker::Other, Maker::None, true},
        {"the user's own log", 0700, Project::ThisUsersAlone, Maker::ThisUser, Maker::None, true},
    };
    const struct Reading {
        const char* what;
        bool namesTheFile;
        // False, with the reason, when refused; `plots` is what it read of the project, if it read.
        std::function<bool(const QString&, QString*, qint64*)> run;
    } readings[] = {
        {"the look before an open", true,
         [](const QString& project, QString* reason, qint64*) {
             *reason = db::CompanionFileProblem(project);
             return reason->isEmpty();
         }},
        {"the open, and a write", true,
         [](const QString& project, QString* reason, qint64* plots) {
             try {
                 db::Connection c(project);
                 *plots = c.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels")).toLongLong();
                 c.exec(QStringLiteral("INSERT INTO Parcels (Pad) VALUES (zeroblob(300))"));
                 return true;
             } catch (const std::exception& e) {
                 *reason = QString::fromUtf8(e.what());
                 return false;
             }
         }},
        // What a file put there after the look meets: the layer under the engine on its own.
        {"the engine's own file layer, with no look before", false,
         [](const QString& project, QString* reason, qint64* plots) {
             return velm::test::plotsThroughEngine(project, plots, reason);
         }},
    };
    QStringList skipped;
    for (const Case& c : cases) {
        const bool needsOther = c.log == Maker::Other || c.index == Maker::Other || c.project != Project::ThisUsersAlone;
        if (needsOther && !other) {
            skipped << QString::fromUtf8(c.what);
            continue;
        }
        for (const Reading& reading : readings) {
            SCOPED_TRACE(std::string(c.what) + ": " + reading.what);
            TestDir dir;
            const QString project = dir.file(QStringLiteral("p.velm"));
            const QString log = project + QStringLiteral("-wal"), index = project + QStringLiteral("-shm");
            makeProject(project, 40);
            ASSERT_EQ(::chmod(QFile::encodeName(dir.file(QString())).constData(), c.folder), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(project).constData(), c.project == Project::GroupWritable ? 0660 : 0600), 0);
            if (c.project == Project::GroupWritable) ASSERT_TRUE(AnotherUser::give(project, ::geteuid(), other->group));
            if (c.project == Project::Others) ASSERT_TRUE(other->give(project));
            const QByteArray frames = logOfChanged(project, "DELETE FROM Parcels WHERE ID > 20");
            ASSERT_FALSE(frames.isEmpty());
            writeBytes(log, frames);
            if (c.log == Maker::Other) ASSERT_TRUE(other->give(log));
            if (c.index != Maker::None) writeBytes(index, QByteArray(32768, '\0'));
            if (c.index == Maker::Other) ASSERT_TRUE(other->give(index));
            const QByteArray before = bytesOf(project);

            QString reason;
            qint64 plots = -1;
            const bool done = reading.run(project, &reason, &plots);

            if (c.taken) {
                EXPECT_TRUE(done) << reason.toStdString();
                if (plots >= 0) EXPECT_EQ(plots, 20) << "the log's frames are read";
                continue;
            }
            EXPECT_FALSE(done);
            EXPECT_EQ(plots, -1) << "nothing of the project is read through the file";
            if (reading.namesTheFile) {
                const QString refused = QDir::toNativeSeparators(c.log == Maker::Other ? log : index);
                EXPECT_TRUE(reason.contains(refused) && reason.contains(QStringLiteral("другим пользователем")) &&
                            reason.contains(other->name))
                    << "the reason names the file and its maker: " << reason.toStdString();
            }
            EXPECT_EQ(bytesOf(project), before) << "the project stays as it was";
            EXPECT_EQ(bytesOf(log), frames) << "the log stays where it is";
            EXPECT_EQ(ownerOf(log), c.log == Maker::Other ? other->uid : ::geteuid()) << "and stays its maker's";
            if (c.index == Maker::Other) EXPECT_EQ(ownerOf(index), other->uid) << "the index stays its maker's";
            // The user may remove the file; then the project is whole as before.
            QFile::remove(log);
            QFile::remove(index);
            EXPECT_EQ(plotsOfWholeDatabase(project), 40);
        }
    }
    if (!skipped.isEmpty()) GTEST_SKIP() << kNoOtherUser << "; left out: " << skipped.join(QStringLiteral("; ")).toStdString();
}
