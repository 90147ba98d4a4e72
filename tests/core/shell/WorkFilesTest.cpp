// The work files and folders the program makes beside a name (a project's copy, an export's file,
// a workbook's folder) before the result takes that name: a name counts as written only once the
// disk confirms it; a run's work file is its own until it takes the name, whatever another run
// makes of its process id; and a folder whose renames always replace and that has no second
// names still gets a copy at a free name, or a true reason.
#include "FileContents.h"
#include "FolderContents.h"
#include "ShellProject.h"
#include "TempDir.h"
#include "core/CompactionFiles.h"
#include "core/shell/DatabaseFiles.h"
#include "excel/export/ExportLeftovers.h"
#include "excel/export/XlsxWorkbook.h"
#include "platform/FileCalls.h"
#include "platform/FileErrorText.h"
#include "platform/WorkFile.h"
#include "platform/WorkFolders.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseFileSwap.h"
#include "platform/db/DatabaseTarget.h"
#include "WorkNames.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velm;

namespace {

// Answers the named file calls with an error number for as long as it lives: every call of that
// name, or only those for paths that `only` accepts.
class FailingCalls {
public:
    FailingCalls(std::map<std::string, int> errors, std::function<bool(const QString&)> only = {}) {
        previous_ = SetFileCallFault([errors = std::move(errors), only = std::move(only)](const char* call, const QString& path) {
            const auto it = errors.find(call);
            return it == errors.end() || (only && !only(path)) ? 0 : it->second;
        });
    }
    ~FailingCalls() { SetFileCallFault(std::move(previous_)); }
    FailingCalls(const FailingCalls&) = delete;
    FailingCalls& operator=(const FailingCalls&) = delete;

private:
    FileCallFault previous_;
};

// Every name in the folder, hidden ones too.
QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Whether another open file description holds the lock of the file or folder at `path`.
bool lockedElsewhere(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

using test::contentsOf;
using test::workFilesIn;

// Makes at `path` a database work folder as a run makes one, holding its work file (a copy of
// `project`) with the log the engine keeps beside it; returns the work file.
QString makeDatabaseWorkFolder(const QString& path, const QString& project) {
    EXPECT_TRUE(QDir().mkdir(path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString work = QDir(path).filePath(QFileInfo(path).completeBaseName());
    EXPECT_TRUE(QFile::copy(project, work));
    writeBytes(work + QStringLiteral("-wal"), QByteArray());
    return work;
}

// A process id that runs nowhere here, as a run in another process namespace has.
constexpr qint64 kForeignPid = 999999999;

struct Projects {
    TestDir dir;
    QString templ = dir.file(QStringLiteral("template.velm"));  // no plots
    QString source = dir.file(QStringLiteral("source.velm"));   // 7 plots
    Projects() {
        CreateShellProject(templ);
        CreateShellProject(source);
        AddPlots(source, 7);
    }
};

// A writer of a name as a command of the program does it: true when it says the name is written.
struct Writer {
    const char* name;
    QString target;                        // the name written
    std::function<bool(QString*)> write;   // the command
    std::function<bool()> holdsNewContent; // whether the name holds what was written
};

std::vector<Writer> writersInto(const Projects& p, const QString& folder) {
    const QString project = QDir(folder).filePath(QStringLiteral("Проект.velm"));
    const auto plots = [](const QString& path, qint64 n) { return [path, n] { return plotsOfWholeDatabase(path) == n; }; };
    const QString saved = QDir(folder).filePath(QStringLiteral("Копия.velm"));
    const QString made = QDir(folder).filePath(QStringLiteral("Новый.velm"));
    const QString copied = QDir(folder).filePath(QStringLiteral("Шаблон.velm"));
    const QString notes = QDir(folder).filePath(QStringLiteral("Заметки.velm"));
    const QString text = QDir(folder).filePath(QStringLiteral("Отчёт.xml"));
    const QString book = QDir(folder).filePath(QStringLiteral("Реестр.xlsx"));
    return {
        {"save as to a new name", saved,
         [&p, saved](QString* e) { return SaveDatabaseCopy(db::Connection(p.source), saved, e); }, plots(saved, 7)},
        {"a new project", made,
         [&p, made](QString* e) { return CreateProjectFile(p.templ, made, {{QStringLiteral("KLADR"), QStringLiteral("68")}}, e); },
         plots(made, 0)},
        {"a first compaction", CompactBackupName(project),
         [&p, project](QString* e) {
             EXPECT_TRUE(QFile::copy(p.source, project));
             db::Connection open(project);
             return CompactDatabase(open, e);
         },
         plots(CompactBackupName(project), 7)},
        {"save as over a user's file that is no database", notes,
         [&p, notes](QString* e) {
             writeBytes(notes, "Заметки пользователя, выбранные по ошибке");
             return SaveDatabaseCopy(db::Connection(p.source), notes, e);
         },
         plots(notes, 7)},
        {"a copy into a database the copy makes", copied,
         [&p, copied](QString* e) { return db::CopyDatabaseInto(db::Connection(p.source).handle(), copied, e); },
         plots(copied, 7)},
        {"an export's file", text, [text](QString* e) {
             *e = WriteWholeFile(text, "<Отчёт/>");
             return e->isEmpty();
         },
         [text] { return bytesOf(text) == "<Отчёт/>"; }},
        {"a workbook", book,
         [book](QString* e) {
             excel::XlsxWorkbook workbook(book, {});
             workbook.addSheet(QStringLiteral("Лист1")).writeText(0, 0, QStringLiteral("Район"));
             const bool written = workbook.close();
             *e = workbook.error();
             return written;
         },
         [book] { return bytesOf(book).startsWith("PK"); }},
    };
}

}  // namespace

// The disk refuses to sync the folder once the new file has taken its name: the command says it
// failed, with the system's reason, and that the new content already stands under the name; that
// content stays there (it is all the name holds now), and no work file is left.
TEST(WorkFiles, ANameIsWrittenOnlyOnceTheDiskConfirmsIt) {
    Projects p;
    TestDir out;
    for (const Writer& w : writersInto(p, out.dir.path())) {
        SCOPED_TRACE(w.name);
        const QString folder = out.dir.path();
        const FailingCalls failing({{"folder sync", EIO}}, [&](const QString& path) { return path == folder; });
        QString error;
        EXPECT_FALSE(w.write(&error)) << "the command says the name is written";
        EXPECT_TRUE(error.contains(UnconfirmedNameReason(EIO))) << error.toStdString();
        EXPECT_TRUE(w.holdsNewContent()) << "the new content stays under the name";
        for (const QString& name : namesIn(folder))
            EXPECT_FALSE(name.startsWith(QLatin1String(".velm-"))) << "a work name left: " << name.toStdString();
    }
    // With the folder synced, each of them is written.
    TestDir again;
    for (const Writer& w : writersInto(p, again.dir.path())) {
        SCOPED_TRACE(w.name);
        QString error;
        EXPECT_TRUE(w.write(&error)) << error.toStdString();
        EXPECT_TRUE(w.holdsNewContent());
    }
}

// A work name whose process id runs nowhere here is what a killed run leaves, or the work file of
// a run in another process namespace (a container) or on another machine sharing the folder. The
// program's open, save as, new project and exports remove it only when they can take its lock:
// one a run holds stays whole, one nobody holds goes; one of a process running here always stays.
TEST(WorkFiles, AWorkNameIsRemovedOnlyWhenNoRunHoldsIt) {
    Projects p;
    TestDir out;
    const QString folder = out.dir.path();
    const QString pid = QString::number(kForeignPid);
    const QString ownPid = QString::number(QCoreApplication::applicationPid());
    struct Kind {
        const char* name;
        QString stem;                           // the name up to the process id
        QString rest;                           // after it
        std::function<void(const QString&)> make;
        std::function<QString(const QString&)> work;  // the file in it that holds the run's work
    };
    const auto itself = [](const QString& path) { return path; };
    const Kind kinds[] = {
        {"a database's work file", db::DatabaseWorkFilePrefix(), QStringLiteral("-AbCdEfGhIj"),
         [&](const QString& path) { ASSERT_TRUE(QFile::copy(p.source, path)); }, itself},
        {"an export's work file", WorkFilePrefix(), QStringLiteral("-AbCdEfGhIj"),
         [&](const QString& path) { writeBytes(path, "<Выгрузка"); }, itself},
        {"an export's work folder", QStringLiteral(".velm-export-"), QStringLiteral("-AbC123"),
         [&](const QString& path) {
             ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/ВЕЛМ (1 группа)")));
             writeBytes(path + QStringLiteral("/ВЕЛМ (1 группа)/FD_0001.xml"), "<FD");
         },
         [](const QString& path) { return path + QStringLiteral("/ВЕЛМ (1 группа)/FD_0001.xml"); }},
        {"a database's work folder", db::DatabaseWorkFilePrefix(), QStringLiteral("-AbCdEfGhIj.d"),
         [&](const QString& path) { makeDatabaseWorkFolder(path, p.source); },
         [](const QString& path) { return QDir(path).filePath(QFileInfo(path).completeBaseName()); }},
    };
    enum class State { HeldByAForeignRun, LeftByAKilledRun, OfARunHereNotLocking };
    const char* const stateNames[] = {"held by a run elsewhere", "left by a killed run", "of a run here that takes no lock"};
    const struct {
        const char* name;
        std::function<void()> run;
        std::vector<int> kinds;  // the kinds of work names it looks after
    } commands[] = {
        // What an open does in the project's folder before the project is opened.
        {"an open", [&] { db::RemoveDeadDatabaseWorkFiles(folder); }, {0, 3}},
        {"a save as", [&] {
             QString error;
             EXPECT_TRUE(SaveDatabaseCopy(db::Connection(p.source), QDir(folder).filePath(QStringLiteral("Копия.velm")), &error))
                 << error.toStdString();
         }, {0, 3}},
        {"a new project", [&] {
             QString error;
             EXPECT_TRUE(CreateProjectFile(p.templ, QDir(folder).filePath(QStringLiteral("Новый.velm")), {}, &error))
                 << error.toStdString();
         }, {0, 3}},
        // What every export does in its folder first.
        {"an export", [&] { excel::RemoveExportLeftovers(folder); }, {1, 2}},
    };
    for (const auto& command : commands) {
        for (const int k : command.kinds) {
            const Kind& kind = kinds[k];
            for (const State state : {State::HeldByAForeignRun, State::LeftByAKilledRun, State::OfARunHereNotLocking}) {
                SCOPED_TRACE(std::string(command.name) + ", " + kind.name + ", " + stateNames[int(state)]);
                for (const QString& name : namesIn(folder)) {
                    QFile::remove(QDir(folder).filePath(name));
                    QDir(QDir(folder).filePath(name)).removeRecursively();
                }
                const QString path = QDir(folder).filePath(
                    kind.stem + (state == State::OfARunHereNotLocking ? ownPid : pid) + kind.rest);
                kind.make(path);
                // The other run's lock, on an open file description of its own.
                int holder = -1;
                if (state == State::HeldByAForeignRun) {
                    holder = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
                    ASSERT_GE(holder, 0);
                    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
                }
                const QByteArray before = bytesOf(kind.work(path));
                command.run();
                if (holder >= 0) ::close(holder);
                if (state == State::LeftByAKilledRun) {
                    EXPECT_FALSE(QFileInfo::exists(path)) << "a killed run's leftover goes";
                } else {
                    EXPECT_EQ(bytesOf(kind.work(path)), before) << "the run's work stays whole";
                }
            }
        }
    }
}

// A folder named as the database work folder of a killed run goes with what a run puts there and
// nothing else: the work file with the log and index the engine keeps beside it, or nothing (the
// run was killed once its file had left). One holding anything else, or one that is another
// user's, or a link at its name, stays as it is; and so does every file a link leads to.
TEST(WorkFiles, ADeadDatabaseWorkFolderGoesOnlyWithTheProgramsOwnFiles) {
    Projects p;
    TestDir out;
    const QString folder = out.dir.path();
    const QString notes = p.dir.file(QStringLiteral("заметки.txt"));
    const QString usersFolder = p.dir.file(QStringLiteral("Папка"));
    const QByteArray text = "Заметки пользователя\n";
    const QString name = db::DatabaseWorkFilePrefix() + QString::number(kForeignPid) + QStringLiteral("-AbCdEfGhIj");
    const QString path = QDir(folder).filePath(name + QStringLiteral(".d"));
    const QString work = QDir(path).filePath(name);
    const auto workFolder = [&] { makeDatabaseWorkFolder(path, p.source); };
    const struct {
        const char* name;
        std::function<void()> make;
        bool goes;
    } cases[] = {
        {"the work file with its log and index",
         [&] {
             workFolder();
             writeBytes(work + QStringLiteral("-shm"), QByteArray(32768, '\0'));
         },
         true},
        {"nothing: the work file had left", [&] { ASSERT_TRUE(QDir().mkdir(path)); }, true},
        {"a file of another name besides",
         [&] {
             workFolder();
             writeBytes(QDir(path).filePath(QStringLiteral("заметки.txt")), text);
         },
         false},
        {"a symbolic link to the user's file as the work file's log",
         [&] {
             workFolder();
             QFile::remove(work + QStringLiteral("-wal"));
             ASSERT_TRUE(QFile::link(notes, work + QStringLiteral("-wal")));
         },
         false},
        {"a second name of the user's file as the work file",
         [&] {
             workFolder();
             QFile::remove(work);
             ASSERT_EQ(::link(QFile::encodeName(notes).constData(), QFile::encodeName(work).constData()), 0);
         },
         false},
        {"a folder as the work file's rollback journal",
         [&] {
             workFolder();
             ASSERT_TRUE(QDir().mkdir(work + QStringLiteral("-journal")));
         },
         false},
        {"a symbolic link at the folder's name, to a folder of the user's",
         [&] {
             ASSERT_TRUE(QDir().mkdir(usersFolder));
             ASSERT_TRUE(QFile::copy(p.source, QDir(usersFolder).filePath(name)));
             ASSERT_TRUE(QFile::link(usersFolder, path));
         },
         false},
        {"another user's",
         [&] {
             workFolder();
             if (::geteuid() == 0) ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 4242, gid_t(-1)), 0);
         },
         ::geteuid() != 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& left : namesIn(folder)) {
            QFile::remove(QDir(folder).filePath(left));
            QDir(QDir(folder).filePath(left)).removeRecursively();
        }
        QDir(usersFolder).removeRecursively();
        writeBytes(notes, text);
        c.make();
        const QMap<QString, QByteArray> before = contentsOf(folder);
        const QMap<QString, QByteArray> usersBefore = contentsOf(usersFolder);

        db::RemoveDeadDatabaseWorkFiles(folder);

        EXPECT_EQ(bytesOf(notes), text);
        EXPECT_EQ(contentsOf(usersFolder), usersBefore);
        if (c.goes)
            EXPECT_EQ(namesIn(folder), QStringList());
        else
            EXPECT_EQ(contentsOf(folder), before) << "the folder stays as it was";
    }
}

// A run holds the lock of each work file and folder of its own from its creation until it takes
// its name: at the steps between (the database's work file made, written and synced; an export's
// file written; a workbook's folder in use), another run cannot take it.
TEST(WorkFiles, ARunHoldsItsWorkFilesLockUntilTheyTakeTheirName) {
    Projects p;
    TestDir out;
    const QString folder = out.dir.path();
    QStringList seen;
    {
        const db::FileStepHook previous = db::SetFileStepHook([&](const char* step) {
            if (std::string(step) != "work file made" && std::string(step) != "work copy written") return;
            const QStringList work = workFilesIn(folder);
            EXPECT_EQ(work.size(), 1) << step;
            for (const QString& name : work)
                if (lockedElsewhere(QDir(folder).filePath(name))) seen << QString::fromLatin1(step);
        });
        QString error;
        EXPECT_TRUE(SaveDatabaseCopy(db::Connection(p.source), QDir(folder).filePath(QStringLiteral("Копия.velm")), &error))
            << error.toStdString();
        EXPECT_TRUE(CreateProjectFile(p.templ, QDir(folder).filePath(QStringLiteral("Новый.velm")), {}, &error))
            << error.toStdString();
        db::SetFileStepHook(previous);
    }
    EXPECT_EQ(seen.join(QLatin1String(", ")).toStdString(), "work file made, work copy written, work file made, work copy written")
        << "the database's work file is locked at each step";

    WorkFile file(QDir(folder).filePath(QStringLiteral("Отчёт.xml")));
    ASSERT_TRUE(file.create()) << file.error().toStdString();
    EXPECT_TRUE(lockedElsewhere(file.workPath())) << "an export's work file, made";
    ASSERT_EQ(file.write("<Отчёт/>"), qint64(qstrlen("<Отчёт/>")));
    EXPECT_TRUE(lockedElsewhere(file.workPath())) << "an export's work file, written";
    EXPECT_TRUE(file.commit()) << file.error().toStdString();

    const WorkFolder work(excel::ExportWorkFolderTemplate(folder));
    ASSERT_TRUE(work.isValid());
    EXPECT_TRUE(lockedElsewhere(work.path())) << "an export's work folder";
    EXPECT_EQ(RemoveDeadWorkFolders(folder, QStringLiteral(".velm-export-")), 0);
    EXPECT_TRUE(QFileInfo(work.path()).isDir());
}

// A folder where a rename always replaces what is at the name and a file has one name only (a
// FAT file system): a save as to a new name, a new project and a first compaction still put the
// whole copy at the name. A file that appears at the name meanwhile, or writes into the program's
// claim on it, stays as its writer left it, and the command says the name is taken.
TEST(WorkFiles, WithoutRenamesThatKeepANameOrSecondNamesACopyStillTakesAFreeName) {
    Projects p;
    const FailingCalls failing({{"rename to a free name", EINVAL}, {"second name", EPERM}});
    const QByteArray theirs = "файл другой программы";
    const struct {
        const char* name;
        const char* step;  // the step at which another program writes at the name; none for nullptr
    } cases[] = {{"a free name", nullptr},
                 {"a name taken before the claim", "work copy written"},
                 {"the claim written into", "free name claimed"}};
    for (const auto& c : cases) {
        TestDir out;
        std::vector<Writer> writers = writersInto(p, out.dir.path());
        writers.resize(3);  // save as, new project, first compaction: the writers that take a free name
        for (const Writer& w : writers) {
            SCOPED_TRACE(std::string(c.name) + ", " + w.name);
            const db::FileStepHook previous = db::SetFileStepHook([&](const char* step) {
                if (c.step && std::string(step) == c.step) {
                    QFile f(w.target);
                    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
                    f.write(theirs);
                }
            });
            QString error;
            const bool written = w.write(&error);
            db::SetFileStepHook(previous);
            if (!c.step) {
                EXPECT_TRUE(written) << error.toStdString();
                EXPECT_TRUE(w.holdsNewContent());
            } else {
                EXPECT_FALSE(written);
                EXPECT_TRUE(error.contains(SystemErrorReason(EEXIST))) << error.toStdString();
                EXPECT_EQ(bytesOf(w.target), theirs) << "what the other program wrote stays";
            }
            for (const QString& name : namesIn(out.dir.path()))
                EXPECT_FALSE(name.startsWith(QLatin1String(".velm-"))) << "a work name left: " << name.toStdString();
        }
    }
}

namespace {

// A file's permission bits, as the system sees the name without following a link; -1 when missing.
int modeOf(const QString& path) {
    struct stat s {};
    return ::lstat(QFile::encodeName(path).constData(), &s) == 0 ? int(s.st_mode & 07777) : -1;
}

// Sets the umask for as long as it lives.
class Umask {
public:
    explicit Umask(mode_t mask) : previous_(::umask(mask)) {}
    ~Umask() { ::umask(previous_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t previous_;
};

}  // namespace

// A private project (mode 0600) in a folder others may enter, under the usual umask (022): every
// copy of it the program makes, and the work file it writes first, is the user's alone from the
// moment it is made: a save as to a new name and over a user's file, the compaction's backup, new
// or earlier. A new project is no copy of the user's: whatever the template's mode, it is made as
// any new file of his is (0644 under this umask), its work file too.
TEST(WorkFiles, APrivateProjectsCopiesArePrivateFromTheirFirstByte) {
    const Umask umask(022);
    Projects p;
    ASSERT_EQ(::chmod(QFile::encodeName(p.source).constData(), 0600), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(p.templ).constData(), 0600), 0);
    TestDir out;
    const QString folder = out.dir.path();
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    std::vector<Writer> writers = writersInto(p, folder);
    writers.resize(4);  // save as to a new name, a new project, a first compaction, save as over a user's file
    const QString project = QDir(folder).filePath(QStringLiteral("Проект.velm"));
    writers.push_back({"a compaction into an earlier backup the user made readable by all", CompactBackupName(project),
                       [&p, project](QString* e) {
                           const QString backup = CompactBackupName(project);
                           EXPECT_TRUE(QFile::copy(p.templ, backup));
                           EXPECT_EQ(::chmod(QFile::encodeName(backup).constData(), 0666), 0);
                           EXPECT_TRUE(QFile::copy(p.source, project));
                           db::Connection open(project);
                           return CompactDatabase(open, e);
                       },
                       [project] { return plotsOfWholeDatabase(CompactBackupName(project)) == 7; }});
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        for (const QString& name : {project, CompactBackupName(project)}) QFile::remove(name);
        QList<int> made;
        const db::FileStepHook previous = db::SetFileStepHook([&](const char* step) {
            if (std::string(step) != "work file made") return;
            for (const QString& own : workFilesIn(folder))
                for (const QString& file : QDir(QDir(folder).filePath(own)).entryList(QDir::Files | QDir::Hidden))
                    made << modeOf(QDir(QDir(folder).filePath(own)).filePath(file));
        });
        QString error;
        const bool written = w.write(&error);
        db::SetFileStepHook(previous);
        ASSERT_TRUE(written) << error.toStdString();
        EXPECT_TRUE(w.holdsNewContent());
        if (QFileInfo::exists(project)) EXPECT_EQ(modeOf(project), 0600) << "the compacted project, copied private";
        // An earlier backup takes the copy in its own file: no work file there.
        if (&w != &writers.back()) EXPECT_EQ(made.size(), 1);
        const int expected = std::string(w.name) == "a new project" ? 0644 : 0600;
        for (const int mode : made) EXPECT_EQ(mode, expected) << "the work file as it is made";
        EXPECT_EQ(modeOf(w.target), expected);
    }
}
