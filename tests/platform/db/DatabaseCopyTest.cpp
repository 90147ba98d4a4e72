// A whole-database copy reads the database its source connection has open, as committed, not
// whatever file is under that name by now, and writes it into the database at its target's name
// itself, whatever that one's page size, never through a link.
#include "TempDir.h"
#include "platform/db/DatabaseFileSwap.h"
#include <QFile>
#include <QFileInfo>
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

TEST(DatabaseCopy, ACopyReadsTheDatabaseItsConnectionHasOpenNotTheFileNowUnderItsName) {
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

// The engine's backup cannot change the page size of a database in write-ahead mode: a target in
// that mode whose page size is not the source's still gets the whole copy, with the source's page
// size and journal mode.
TEST(DatabaseCopy, ATargetInWriteAheadModeOfAnotherPageSizeGetsTheCopy) {
    TestDir dir;
    const QString source = dir.file(QStringLiteral("source.db"));
    const QString target = dir.file(QStringLiteral("target.db"));
    const struct {
        int source, target;
    } sizes[] = {{4096, 1024}, {1024, 4096}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.source) + " into " + std::to_string(size.target));
        for (const QString& file : {source, target})
            for (const char* suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(file + QLatin1String(suffix));
        {
            Db t(target, nullptr);
            ASSERT_EQ(t.exec("PRAGMA page_size=" + std::to_string(size.target) +
                             "; PRAGMA journal_mode=WAL; CREATE TABLE t (id INTEGER PRIMARY KEY, v, pad);" + fill(1, 50, 7)),
                      SQLITE_OK);
        }
        Db s(source, nullptr);
        ASSERT_EQ(s.exec("PRAGMA page_size=" + std::to_string(size.source) +
                         "; PRAGMA journal_mode=WAL; CREATE TABLE t (id INTEGER PRIMARY KEY, v, pad);" + fill(1, 300, 1)),
                  SQLITE_OK);
        QString error;
        ASSERT_TRUE(CopyDatabaseInto(s.h, target, &error)) << error.toStdString();
        const Db copy(target, nullptr);
        EXPECT_EQ(copy.state(), "300/300.0/90000.0 ok");
        EXPECT_EQ(copy.text("PRAGMA page_size"), std::to_string(size.source));
        EXPECT_EQ(copy.text("PRAGMA journal_mode"), "wal");
    }
}

// The target's name is the copy's own: a symbolic link there is refused, never followed, and the
// file it leads to stays as it was (nothing is made where a dangling one points).
TEST(DatabaseCopy, ALinkAtTheTargetsNameIsNeverFollowed) {
    TestDir dir;
    const QString target = dir.file(QStringLiteral("copy.db"));
    const QString other = dir.file(QStringLiteral("other.db"));
    const QString text = dir.file(QStringLiteral("notes.txt"));
    const QString nowhere = dir.file(QStringLiteral("nowhere.db"));
    {
        Db o(other, nullptr);
        ASSERT_EQ(o.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v, pad);" + fill(1, 10, 9)), SQLITE_OK);
    }
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("notes\n");
    }
    Db source(dir.file(QStringLiteral("source.db")), nullptr);
    ASSERT_EQ(source.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v, pad);" + fill(1, 100, 1)), SQLITE_OK);
    for (const QString& to : {other, text, nowhere}) {
        SCOPED_TRACE(to.toStdString());
        QFile::remove(target);
        ASSERT_TRUE(QFile::link(to, target));
        QFile f(to);
        const QByteArray before = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
        f.close();
        QString error;
        EXPECT_FALSE(CopyDatabaseInto(source.h, target, &error));
        EXPECT_FALSE(error.isEmpty());
        const QByteArray after = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
        EXPECT_EQ(after, before);
        EXPECT_TRUE(QFileInfo(target).isSymLink());
    }
}
