// Whether a project file is whole is what the engine says after it has read the file with its
// locks and its log; what keeps it from reading the file (a full disk, a failing sector) is told
// as what it is. A log cut short while it was being written back into a file that grew (a kill,
// a crash, a power loss, a full disk during the checkpoint after a large import, a compaction, a
// save as) leaves the file shorter than its first page says, with every page in the log: the
// window's check of a chosen file accepts it, the open opens it and every committed row is there.
// The same file without its log is damaged and refused.
#include "FaultyDiskVfs.h"
#include "FileSizeLimit.h"
#include "ProjectFixture.h"
#include "core/ProjectFileCheck.h"
#include <sqlite3.h>
#include <sys/stat.h>
#include <atomic>
#include <cerrno>
#include <functional>
#include <optional>
#include <string>

using namespace velm;

namespace {
// The number of pages a database file's first page states, and the number the file holds.
struct Pages {
    qint64 stated = 0, held = 0;
};
Pages pagesOf(const QString& path) {
    const QByteArray header = fileBytes(path).left(100);
    if (header.size() < 100) return {};
    const auto number = [&](int at, int bytes) {
        qint64 v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | quint8(header[at + i]);
        return v;
    };
    const qint64 pageSize = number(16, 2) == 1 ? 65536 : number(16, 2);
    return {number(28, 4), QFileInfo(path).size() / pageSize};
}

std::string plotsOf(const db::Connection& c) {
    return c.scalar(QStringLiteral("SELECT COUNT(*) || '/' || TOTAL(Area) FROM Parcels")).toString().toStdString();
}
}  // namespace

TEST(ProjectFileCheck, AProjectWhoseLogWasCutShortWhileWrittenBackOpensWithEveryRow) {
    ProjectFixture f;
    const QString path = f.path();
    std::string committed;
    {
        db::Connection c(path);
        c.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        c.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                              "INSERT INTO Parcels (CadastralNo, CadastralNo2, CalcNo, Area) "
                              "SELECT '61:1:' || i, '61:1:' || i, 1, i FROM n"));
        committed = plotsOf(c);
        const qint64 pageSize = c.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
        // The log goes back into the file until the disk is full a few pages past the file's old
        // end, and the program is gone before room is made: its close finds the disk as full.
        const FileSizeLimit full(rlim_t(QFileInfo(path).size() + 8 * pageSize));
        EXPECT_NE(sqlite3_wal_checkpoint_v2(c.handle(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr), SQLITE_OK);
        c.close();
    }
    const Pages pages = pagesOf(path);
    ASSERT_GT(pages.stated, pages.held) << "the file is as long as its first page says";
    ASSERT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
    // The same file without its log: a copy of the file alone.
    const QString alone = f.dir.file(QStringLiteral("alone.velm"));
    ASSERT_TRUE(QFile::copy(path, alone));
    QFile(alone).setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    EXPECT_EQ(ProjectFileProblem(path).toStdString(), "");
    {
        db::Connection c(path, db::Connection::Mode::ReadOnly);
        EXPECT_EQ(c.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        EXPECT_EQ(plotsOf(c), committed);
    }
    ASSERT_TRUE(f.open());
    EXPECT_EQ(plotsOf(f.db()), committed);
    EXPECT_TRUE(f.shown.empty()) << f.shown.front().toStdString();

    EXPECT_EQ(ProjectFileProblem(alone).toStdString(), "файл повреждён или не является базой данных проекта");
}

namespace {
const std::string kDamaged = "файл повреждён или не является базой данных проекта";

// The journal files beside a database file.
std::vector<std::string> besideOf(const QString& path) {
    std::vector<std::string> beside;
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        if (QFileInfo::exists(path + QLatin1String(suffix))) beside.push_back(suffix);
    return beside;
}
}  // namespace

