// Two users of one office share a project in a folder of theirs. Whether a colleague may write the
// project is what the system says, its access list included: his journal, log, log index and
// compaction's backup beside the project are taken when he may (they change nothing he could
// not change himself) and refused, naming the file, him and what the user can do, when he may
// not. A file beside the project the user may not write is named as that file. Every copy the
// program makes of a project keeps the project's group (or, where the user may not give it,
// gives its group nothing), in a folder that gives new files another group; a new project is made
// as any new file of the user is.
#include "AnotherUser.h"
#include "AsAnotherUser.h"
#include "FileContents.h"
#include "ShellProject.h"
#include "SmallProject.h"
#include "TempDir.h"
#include "core/CompactionFiles.h"
#include "core/ProjectFileCheck.h"
#include "core/shell/DatabaseFiles.h"
#include "platform/db/CompanionFiles.h"
#include "platform/db/Connection.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace velm;
using velm::test::logOfChanged;
using velm::test::makeProject;

namespace {

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

struct stat statOf(const QString& path) {
    struct stat s {};
    ::lstat(encoded(path).constData(), &s);
    return s;
}

// The system's "nobody", the colleague, and a third user of the office.
constexpr uid_t kColleague = 65534;
constexpr gid_t kColleaguesGroup = 65534;
constexpr uid_t kThirdUser = 1;

// Why the access lists cannot be tried in `folder`; empty when they can.
QString noAccessLists(const QString& folder) {
    const QString probe = QDir(folder).filePath(QStringLiteral("probe"));
    writeBytes(probe, QByteArray());
    QProcess setfacl;
    setfacl.start(QStringLiteral("setfacl"), {QStringLiteral("-m"), QStringLiteral("u:%1:r").arg(kColleague), probe});
    const bool started = setfacl.waitForStarted(10000);
    const bool done = started && setfacl.waitForFinished(10000) && setfacl.exitCode() == 0;
    QFile::remove(probe);
    if (!started) return QStringLiteral("setfacl (package acl) is not installed");
    return done ? QString() : QStringLiteral("the test folder's file system takes no access lists");
}

bool setAccessList(const QString& path, const QString& entries) {
    return QProcess::execute(QStringLiteral("setfacl"), {QStringLiteral("-m"), entries, path}) == 0;
}

}  // namespace

