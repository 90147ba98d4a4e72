// What the user is told when a file operation fails because of something another program or the
// disk did: what happened, in the user's words, naming the file. A backup renamed away is no
// second name of another file; a link where the engine's journal belongs is neither a number nor
// a read-only file; a sector the disk cannot read is no damage of the project; a sync the disk
// refuses is no read-only file; a name taken meanwhile is named; nothing in the engine's English.
#include "FaultyDiskVfs.h"
#include "FileSizeLimit.h"
#include "ProjectFixture.h"
#include "ShellProject.h"
#include "TempDir.h"
#include "core/CompactionFiles.h"
#include "core/ProjectFileCheck.h"
#include "core/shell/DatabaseFiles.h"
#include "platform/FileErrorText.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseFileSwap.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>

using namespace velm;

namespace {

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

QString shownName(const QString& path) { return QDir::toNativeSeparators(path); }

// The plots of the whole database at `path`, read with its log; -1 when it cannot be read whole.
qint64 plotsOf(const QString& path) {
    try {
        const db::Connection c(path, db::Connection::Mode::ReadOnly);
        if (c.scalar(QStringLiteral("PRAGMA integrity_check")).toString() != QLatin1String("ok")) return -1;
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels")).toLongLong();
    } catch (const std::exception&) {
        return -1;
    }
}

// Gives the closed database at `path` the page size `bytes` and puts it in write-ahead mode, as
// the program leaves its projects.
void setPageSize(const QString& path, int bytes) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(encoded(path).constData(), &db), SQLITE_OK);
    const std::string sql =
        "PRAGMA journal_mode=DELETE; PRAGMA page_size=" + std::to_string(bytes) + "; VACUUM; PRAGMA journal_mode=WAL;";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Runs `run` with `onStep` called at each file step of the operation.
QString withSteps(const std::function<void(const char*)>& onStep, const std::function<QString()>& run) {
    const db::FileStepHook previous = db::SetFileStepHook(onStep);
    const QString said = run();
    db::SetFileStepHook(previous);
    return said;
}

// The folder of the test's files, with no link on its way.
struct Files {
    TestDir dir;
    QString folder = QFileInfo(dir.dir.path()).canonicalFilePath();
    QString file(const QString& name) const { return QDir(folder).filePath(name); }
    QString project = file(QStringLiteral("Проект.velm"));
    QString backup = CompactBackupName(project);
    QString target = file(QStringLiteral("Копия.velm"));
    QString notes = file(QStringLiteral("заметки.txt"));
    Files() {
        CreateShellProject(project);
        AddPlots(project, 300);
        writeBytes(notes, "Заметки пользователя\n");
    }
    // An earlier backup of the project, as a compaction leaves it.
    void makeBackup() const {
        db::Connection open(project);
        QString error;
        ASSERT_TRUE(CompactDatabase(open, &error)) << error.toStdString();
    }
    QString compact() const {
        db::Connection open(project);
        QString error;
        return CompactDatabase(open, &error) ? QString() : error;
    }
    void linkAt(const QString& name) const {
        ASSERT_EQ(::symlink(encoded(notes).constData(), encoded(name).constData()), 0);
    }
};

// The first message box an open of `prepare`'s project showed.
QString openMessage(const std::function<void(ProjectFixture&)>& prepare, int faults = 0) {
    ProjectFixture f;
    prepare(f);
    {
        FaultyDisk disk(faults);
        disk.only(f.path());
        if (f.open()) return QStringLiteral("<opened>");
    }
    return f.shown.empty() ? QStringLiteral("<nothing shown>") : f.shown.front();
}

const QString kDiskError = SystemErrorReason(EIO);

// The disk refuses the target's syncs from the moment the target is claimed until it is out of
// write-ahead mode: the change of mode, committed at the end of its statement, is what fails.
std::function<void(const char*)> syncsRefusedWhileLeavingLogMode(FaultyDisk& disk) {
    return [&disk](const char* step) {
        if (std::strcmp(step, "target claimed") == 0) disk.set(FaultyDisk::FailingSync);
        if (std::strcmp(step, "target out of write-ahead mode") == 0) disk.set(0);
    };
}

}  // namespace