// What the check meets other than a whole project is told as what it is: the disk's reason where
// the disk refused (a full disk where the engine could not make the index of the project's log,
// a failing sector), "not a database" for a file that is none. The open says the same; once the
// disk is whole again the same file opens with every row.
TEST(ProjectFileCheck, WhatTheDiskRefusesIsToldAsTheDisksReasonNotAsDamage) {
    const struct {
        const char* what;
        std::function<void(ProjectFixture&, FaultyDisk&)> prepare;  // leaves the disk with its fault
        std::string reason;
        int plots;  // once the disk is whole again; -1: the file is no project
    } cases[] = {
        {"a full disk, a save as's rows in the project's log",
         [](ProjectFixture& f, FaultyDisk& disk) {
             db::Connection c(f.path());
             c.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
             c.exec(
                 QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                                "INSERT INTO Parcels (CadastralNo, CadastralNo2, CalcNo, Area) "
                                "SELECT '61:1:' || i, '61:1:' || i, 1, i FROM n"));
             // The disk fills before the log goes back into the file: it stays with the rows.
             disk.set(FaultyDisk::Full);
             c.close();
             ASSERT_GT(QFileInfo(f.path() + QStringLiteral("-wal")).size(), 0);
         },
         "недостаточно места на диске", 300},
        {"a failing sector", [](ProjectFixture&, FaultyDisk& disk) { disk.set(FaultyDisk::FailingSector); },
         "ошибка ввода-вывода диска", 0},
        {"a file that is no database",
         [](ProjectFixture& f, FaultyDisk&) { writeBytes(f.path(), QByteArray("Это просто текст.\n")); },
         "файл не является базой данных проекта", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectFixture f;
        std::optional<FaultyDisk> disk(std::in_place);
        c.prepare(f, *disk);
        EXPECT_EQ(ProjectFileProblem(f.path()).toStdString(), c.reason);
        EXPECT_FALSE(f.open());
        ASSERT_EQ(f.shown.size(), 1u);
        EXPECT_EQ(f.shown[0].toStdString(),
                  ProjectOpenRefusal(f.path(), QString::fromStdString(c.reason)).toStdString());
        disk.reset();
        if (c.plots < 0) continue;
        EXPECT_EQ(ProjectFileProblem(f.path()).toStdString(), "");
        ASSERT_TRUE(f.open());
        EXPECT_EQ(f.db().scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels")).toInt(), c.plots);
        EXPECT_EQ(f.db().scalar(QStringLiteral("PRAGMA quick_check")).toString(), QStringLiteral("ok"));
    }
}

// The check reads a file with no log beside it without locks, as it lies. A program writing the
// file in place meanwhile shows it half changed: the file is read again, holding it, and found
// whole. A file damaged on the disk is damaged read either way. Neither read leaves anything
// beside the file, in rollback-journal mode or in write-ahead mode.
TEST(ProjectFileCheck, ALockFreeReadThatMeetsAWriterIsReadAgainHoldingTheFile) {
    for (const char* mode : {"DELETE", "WAL"}) {
        SCOPED_TRACE(mode);
        ProjectFixture f;
        f.sql(QStringLiteral("PRAGMA journal_mode=%1").arg(QLatin1String(mode)));
        ASSERT_EQ(quint8(fileBytes(f.path()).at(18)), std::string(mode) == "WAL" ? 2 : 1);
        ASSERT_EQ(besideOf(f.path()), std::vector<std::string>{});
        {
            FaultyDisk disk(FaultyDisk::TornLockFreeReads);
            EXPECT_EQ(ProjectFileProblem(f.path()).toStdString(), "");
            EXPECT_GT(disk.tornReads(), 0) << "the read without locks did not meet the writer";
        }
        EXPECT_EQ(besideOf(f.path()), std::vector<std::string>{});

        QByteArray bytes = fileBytes(f.path());
        bytes[100] = 0;
        writeBytes(f.path(), bytes);
        EXPECT_EQ(ProjectFileProblem(f.path()).toStdString(), kDamaged);
        EXPECT_EQ(besideOf(f.path()), std::vector<std::string>{});
    }
}

namespace {
// How many connections SQLite opens while it is installed.
struct ConnectionsCounted {
    static inline std::atomic<int> count{0};
    static int counted(sqlite3*, const char**, const sqlite3_api_routines*) {
        ++count;
        return SQLITE_OK;
    }
    ConnectionsCounted() {
        count = 0;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(counted));
    }
    ~ConnectionsCounted() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(counted)); }
};
}  // namespace

// A project that another program has filled with tables of its own is judged and opened as the
// window opens a chosen file, on three connections, each of which reads the schema once: the
// window's look at the file, the check of the whole file, the project's own. The check does not
// take a connection per core, each reading the whole schema again.
TEST(ProjectFileCheck, AProjectWithManyTablesOfAnotherProgramsOpensOnThreeConnections) {
    ProjectFixture f;
    QString tables;
    for (int i = 1; i <= 400; ++i)
        tables += QStringLiteral("CREATE TABLE \"Other %1\" (Key INTEGER PRIMARY KEY, Caption TEXT NOT NULL);").arg(i);
    f.sql(tables);
    const ConnectionsCounted opened;
    EXPECT_EQ(ProjectFileProblem(f.path()).toStdString(), "");
    EXPECT_TRUE(f.open());
    EXPECT_TRUE(f.shown.empty());
    EXPECT_EQ(opened.count, 3);
    EXPECT_EQ(f.db().scalar(QStringLiteral("SELECT count(*) FROM \"Other 400\"")).toInt(), 0);
}
