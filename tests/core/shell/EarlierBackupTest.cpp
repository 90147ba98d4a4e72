// An earlier backup beside a project is judged by what the engine reads in it: a read the disk
// refuses (a full disk, a failing sector) says nothing of the file, so the compaction stops with
// the disk's reason and leaves the backup as it was, instead of calling it no backup of a project
// (which invites the user to delete it).
#include "FileContents.h"
#include "FaultyDiskVfs.h"
#include "TempDir.h"
#include "core/CompactionFiles.h"
#include "core/shell/DatabaseFiles.h"
#include "platform/FileErrorText.h"
#include "platform/db/Connection.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <cerrno>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace velm;

namespace {

// A project's tables with `rows` plots; `extraTables` more tables make its schema run past the
// first page, so that reading the table list reads further pages of the file.
void makeProject(const QString& path, int rows, int extraTables) {
    db::Connection c(path, db::Connection::Mode::ReadWriteCreate);
    c.exec(QStringLiteral("CREATE TABLE ProjectData2 (VarName TEXT, VarValue TEXT)"));
    c.exec(QStringLiteral("CREATE TABLE ZorPochvy (ID INTEGER PRIMARY KEY)"));
    c.exec(QStringLiteral("CREATE TABLE Parcels (ID INTEGER PRIMARY KEY, Pad BLOB)"));
    for (int i = 0; i < extraTables; ++i)
        c.exec(QStringLiteral("CREATE TABLE Extra%1 (FirstLongColumnName TEXT, SecondLongColumnName TEXT, "
                              "ThirdLongColumnName TEXT, FourthLongColumnName TEXT)")
                   .arg(i));
    c.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                          "INSERT INTO Parcels SELECT i, zeroblob(300) FROM n")
               .arg(rows));
}

}  // namespace

TEST(EarlierBackup, ADiskThatRefusesItsReadIsToldAsTheDisksReasonNotAsNoBackup) {
    TestDir dir;
    const QString folder = QFileInfo(dir.dir.path()).canonicalFilePath();
    const QString project = QDir(folder).filePath(QStringLiteral("project.velm"));
    const QString backup = CompactBackupName(project);
    makeProject(project, 200, 0);
    makeProject(backup, 30, 40);
    const QByteArray kept = bytesOf(backup);
    ASSERT_GT(kept.size(), 4096);

    QString error;
    bool compacted = true;
    {
        FaultyDisk disk(FaultyDisk::FailingSector);
        disk.only(backup);
        db::Connection open(project);
        compacted = CompactDatabase(open, &error);
    }
    EXPECT_FALSE(compacted);
    EXPECT_NE(error.indexOf(SystemErrorReason(EIO)), -1) << error.toStdString();
    EXPECT_EQ(error.indexOf(QStringLiteral("не является резервной копией")), -1) << error.toStdString();
    EXPECT_EQ(bytesOf(backup), kept);

    // With the disk whole again the same backup is an earlier backup and takes the new one.
    db::Connection open(project);
    EXPECT_TRUE(CompactDatabase(open, &error)) << error.toStdString();
    db::Connection written(backup, db::Connection::Mode::ReadOnly);
    EXPECT_EQ(written.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels")).toLongLong(), 200);
}

// In a folder several users may write, another user who may not read the project puts a file at
// its backup's name before the user compacts: an empty database anybody may read and write, or a
// copy of a project. It is never written: the compaction stops, naming the file and saying who
// made it, and the file and the project stay as they were. The same files of the user's own are
// earlier backups: they take the backup, no more readable than the project from then on.
TEST(EarlierBackup, AFileAnotherUserMadeIsNeverWrittenAsTheBackup) {
    TestDir dir;
    const QString folder = QFileInfo(dir.dir.path()).canonicalFilePath();
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
    const QString project = QDir(folder).filePath(QStringLiteral("project.velm"));
    const QString backup = CompactBackupName(project);
    const QString other = QDir(folder).filePath(QStringLiteral("other.velm"));
    makeProject(project, 200, 0);
    makeProject(other, 30, 0);
    ASSERT_EQ(::chmod(QFile::encodeName(project).constData(), 0600), 0);
    const bool asRoot = ::geteuid() == 0;
    // A user this process is not; changing a file's owner to them needs root.
    const uid_t stranger = 4242;
    const struct {
        const char* name;
        std::function<void()> make;
    } files[] = {
        {"an empty file anybody may write", [&] { writeBytes(backup, QByteArray()); }},
        {"a copy of another project", [&] { ASSERT_TRUE(QFile::copy(other, backup)); }},
    };
    for (const auto& f : files) {
        for (const bool theirs : {true, false}) {
            SCOPED_TRACE(std::string(f.name) + (theirs ? ", made by another user" : ", made by the user"));
            if (theirs && !asRoot) continue;
            QFile::remove(backup);
            f.make();
            ASSERT_EQ(::chmod(QFile::encodeName(backup).constData(), 0666), 0);
            if (theirs) ASSERT_EQ(::chown(QFile::encodeName(backup).constData(), stranger, gid_t(-1)), 0);
            const QByteArray before = bytesOf(backup);

            QString error;
            db::Connection open(project);
            const bool compacted = CompactDatabase(open, &error);
            struct stat kept {};
            ASSERT_EQ(::lstat(QFile::encodeName(backup).constData(), &kept), 0);
            if (theirs) {
                EXPECT_FALSE(compacted);
                EXPECT_NE(error.indexOf(backup), -1) << error.toStdString();
                EXPECT_NE(error.indexOf(QStringLiteral("другим пользователем (%1)").arg(stranger)), -1)
                    << error.toStdString();
                EXPECT_EQ(bytesOf(backup), before) << "nothing written into their file";
                EXPECT_EQ(kept.st_mode & 07777, 0666u);
                EXPECT_EQ(kept.st_uid, stranger);
            } else {
                EXPECT_TRUE(compacted) << error.toStdString();
                EXPECT_EQ(kept.st_mode & 07777, 0600u) << "the backup is no more readable than the project";
                open.close();
                EXPECT_EQ(plotsOfWholeDatabase(backup), 200);
            }
            EXPECT_EQ(plotsOfWholeDatabase(project), 200);
        }
    }
    if (!asRoot)
        GTEST_SKIP() << "a file of another user's needs root to make (chown): only the user's own files were tried";
}