// A table of projects shared by their mode or by an access list, and of the files the colleague
// put beside each: those of one whom the system lets write the project are taken, the others
// refused (the log by the look before an open and by the engine's own layer too), the refusal
// naming the file, the colleague and what the user can do.
TEST(SharedRights, ALogIndexJournalOrBackupIsTakenFromOneTheSystemLetsWriteTheProject) {
    if (::geteuid() != 0) GTEST_SKIP() << kNoOtherUser;
    TestDir dir;
    const QString folder = QFileInfo(dir.dir.path()).canonicalFilePath();
    if (const QString why = noAccessLists(folder); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    ASSERT_EQ(::chmod(encoded(folder).constData(), 01777), 0);
    const QString project = QDir(folder).filePath(QStringLiteral("p.velm"));
    const QString backup = CompactBackupName(project);
    const struct Project {
        const char* what;
        mode_t mode;
        gid_t group;
        QString entries;  // added to its access list
        bool colleagueMayWrite;
    } projects[] = {
        {"0640 of his group, no access list", 0640, kColleaguesGroup, {}, false},
        {"0660 of his group, no access list", 0660, kColleaguesGroup, {}, true},
        {"0640 of his group, shared with a third user (the mask lets the group write, its entry does not)", 0640,
         kColleaguesGroup, QStringLiteral("u:%1:rw").arg(kThirdUser), false},
        {"0660 of his group, him named read-only", 0660, kColleaguesGroup, QStringLiteral("u:%1:r").arg(kColleague),
         false},
        {"0640 of another group, him named read-write", 0640, 0, QStringLiteral("u:%1:rw").arg(kColleague), true},
        {"0660 of another group, him named read-write under a mask of read", 0660, 0,
         QStringLiteral("u:%1:rw,m::r").arg(kColleague), false},
        {"0600 of another group, his group named read-write", 0600, 0, QStringLiteral("g:%1:rw").arg(kColleaguesGroup),
         true},
    };
    enum class Kind { Log, Index, Journal, Backup };
    const struct File {
        const char* what;
        Kind kind;
        QString name;
    } files[] = {
        {"his log", Kind::Log, project + QStringLiteral("-wal")},
        {"his log's index", Kind::Index, project + QStringLiteral("-shm")},
        {"his rollback journal", Kind::Journal, project + QStringLiteral("-journal")},
        {"his compaction's backup", Kind::Backup, backup},
    };
    for (const Project& p : projects) {
        for (const File& f : files) {
            SCOPED_TRACE(std::string(p.what) + ": " + f.what);
            velm::test::removeFiles(project);
            QFile::remove(backup);
            makeProject(project, 40);
            ASSERT_EQ(::chown(encoded(project).constData(), uid_t(-1), p.group), 0);
            ASSERT_EQ(::chmod(encoded(project).constData(), p.mode), 0);
            if (!p.entries.isEmpty()) ASSERT_TRUE(setAccessList(project, p.entries));
            switch (f.kind) {
            case Kind::Log: writeBytes(f.name, logOfChanged(project, "DELETE FROM Parcels WHERE ID > 20")); break;
            case Kind::Index: writeBytes(f.name, QByteArray(32768, '\0')); break;
            case Kind::Journal: writeBytes(f.name, QByteArray()); break;
            case Kind::Backup: makeProject(f.name, 30); break;
            }
            ASSERT_EQ(::chmod(encoded(f.name).constData(), 0660), 0);
            ASSERT_TRUE(AnotherUser::give(f.name, kColleague, kColleaguesGroup));

            QString reason;
            bool taken = false;
            if (f.kind == Kind::Backup) {
                db::Connection open(project);
                taken = CompactDatabase(open, &reason);
            } else {
                reason = db::CompanionFileProblem(project);
                taken = reason.isEmpty();
            }
            EXPECT_EQ(taken, p.colleagueMayWrite) << reason.toStdString();
            if (taken && f.kind == Kind::Backup) EXPECT_EQ(plotsOfWholeDatabase(backup), 40) << "the backup is written";
            if (!taken) {
                EXPECT_NE(reason.indexOf(QDir::toNativeSeparators(f.name)), -1) << reason.toStdString();
                EXPECT_NE(reason.indexOf(QStringLiteral("(nobody)")), -1) << "his name: " << reason.toStdString();
                EXPECT_NE(reason.indexOf(QStringLiteral("попросите об этом пользователя nobody")), -1)
                    << "what the user can do: " << reason.toStdString();
                EXPECT_EQ(statOf(f.name).st_uid, kColleague) << "his file stays his";
            }
            if (f.kind == Kind::Log) {
                qint64 plots = -1;
                QString engine;
                EXPECT_EQ(velm::test::plotsThroughEngine(project, &plots, &engine), p.colleagueMayWrite)
                    << engine.toStdString();
                if (p.colleagueMayWrite) EXPECT_EQ(plots, 20) << "his log's frames are read";
            }
        }
    }
    velm::test::removeFiles(project);
}

// The owner of an open project lets the group write it (as a file manager does); the engine's
// files beside it were made before, for him alone. A colleague of the group who opens the project
// is told which file he may not write and what he can do, never that the project is read-only.
TEST(SharedRights, AFileBesideTheProjectTheUserMayNotWriteIsNamedAsThatFile) {
    if (::geteuid() != 0) GTEST_SKIP() << kNoOtherUser;
    TestDir dir;
    const QString folder = QFileInfo(dir.dir.path()).canonicalFilePath();
    testsupport::LetOthersThrough(folder);
    ASSERT_EQ(::chmod(encoded(folder).constData(), 01777), 0);
    const QString project = QDir(folder).filePath(QStringLiteral("p.velm"));
    const QString index = project + QStringLiteral("-shm");
    CreateShellProject(project);
    ASSERT_EQ(::chmod(encoded(project).constData(), 0644), 0);
    {
        db::Connection owners(project);
        owners.exec(QStringLiteral("INSERT INTO ProjectData2 (VarName, VarValue) VALUES ('note', 'x')"));
        ASSERT_TRUE(QFileInfo::exists(index));
        ASSERT_EQ(statOf(index).st_mode & 0777, 0644u);
        ASSERT_EQ(::chown(encoded(project).constData(), uid_t(-1), kColleaguesGroup), 0);
        ASSERT_EQ(::chmod(encoded(project).constData(), 0664), 0);
        ASSERT_EQ(::chmod(encoded(project + QStringLiteral("-wal")).constData(), 0664), 0);
        ASSERT_EQ(::chown(encoded(project + QStringLiteral("-wal")).constData(), uid_t(-1), kColleaguesGroup), 0);

        const testsupport::AsUserOutcome colleague =
            testsupport::RunAsUser(kColleague, kColleaguesGroup, [&](QString* reason) {
                *reason = ProjectFileProblem(project);
                return reason->isEmpty();
            });
        ASSERT_NE(colleague.reason, testsupport::kCannotBecomeUser);
        EXPECT_FALSE(colleague.done);
        EXPECT_NE(colleague.reason.indexOf(QDir::toNativeSeparators(index)), -1) << colleague.reason.toStdString();
        EXPECT_NE(colleague.reason.indexOf(QStringLiteral("root")), -1)
            << "who made it: " << colleague.reason.toStdString();
        EXPECT_EQ(colleague.reason.indexOf(QStringLiteral("только для чтения")), -1) << colleague.reason.toStdString();
    }
    // Once the owner has closed it, his files are gone and the colleague opens it.
    const testsupport::AsUserOutcome later = testsupport::RunAsUser(kColleague, kColleaguesGroup, [&](QString* reason) {
        *reason = ProjectFileProblem(project);
        return reason->isEmpty();
    });
    EXPECT_TRUE(later.done) << later.reason.toStdString();
}

namespace {

// Two groups the test user is neither of by birth; root gives files to any group.
constexpr gid_t kProjectsGroup = 61001;
constexpr gid_t kFoldersGroup = 61002;

// A folder that gives every new file in it its own group (set-group-id), of `group`.
QString groupFolder(const QString& parent, gid_t group, mode_t mode) {
    const QString folder = QDir(parent).filePath(QStringLiteral("общая"));
    if (!QDir().mkpath(folder)) return {};
    if (::chown(encoded(folder).constData(), uid_t(-1), group) != 0 || ::chmod(encoded(folder).constData(), mode) != 0)
        return {};
    return folder;
}

// A test folder of its own (`top`, its real path; the other users let through it where asked)
// holding a folder of the folders' group with `mode` (groupFolder), and there the project's name;
// the name is empty when the folder could not be made.
struct GroupFolderProject {
    GroupFolderProject(mode_t mode, const QString& name, bool othersThrough) {
        if (othersThrough) testsupport::LetOthersThrough(top);
        const QString folder = groupFolder(top, kFoldersGroup, mode);
        if (!folder.isEmpty()) project = QDir(folder).filePath(name);
    }
    TestDir dir;
    const QString top = QFileInfo(dir.dir.path()).canonicalFilePath();
    QString project;
};

}  // namespace

// A project of one group in a folder that gives its new files another group: every copy the
// program makes of it (save as, the compaction's backup, new or over an earlier one, the project
// restored from its backup) keeps the project's group and mode. A user who may not give that group
// gets copies with no rights for the folder's group.
TEST(SharedRights, EveryCopyOfAProjectKeepsItsGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to groups (chown): run as root, as in CI";
    const struct Copy {
        const char* what;
        bool earlierBackup;
        // Makes the copy of the project at `project`; returns the copy's name.
        std::function<QString(const QString& project, QString* error)> make;
    } copies[] = {
        {"save as", false,
         [](const QString& project, QString* error) {
             const QString copy = QFileInfo(project).dir().filePath(QStringLiteral("копия.velm"));
             db::Connection open(project);
             return SaveDatabaseCopy(open, copy, error) ? copy : QString();
         }},
        {"the compaction's backup", false,
         [](const QString& project, QString* error) {
             db::Connection open(project);
             return CompactDatabase(open, error) ? CompactBackupName(project) : QString();
         }},
        {"the compaction's backup over an earlier one of the folder's group", true,
         [](const QString& project, QString* error) {
             db::Connection open(project);
             return CompactDatabase(open, error) ? CompactBackupName(project) : QString();
         }},
        {"the project restored from its backup", false,
         [](const QString& project, QString* error) {
             {
                 db::Connection open(project);
                 if (!CompactDatabase(open, error)) return QString();
             }
             // The backup of the project's own group, whatever the compaction gave it (root may give it).
             const QString backup = CompactBackupName(project);
             if (::geteuid() == 0 && ::chown(encoded(backup).constData(), uid_t(-1), kProjectsGroup) != 0)
                 return QString();
             velm::test::removeFiles(project);
             *error = RestoreProjectFromBackup(project);
             return error->isEmpty() ? project : QString();
         }},
    };
    const mode_t before = ::umask(022);
    for (const bool root : {true, false}) {
        for (const Copy& c : copies) {
            SCOPED_TRACE(std::string(c.what) + (root ? ", by root" : ", by a user not of the project's group"));
            const GroupFolderProject in(02777, QStringLiteral("p.velm"), true);
            ASSERT_FALSE(in.project.isEmpty());
            const QString& project = in.project;
            makeProject(project, 50);
            const uid_t owner = root ? ::geteuid() : kColleague;
            ASSERT_EQ(::chown(encoded(project).constData(), owner, kProjectsGroup), 0);
            ASSERT_EQ(::chmod(encoded(project).constData(), 0640), 0);
            if (c.earlierBackup) {
                const QString earlier = CompactBackupName(project);
                makeProject(earlier, 5);
                ASSERT_EQ(::chown(encoded(earlier).constData(), owner, kFoldersGroup), 0);
                ASSERT_EQ(::chmod(encoded(earlier).constData(), 0660), 0);
            }
            QString made;
            const auto makeCopy = [&](QString* error) {
                made = c.make(project, error);
                return !made.isEmpty();
            };
            if (root) {
                QString error;
                ASSERT_TRUE(makeCopy(&error)) << error.toStdString();
                const struct stat s = statOf(made);
                EXPECT_EQ(s.st_gid, kProjectsGroup) << "the project's group";
                EXPECT_EQ(s.st_mode & 0777, 0640u) << "the project's mode";
            } else {
                // The child names the copy it made; the parent looks at it.
                const testsupport::AsUserOutcome outcome =
                    testsupport::RunAsUser(kColleague, kColleaguesGroup, [&](QString* error) {
                        if (!makeCopy(error)) return false;
                        *error = made;
                        return true;
                    });
                ASSERT_TRUE(outcome.done) << outcome.reason.toStdString();
                const struct stat s = statOf(outcome.reason);
                EXPECT_EQ(s.st_mode & 0070, 0u)
                    << "no rights for the folder's group; mode " << std::oct << (s.st_mode & 0777);
                EXPECT_EQ(s.st_mode & 0600, 0600u);
            }
        }
    }
    ::umask(before);
}

// In the office's group folder (set-group-id, 2775) under the umask 002, a new project is made as
// any new file of the user is: 0664, of the folder's group, and so are the engine's files beside it
// once it is open. The template's own mode (an installation's file, 0644) says nothing of it.
TEST(SharedRights, ANewProjectGetsTheModeOfAnyNewFileOfTheUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the folder to another group (chown): run as root, as in CI";
    const GroupFolderProject in(02775, QStringLiteral("Новый.velm"), false);
    ASSERT_FALSE(in.project.isEmpty());
    const QString& project = in.project;
    const QString templ = QDir(in.top).filePath(QStringLiteral("Dediroz.mdb"));
    CreateShellProject(templ);
    ASSERT_EQ(::chmod(encoded(templ).constData(), 0644), 0);

    const mode_t before = ::umask(002);
    QString error;
    const bool made =
        CreateProjectFile(templ, project, {{QStringLiteral("KLADR"), QStringLiteral("6800000000000")}}, &error);
    ASSERT_TRUE(made) << error.toStdString();
    EXPECT_EQ(statOf(project).st_mode & 0777, 0664u);
    EXPECT_EQ(statOf(project).st_gid, kFoldersGroup);
    {
        db::Connection open(project);
        open.exec(QStringLiteral("INSERT INTO ProjectData2 (VarName, VarValue) VALUES ('note', 'x')"));
        for (const char* suffix : {"-wal", "-shm"}) {
            const QString beside = project + QLatin1String(suffix);
            if (QFileInfo::exists(beside)) EXPECT_EQ(statOf(beside).st_mode & 0777, 0664u) << suffix;
        }
    }
    ::umask(before);
}

// The journal and the log the engine makes beside a project of one group, in a folder that gives
// its new files another group, keep the project's group like its copies: made for a user not of
// the project's group, they give the folder's group nothing of the changes they hold.
TEST(SharedRights, TheEnginesJournalAndLogBesideAProjectKeepItsGroup) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to groups and become another user: run as root, as in CI";
    const GroupFolderProject in(02777, QStringLiteral("p.velm"), true);
    ASSERT_FALSE(in.project.isEmpty());
    const QString& project = in.project;
    for (const char* mode : {"WAL", "DELETE"}) {
        SCOPED_TRACE(mode);
        makeProject(project, 10);
        ASSERT_EQ(::chown(encoded(project).constData(), kColleague, kProjectsGroup), 0);
        ASSERT_EQ(::chmod(encoded(project).constData(), 0640), 0);
        const QString beside = project + QLatin1String(std::strcmp(mode, "WAL") == 0 ? "-wal" : "-journal");
        const testsupport::AsUserOutcome outcome =
            testsupport::RunAsUser(kColleague, kColleaguesGroup, [&](QString* said) {
                sqlite3* db = nullptr;
                const QByteArray sql = QByteArray("PRAGMA journal_mode=") + mode +
                                       "; PRAGMA wal_autocheckpoint=0; BEGIN IMMEDIATE; "
                                       "INSERT INTO Parcels (Pad) VALUES (zeroblob(5000));";
                bool done =
                    sqlite3_open_v2(encoded(project).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                    sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
                struct stat s {};
                done = done && ::lstat(encoded(beside).constData(), &s) == 0;
                *said = done ? QString::number(s.st_mode & 0777, 8) : QString::fromUtf8(sqlite3_errmsg(db));
                sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
                sqlite3_close(db);
                return done;
            });
        ASSERT_TRUE(outcome.done) << outcome.reason.toStdString();
        EXPECT_EQ(outcome.reason.toUInt(nullptr, 8) & 0070, 0u) << "mode " << outcome.reason.toStdString();
        velm::test::removeFiles(project);
    }
}