TEST(FailureWords, EachSaysWhatHappenedInTheUsersWordsNamingTheFile) {
    Files files;
    struct Case {
        const char* situation;
        std::function<QString()> said;
        QStringList words;     // all of them in what is said
        QStringList notWords;  // none of them
    } cases[] = {
        {"the earlier backup renamed away by another program during a compaction",
         [&] {
             files.makeBackup();
             return withSteps(
                 [&](const char* step) {
                     if (std::strcmp(step, "earlier backup read") == 0)
                         ASSERT_TRUE(QFile::rename(files.backup, files.file(QStringLiteral("moved.~mdb"))));
                 },
                 [&] { return files.compact(); });
         },
         {db::ChangedMeanwhileReason(), shownName(files.backup)},
         {QStringLiteral("другие имена"), QStringLiteral("удалите")}},
        {"a symbolic link at the earlier backup's log",
         [&] {
             files.makeBackup();
             files.linkAt(files.backup + QStringLiteral("-wal"));
             return files.compact();
         },
         {QStringLiteral("ссылк")},  // the layer under the engine refuses it first, naming the journal
         {QStringLiteral("системная ошибка"), QStringLiteral("только для чтения")}},
        {"a symbolic link at the earlier backup's rollback journal",
         [&] {
             files.makeBackup();
             files.linkAt(files.backup + QStringLiteral("-journal"));
             return files.compact();
         },
         {QStringLiteral("ссылк")},  // the layer under the engine refuses it first, naming the journal
         {QStringLiteral("системная ошибка"), QStringLiteral("только для чтения")}},
        {"a symbolic link at the project's log, the window's check",
         [&] {
             files.linkAt(files.project + QStringLiteral("-wal"));
             return ProjectFileProblem(files.project);
         },
         {QStringLiteral("ссылк")},  // the layer under the engine refuses it first, naming the journal
         {QStringLiteral("системная ошибка"), QStringLiteral("только для чтения")}},
        {"a symbolic link at the project's rollback journal, the window's check",
         [&] {
             files.linkAt(files.project + QStringLiteral("-journal"));
             return ProjectFileProblem(files.project);
         },
         {QStringLiteral("ссылк")},  // the layer under the engine refuses it first, naming the journal
         {QStringLiteral("системная ошибка"), QStringLiteral("только для чтения")}},
        {"a symbolic link at the project's log, the open",
         [&] {
             return openMessage([&](ProjectFixture& f) {
                 ASSERT_EQ(::symlink(encoded(files.notes).constData(), encoded(f.path() + "-wal").constData()), 0);
             });
         },
         {QStringLiteral("ссылк")},  // the layer under the engine refuses it first, naming the journal
         {QStringLiteral("системная ошибка"), QStringLiteral("только для чтения")}},
        {"the open after an interrupted compaction whose backup is a link to another database",
         [&] {
             return openMessage([&](ProjectFixture& f) {
                 const QString backup = CompactBackupName(f.path());
                 ASSERT_TRUE(QFile::rename(f.path(), f.path() + QStringLiteral(".elsewhere")));
                 ASSERT_EQ(::symlink(encoded(f.path() + QStringLiteral(".elsewhere")).constData(),
                                     encoded(backup).constData()),
                           0);
                 writeBytes(CompactScratchName(f.path()), "an unfinished compacted copy");
             });
         },
         {QStringLiteral("не восстановлена из резервной копии"), QStringLiteral("ссылка на другой файл")},
         {QStringLiteral("База данных восстановлена")}},
        {"a sector the disk cannot read, the window's check",
         [&] {
             FaultyDisk disk(FaultyDisk::UnreadableSector);
             disk.only(files.project);
             return ProjectFileProblem(files.project);
         },
         {kDiskError},
         {QStringLiteral("повреждён")}},
        {"a sector the disk cannot read, the open",
         [&] { return openMessage([](ProjectFixture&) {}, FaultyDisk::UnreadableSector); },
         {kDiskError},
         {QStringLiteral("повреждена"), QStringLiteral("повреждён")}},
        {"save as over a project of another page size, a sync refused as it leaves write-ahead mode",
         [&] {
             CreateShellProject(files.target);
             setPageSize(files.target, 1024);
             FaultyDisk disk;
             disk.only(files.target);
             return withSteps(syncsRefusedWhileLeavingLogMode(disk), [&] {
                 db::Connection open(files.project);
                 QString error;
                 return SaveDatabaseCopy(open, files.target, &error) ? QString() : error;
             });
         },
         {kDiskError},
         {QStringLiteral("только для чтения")}},
        {"a new project over a project of another page size, a sync refused as it leaves write-ahead mode",
         [&] {
             CreateShellProject(files.target);
             setPageSize(files.target, 1024);
             const QString blank = files.file(QStringLiteral("шаблон.velm"));
             CreateShellProject(blank);
             FaultyDisk disk;
             disk.only(files.target);
             return withSteps(syncsRefusedWhileLeavingLogMode(disk), [&] {
                 QString error;
                 return CreateProjectFile(blank, files.target, {{QStringLiteral("KLADR"), QStringLiteral("68")}},
                                          &error)
                            ? QString()
                            : error;
             });
         },
         {kDiskError},
         {QStringLiteral("только для чтения")}},
        {"a second compaction over a backup of another page size, a sync refused as it leaves write-ahead mode",
         [&] {
             files.makeBackup();
             setPageSize(files.backup, 1024);
             FaultyDisk disk;
             disk.only(files.backup);
             return withSteps(syncsRefusedWhileLeavingLogMode(disk), [&] { return files.compact(); });
         },
         {kDiskError},
         {QStringLiteral("только для чтения")}},
        {"a compaction whose backup's name another program took meanwhile",
         [&] {
             return withSteps(
                 [&](const char* step) {
                     if (std::strcmp(step, "work copy written") == 0 && !QFileInfo::exists(files.backup))
                         writeBytes(files.backup, "чужой файл");
                 },
                 [&] { return files.compact(); });
         },
         {shownName(files.backup), QStringLiteral("другая программа")},
         {}},
        {"a new project whose settings the disk does not take",
         [&] {
             const QString blank = files.file(QStringLiteral("шаблон.velm"));
             CreateShellProject(blank);
             const QString region(int(QFileInfo(blank).size()) + 65536, QLatin1Char('6'));
             QString error;
             const FileSizeLimit full(QFileInfo(blank).size());
             return CreateProjectFile(blank, files.file(QStringLiteral("Новый.velm")),
                                      {{QStringLiteral("KLADR"), region}}, &error)
                        ? QString()
                        : error;
         },
         {QStringLiteral("настройки проекта не записаны"), SystemErrorReason(EFBIG)},
         {QStringLiteral("disk"), QStringLiteral("error"), QStringLiteral("full")}},
    };
    // What a situation left beside the project and the user's notes goes (the other program's
    // links among it), so that the next starts from the project alone.
    const auto clearAway = [&] {
        for (const QString& name : QDir(files.folder).entryList(QDir::Files | QDir::System | QDir::Hidden))
            if (!QStringList{QFileInfo(files.project).fileName(), QFileInfo(files.notes).fileName()}.contains(name))
                ::unlink(encoded(files.file(name)).constData());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        clearAway();
        const QByteArray notesBefore = fileBytes(files.notes);
        const QString said = c.said();
        clearAway();
        EXPECT_FALSE(said.isEmpty()) << "the operation was refused";
        for (const QString& word : c.words)
            EXPECT_NE(said.indexOf(word), -1) << "«" << word.toStdString() << "» in: " << said.toStdString();
        for (const QString& word : c.notWords)
            EXPECT_EQ(said.indexOf(word), -1) << "«" << word.toStdString() << "» in: " << said.toStdString();
        EXPECT_EQ(fileBytes(files.notes), notesBefore) << "the file a link led to is untouched";
        EXPECT_EQ(plotsOf(files.project), 300) << "the project is whole";
    }
}
