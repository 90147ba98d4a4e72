// A copy of a project that the disk refuses one write of (a full disk, an I/O error) never says
// done over a damaged file. One write is refused at every position in turn of save as over an
// existing project, of a new project over an existing one and of compaction beside an earlier
// backup: afterwards the target is whole and holds all of its old rows or all of the new ones,
// a copy called done holds the new ones in its file itself, and one that failed says why.
#include "FailingWriteVfs.h"
#include "TempDir.h"
#include "core/shell/DatabaseFiles.h"
#include "platform/db/Connection.h"
#include "SmallProject.h"
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <functional>
#include <string>

using namespace velm;

namespace {

using test::removeFiles;

// `rows` plots of one generation, each with enough bytes that the database spans some dozens of
// pages.
void makeProject(const QString& path, int rows, int generation) {
    test::makeProject(path, rows, {.plotBytes = 400, .generation = generation});
}

void copyFresh(const QString& from, const QString& to) {
    removeFiles(to);
    ASSERT_TRUE(QFile::copy(from, to));
    QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

// What a program opening the file finds: "<plots>/<generations>" of a whole database, or what is
// wrong with it.
std::string contentOf(const QString& path) {
    if (!QFileInfo(path).isFile()) return "missing";
    try {
        db::Connection c(path, db::Connection::Mode::ReadOnly);
        const QString check = c.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
        if (check != QLatin1String("ok")) return "damaged: " + check.toStdString();
        return c.scalar(QStringLiteral("SELECT COUNT(*) || '/' || group_concat(DISTINCT Generation) FROM Parcels"))
            .toString()
            .toStdString();
    } catch (const std::exception& e) {
        return std::string("unreadable: ") + e.what();
    }
}

}  // namespace

TEST(CopyWriteFailure, ARefusedWriteAnywhereLeavesTheOldFileOrTheNewWholeAndNeverSaysDone) {
    TestDir dir;
    FailingWriteVfs disk;
    const QString target = dir.file(QStringLiteral("Проект.velm"));
    const QString backup = CompactBackupName(target);
    const QString oldProject = dir.file(QStringLiteral("old.db"));
    const QString newProject = dir.file(QStringLiteral("new.db"));
    const QString templateFile = dir.file(QStringLiteral("template.db"));
    const QString earlierBackup = dir.file(QStringLiteral("earlier.db"));
    makeProject(oldProject, 60, 1);
    makeProject(newProject, 150, 2);
    makeProject(templateFile, 45, 3);
    makeProject(earlierBackup, 30, 4);
    struct Operation {
        const char* name;
        std::function<void()> prepare;                              // the files before the command
        // Arms the disk right before the command and stops it right after.
        std::function<bool(const std::function<void()>& arm, QString* error)> run;
        QString target;
        std::string before, after;  // the target's content
    };
    const std::vector<Operation> operations = {
        {"save as over an existing project",
         [&] {
             copyFresh(oldProject, target);
             copyFresh(newProject, dir.file(QStringLiteral("source.db")));
         },
         [&](const std::function<void()>& arm, QString* error) {
             db::Connection open(dir.file(QStringLiteral("source.db")));
             // Committed, in the source's log only.
             open.exec(QStringLiteral("DELETE FROM Parcels WHERE ID > 140"));
             arm();
             const bool done = SaveDatabaseCopy(open, target, error);
             disk.stop();
             return done;
         },
         target, "60/1", "140/2"},
        {"new project over an existing one", [&] { copyFresh(oldProject, target); },
         [&](const std::function<void()>& arm, QString* error) {
             arm();
             const bool done = CopyDatabaseFile(templateFile, target, error);
             disk.stop();
             return done;
         },
         target, "60/1", "45/3"},
        // The backup of every compaction after the first is written over the previous one; it
        // grows with the project.
        {"compaction beside an earlier backup",
         [&] {
             copyFresh(newProject, target);
             copyFresh(earlierBackup, backup);
         },
         [&](const std::function<void()>& arm, QString* error) {
             db::Connection open(target);
             open.exec(QStringLiteral("DELETE FROM Parcels WHERE ID % 3 = 0"));
             arm();
             const bool done = CompactDatabase(open, error);
             disk.stop();
             // The project itself keeps its rows whatever the compaction did.
             EXPECT_EQ(open.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels")).toInt(), 100);
             return done;
         },
         backup, "30/4", "100/2"},
    };
    for (const Operation& op : operations) {
        SCOPED_TRACE(op.name);
        // The writes of the command, counted with none refused.
        op.prepare();
        QString error;
        ASSERT_TRUE(op.run([&] { disk.count(); }, &error)) << error.toStdString();
        disk.stop();
        const int writes = disk.writes();
        ASSERT_EQ(contentOf(op.target), op.after);
        ASSERT_GT(writes, 10);
        for (int n = 1; n <= writes; ++n) {
            SCOPED_TRACE("the write refused: " + std::to_string(n) + " of " + std::to_string(writes));
            op.prepare();
            error.clear();
            const bool done = op.run([&] { disk.refuseWrite(n); }, &error);
            disk.stop();
            const std::string content = contentOf(op.target);
            if (done) {
                EXPECT_EQ(content, op.after);
                // Written back into the target's file itself, not left in its log.
                EXPECT_EQ(QFileInfo(op.target + QStringLiteral("-wal")).size(), 0);
            } else {
                EXPECT_TRUE(content == op.before || content == op.after) << content;
                EXPECT_EQ(error.toStdString(), "недостаточно места на диске");
            }
            // The project of the compaction is checked by the command itself; its backup and every
            // other target, as the next program finds them.
            if (op.target == backup) EXPECT_EQ(contentOf(target), "100/2");
        }
    }
}
