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
