// A compaction of an older version stopped halfway is put right at the next open: the project,
// missing under its name beside its backup and its compacted copy, is copied back from the
// backup. All three names can be made by another program in a shared folder. What stands at the
// backup's name is read only when it is a regular file of one name (never a link to somebody's
// private database, a second name of another file, a pipe), and the project takes its name only
// while nothing is there: a second name of another project put there meanwhile is never
// written. Refused, the recovery says why, naming the file, and leaves every file as it was.
#include "FileContents.h"
#include "NameSwapVfs.h"
#include "ShellProject.h"
#include "TempDir.h"
#include "core/CompactionFiles.h"
#include "platform/db/DatabaseFileSwap.h"
#include "platform/db/DatabaseTarget.h"
#include "WorkNames.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace velm;

namespace {

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// What lies at a name, as the system sees it without following a link: its kind, file and bytes.
struct Seen {
    bool present = false;
    mode_t kind = 0;
    ino_t file = 0;
    QByteArray bytes;
    bool operator==(const Seen& other) const {
        return present == other.present && kind == other.kind && file == other.file && bytes == other.bytes;
    }
};

Seen seen(const QString& path) {
    struct stat s {};
    if (::lstat(encoded(path).constData(), &s) != 0) return {};
    return {true, mode_t(s.st_mode & S_IFMT), s.st_ino, S_ISREG(s.st_mode) ? bytesOf(path) : QByteArray()};
}

using test::workFilesIn;

}  // namespace

TEST(CompactionRecovery, WhatIsNotTheProgramsOwnBackupIsNeverCopiedNorIsAFileAtTheNameWritten) {
    TestDir dir;
    const QString folder = QFileInfo(dir.dir.path()).canonicalFilePath();
    const QString project = QDir(folder).filePath(QStringLiteral("Проект.velm"));
    const QString backup = CompactBackupName(project);
    const QString scratch = CompactScratchName(project);
    // A database of the user's in a folder only the user may read, and another closed project
    // beside the one recovered.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("личное")));
    ::chmod(encoded(QDir(folder).filePath(QStringLiteral("личное"))).constData(), 0700);
    const QString secret = QDir(folder).filePath(QStringLiteral("личное/секрет.velm"));
    const QString other = QDir(folder).filePath(QStringLiteral("другой.velm"));
    CreateShellProject(secret);
    AddPlots(secret, 11);
    CreateShellProject(other);
    AddPlots(other, 7);
    const QString earlier = QDir(folder).filePath(QStringLiteral("earlier.velm"));
    CreateShellProject(earlier);
    AddPlots(earlier, 30);

    const auto plantSecondNameOfOther = [&] {
        ASSERT_EQ(::link(encoded(other).constData(), encoded(project).constData()), 0);
    };
    struct Case {
        const char* name;
        std::function<void()> atBackup;  // what the other program put at the backup's name
        bool plantedWhileMade;           // a second name of the other project put at the project's name
        const char* words;               // the reason says so
        QString named;                   // the file the reason names
    } cases[] = {
        {"the backup a symbolic link to the user's private database",
         [&] { ASSERT_EQ(::symlink(encoded(secret).constData(), encoded(backup).constData()), 0); }, false, "ссылка",
         backup},
        {"the backup a second name of another project",
         [&] { ASSERT_EQ(::link(encoded(other).constData(), encoded(backup).constData()), 0); }, false, "другие имена",
         backup},
        {"the backup a pipe", [&] { ASSERT_EQ(::mkfifo(encoded(backup).constData(), 0600), 0); }, false, "не файл",
         backup},
        {"a second name of another project put at the project's name while it is made",
         [&] { ASSERT_TRUE(QFile::copy(earlier, backup)); }, true, "другой программой", project},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : {project, backup, scratch}) ::unlink(encoded(name).constData());
        c.atBackup();
        {
            QFile copy(scratch);
            ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
            copy.write("an unfinished compacted copy");
        }
        const Seen backupBefore = seen(backup), secretBefore = seen(secret), otherBefore = seen(other);

        // The other program puts its link at the project's name at the moment the name is taken
        // up: when the engine opens it, or once the copy is ready to take it.
        bool planted = false;
        const auto plant = [&] {
            if (planted || !c.plantedWhileMade) return;
            planted = true;
            plantSecondNameOfOther();
        };
        NameSwapVfs vfs;
        vfs.watch(project, 1, plant);
        const db::FileStepHook previous = db::SetFileStepHook([&](const char* step) {
            if (std::strcmp(step, "work copy written") == 0) plant();
        });
        QString reason;
        const CompactionRecovery result = RecoverInterruptedCompaction(project, &reason);
        db::SetFileStepHook(previous);
        vfs.stop();

        EXPECT_EQ(planted, c.plantedWhileMade);
        EXPECT_EQ(result, CompactionRecovery::Refused);
        EXPECT_NE(reason.indexOf(QString::fromUtf8(c.words)), -1) << reason.toStdString();
        EXPECT_NE(reason.indexOf(QDir::toNativeSeparators(c.named)), -1) << reason.toStdString();
        // Nothing copied, nothing overwritten: the files stand as the other program left them.
        EXPECT_TRUE(seen(backup) == backupBefore);
        EXPECT_TRUE(seen(secret) == secretBefore);
        EXPECT_TRUE(seen(other) == otherBefore);
        EXPECT_EQ(plotsOfWholeDatabase(other), 7);
        if (c.plantedWhileMade)
            EXPECT_TRUE(seen(project) == otherBefore) << "the planted name still leads to the other project";
        else
            EXPECT_FALSE(seen(project).present) << "no project was made from it";
        EXPECT_EQ(workFilesIn(folder), QStringList());
    }
}

