// The file layer that copies use (writes gathered into runs, pages read ahead) keeps every
// connection's view exact: what one connection commits through it another reads at once, what
// another commits it reads at its next transaction, a write the disk refuses is a failure and
// not a success; and a whole-database copy reads the database its source connection has open,
// not whatever file is under that name by now.
#include "TempDir.h"
#include "FileSizeLimit.h"
#include "platform/db/DatabaseFileSwap.h"
#include "platform/db/GatheringVfs.h"
#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <functional>
#include <string>

using namespace velm::db;

namespace {

struct Db {
    sqlite3* h = nullptr;
    Db(const QString& path, const char* vfs) {
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs),
                  SQLITE_OK);
        sqlite3_busy_timeout(h, 5000);
    }
    ~Db() { sqlite3_close(h); }
    int exec(const std::string& sql) const { return sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr); }
    std::string text(const std::string& sql) const {
        sqlite3_stmt* st = nullptr;
        std::string out = "<error>";
        if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0) ? sqlite3_column_text(st, 0)
                                                                            : reinterpret_cast<const unsigned char*>(""));
        sqlite3_finalize(st);
        return out;
    }
    // Rows, the sum of their values and the engine's own check, in one line.
    std::string state() const {
        return text("SELECT COUNT(*) || '/' || TOTAL(v) || '/' || TOTAL(LENGTH(pad)) FROM t") + " " +
               text("PRAGMA integrity_check");
    }
};

// Many pages in a row, with values a stale page would show.
std::string fill(int from, int to, int value) {
    return "WITH RECURSIVE n(i) AS (SELECT " + std::to_string(from) + " UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(to) + ") INSERT INTO t SELECT i, " + std::to_string(value) + ", randomblob(300) FROM n";
}

}  // namespace

TEST(GatheringVfs, EveryConnectionSeesWhatTheOthersCommitted) {
    const struct {
        const char* journal;
        int pageSize;
    } cases[] = {{"WAL", 4096}, {"DELETE", 4096}, {"WAL", 1024}, {"DELETE", 65536}, {"TRUNCATE", 512}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.journal) + " pages of " + std::to_string(c.pageSize));
        TestDir dir;
        const QString path = dir.file(QStringLiteral("d.db"));
        Db gathering(path, GatheringVfsName());
        Db plain(path, nullptr);
        ASSERT_EQ(gathering.exec("PRAGMA page_size=" + std::to_string(c.pageSize) + "; PRAGMA journal_mode=" +
                                 c.journal + "; CREATE TABLE s (v); CREATE TABLE t (id INTEGER PRIMARY KEY, v, pad)"),
                  SQLITE_OK);
        // A small table at the front of the file, changed beside the layer between two reads
        // through it: the second read finds its pages among those read ahead by the first.
        const std::string front = "SELECT TOTAL(v) FROM s";
        for (int v = 1; v <= 3; ++v) {
            ASSERT_EQ(plain.exec("DELETE FROM s; INSERT INTO s VALUES (" + std::to_string(v) + "), (" +
                                 std::to_string(v) + ")"),
                      SQLITE_OK);
            plain.exec("PRAGMA wal_checkpoint(TRUNCATE)");
            EXPECT_EQ(gathering.text(front), std::to_string(2 * v) + ".0");
        }
        // Written through the layer, read beside it.
        ASSERT_EQ(gathering.exec(fill(1, 3000, 1)), SQLITE_OK);
        EXPECT_EQ(plain.state(), "3000/3000.0/900000.0 ok");
        EXPECT_EQ(gathering.state(), plain.state());
        // Changed beside it, every page of the file rewritten, and read through it again: no
        // page read ahead in an earlier transaction survives.
        ASSERT_EQ(plain.exec("UPDATE t SET v = 2; DELETE FROM t WHERE id % 3 = 0; VACUUM"), SQLITE_OK);
        plain.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        EXPECT_EQ(gathering.state(), "2000/4000.0/600000.0 ok");
        // Both in turn, within the same file.
        ASSERT_EQ(gathering.exec("UPDATE t SET v = 3 WHERE id % 2 = 0; " + fill(5001, 6000, 5)), SQLITE_OK);
        EXPECT_EQ(plain.state(), "3000/10000.0/900000.0 ok");
        gathering.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        EXPECT_EQ(plain.state(), "3000/10000.0/900000.0 ok");
    }
}

TEST(GatheringVfs, AWriteTheDiskRefusesIsAFailureAndLosesNothingCommitted) {
    // A transaction's pages written into the file itself (rollback journal), and a log's pages
    // written back into the file (write-ahead log): both go through the gathered runs.
    for (const std::string journal : {"DELETE", "WAL"}) {
        SCOPED_TRACE(journal);
        TestDir dir;
        const QString path = dir.file(QStringLiteral("d.db"));
        Db db(path, GatheringVfsName());
        ASSERT_EQ(db.exec("PRAGMA journal_mode=" + journal +
                          "; PRAGMA synchronous=FULL; CREATE TABLE t (id INTEGER PRIMARY KEY, v, pad)"),
                  SQLITE_OK);
        ASSERT_EQ(db.exec(fill(1, 1000, 1)), SQLITE_OK);
        sqlite3_wal_checkpoint_v2(db.h, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        if (journal == "WAL") ASSERT_EQ(db.exec(fill(2001, 12000, 7)), SQLITE_OK);
        const std::string committed = db.state();
        {
            const FileSizeLimit full(QFile(path).size() + 100000);
            if (journal == "WAL")
                EXPECT_NE(sqlite3_wal_checkpoint_v2(db.h, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr), SQLITE_OK);
            else
                EXPECT_NE(db.exec(fill(20001, 30000, 7)), SQLITE_OK);
        }
        EXPECT_EQ(db.state(), committed);
        EXPECT_EQ(Db(path, nullptr).state(), committed);
    }
}

TEST(GatheringVfs, ACopyReadsTheDatabaseItsConnectionHasOpenNotTheFileNowUnderItsName) {
    TestDir dir;
    const QString path = dir.file(QStringLiteral("project.db"));
    const QString moved = dir.file(QStringLiteral("moved.db"));
    const QString other = dir.file(QStringLiteral("other.db"));
    const QString target = dir.file(QStringLiteral("copy.db"));
    Db source(path, nullptr);
    ASSERT_EQ(source.exec("PRAGMA journal_mode=WAL; CREATE TABLE t (id INTEGER PRIMARY KEY, v, pad);" + fill(1, 1000, 1)),
              SQLITE_OK);
    {
        Db o(other, nullptr);
        ASSERT_EQ(o.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v, pad);" + fill(1, 10, 9)), SQLITE_OK);
    }
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"as it is", [&] {
             // Part of it in the file, part still in its log.
             ASSERT_EQ(sqlite3_wal_checkpoint_v2(source.h, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr), SQLITE_OK);
             ASSERT_EQ(source.exec(fill(1001, 2000, 1)), SQLITE_OK);
         }},
        {"its file renamed", [&] { ASSERT_TRUE(QFile::rename(path, moved)); }},
        {"another database put under its name", [&] { ASSERT_TRUE(QFile::rename(other, path)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        for (const char* suffix : {"", "-journal", "-wal"}) QFile::remove(target + QLatin1String(suffix));
        QString error;
        ASSERT_TRUE(CopyDatabaseInto(source.h, target, &error)) << error.toStdString();
        EXPECT_EQ(Db(target, nullptr).state(), "2000/2000.0/600000.0 ok");
    }
}