// The project restored from the backup of a private project (mode 0600) is private too, from the
// moment its work file is made, whatever the umask would give a new file.
TEST(CompactionRecovery, TheRestoredProjectIsNoMoreReadableThanItsBackup) {
    TestDir dir;
    const QString folder = QFileInfo(dir.dir.path()).canonicalFilePath();
    ASSERT_EQ(::chmod(encoded(folder).constData(), 0755), 0);
    const QString project = QDir(folder).filePath(QStringLiteral("Проект.velm"));
    const QString backup = CompactBackupName(project);
    CreateShellProject(backup);
    AddPlots(backup, 9);
    ASSERT_EQ(::chmod(encoded(backup).constData(), 0600), 0);
    {
        QFile copy(CompactScratchName(project));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write("an unfinished compacted copy");
    }
    const mode_t umask = ::umask(022);
    QList<int> made;
    const db::FileStepHook previous = db::SetFileStepHook([&](const char* step) {
        if (std::strcmp(step, "work file made") != 0) return;
        for (const QString& own : workFilesIn(folder))
            for (const QString& file : QDir(QDir(folder).filePath(own)).entryList(QDir::Files | QDir::Hidden)) {
                struct stat s {};
                ASSERT_EQ(::lstat(encoded(QDir(QDir(folder).filePath(own)).filePath(file)).constData(), &s), 0);
                made << int(s.st_mode & 07777);
            }
    });
    QString reason;
    const CompactionRecovery result = RecoverInterruptedCompaction(project, &reason);
    db::SetFileStepHook(previous);
    ::umask(umask);

    ASSERT_EQ(result, CompactionRecovery::ProjectRestored) << reason.toStdString();
    EXPECT_EQ(made, QList<int>{0600}) << "the work file as it is made";
    struct stat restored {};
    ASSERT_EQ(::lstat(encoded(project).constData(), &restored), 0);
    EXPECT_EQ(restored.st_mode & 07777, 0600u);
    EXPECT_EQ(plotsOfWholeDatabase(project), 9);
}
