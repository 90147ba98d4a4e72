// The structural check of a project file finds what SQLite's check of the whole file finds,
// though it runs in parts: damage that only the accounting of every page of the file shows
// (a page in two trees, a freelist page that a table uses, a page nothing uses) is still found.
#include "platform/db/Connection.h"
#include "platform/db/DatabaseCheck.h"
#include "TempDir.h"
#include <QFile>
#include <atomic>
#include <cstring>
#include <functional>
#include <sqlite3.h>
#include "platform/db/CheckSideBySide.h"
#include <gtest/gtest.h>

using namespace velm;

namespace {

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

quint32 number(const QByteArray& b, qsizetype at) {
    quint32 v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | quint8(b[at + i]);
    return v;
}

void putNumber(QByteArray& b, qsizetype at, quint32 value) {
    for (int i = 3; i >= 0; --i, value >>= 8) b[at + i] = char(value & 0xff);
}

constexpr int kPageSize = 4096;
qsizetype pageStart(quint32 page) { return qsizetype(page - 1) * kPageSize; }

// A small project-like file: a table without indexes (rowids 1..300), a table with an index
// (rowids from 100001, one row without a code) large enough to be checked as the subtrees under
// its root (three levels of pages), and a freelist left by a dropped table.
struct SmallDatabase {
    TestDir dir;
    QString path = dir.file(QStringLiteral("small.velm"));

    SmallDatabase() {
        db::Connection c(path, db::Connection::Mode::ReadWriteCreate);
        EXPECT_EQ(c.scalar(QStringLiteral("PRAGMA page_size")).toInt(), kPageSize);
        c.exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        c.exec(QStringLiteral(
            "CREATE TABLE Low (ID INTEGER PRIMARY KEY, Name TEXT);"
            "CREATE TABLE High (ID INTEGER PRIMARY KEY, Code TEXT, Note TEXT);"
            "CREATE INDEX High_Code ON High (Code);"
            "CREATE TABLE Gone (Bytes BLOB);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
            "INSERT INTO Low SELECT i, printf('plot %05d of the low table', i) FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) "
            "INSERT INTO High SELECT 100000 + i, CASE WHEN i = 7 THEN NULL ELSE printf('61:%05d', i) END, "
            "printf('%.600c', '*') FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
            "INSERT INTO Gone SELECT zeroblob(100) FROM n;"
            "DROP TABLE Gone;"));
    }
    // The pages of a tree of a given type ('internal', 'leaf'), in tree order.
    std::vector<quint32> pages(const char* tree, const char* type) const {
        db::Connection c(path, db::Connection::Mode::ReadOnly);
        db::Statement st = c.prepare(QStringLiteral("SELECT pageno FROM dbstat WHERE name = ?1 AND pagetype = ?2"));
        st.bind(1, QString::fromLatin1(tree));
        st.bind(2, QString::fromLatin1(type));
        std::vector<quint32> found;
        while (st.step()) found.push_back(quint32(st.int64(0)));
        return found;
    }
    // Changes the schema's text of a table: data the file already holds then breaks a rule.
    void declare(const QString& table, const QString& from, const QString& to) const {
        db::Connection c(path);
        // Another tool's edit of the schema's text: the program's own connections are defensive.
        sqlite3_db_config(c.handle(), SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
        c.exec(QStringLiteral("PRAGMA writable_schema = ON"));
        c.exec(QStringLiteral("UPDATE sqlite_master SET sql = replace(sql, ?1, ?2) WHERE name = ?3"), {from, to, table});
    }
};

// SQLite's check of the whole file on one connection, read-only as the program's check runs.
QString wholeCheck(const QString& path) {
    db::Connection c(path, db::Connection::Mode::ReadOnly);
    return c.scalar(QStringLiteral("PRAGMA quick_check")).toString();
}

}  // namespace

TEST(FileCheck, AWholeFileWithFreePagesPassesAndIsNotWritten) {
    SmallDatabase d;
    ASSERT_GE(d.pages("High", "internal").size(), 3u) << "the large table's tree is not three levels deep";
    ASSERT_GT(db::Connection(d.path, db::Connection::Mode::ReadOnly).scalar("PRAGMA freelist_count").toInt(), 2);
    const QByteArray before = fileBytes(d.path);
    {
        // Checked in parts, not handed to the whole check.
        const db::Connection c(d.path, db::Connection::Mode::ReadOnly);
        QString result;
        EXPECT_TRUE(db::QuickCheckInParts(c, &result));
        EXPECT_EQ(result, QStringLiteral("ok"));
    }
    QString problem;
    EXPECT_EQ(db::QuickCheckFile(d.path, &problem), db::FileCheck::Whole) << problem.toStdString();
    EXPECT_EQ(fileBytes(d.path), before);
}

TEST(FileCheck, DamageOnlyTheWholeFileShowsIsFound) {
    const struct {
        const char* what;
        std::function<void(SmallDatabase&, QByteArray&)> damage;
        bool foundInParts = true;  // otherwise the parts hand the file to the whole check
    } cases[] = {
        {"a leaf of one table's tree also linked from another's (its own leaf left unused)",
         [](SmallDatabase& d, QByteArray& b) {
             // The low table's last child becomes a leaf of the high table, whose rowids all
             // follow the low table's: each tree alone still holds together.
             const quint32 root = d.pages("Low", "internal").front();
             putNumber(b, pageStart(root) + 8, d.pages("High", "leaf").front());
         }},
        {"a freelist leaf that is a page of a table",
         [](SmallDatabase& d, QByteArray& b) {
             const quint32 trunk = number(b, 32);
             ASSERT_GT(number(b, pageStart(trunk) + 4), 0u);
             putNumber(b, pageStart(trunk) + 8, d.pages("Low", "leaf").back());
         }},
        {"a freelist trunk that goes on into a page of a table",
         [](SmallDatabase& d, QByteArray& b) {
             quint32 trunk = number(b, 32);
             while (number(b, pageStart(trunk)) != 0) trunk = number(b, pageStart(trunk));
             putNumber(b, pageStart(trunk), d.pages("High", "leaf").back());
         }},
        {"a page nothing uses",
         [](SmallDatabase&, QByteArray& b) {
             putNumber(b, 28, number(b, 28) + 1);  // the header's page count, valid for this change
             b.append(QByteArray(kPageSize, '\0'));
         }},
        {"a NULL in a NOT NULL column of a table with indexes",
         [](SmallDatabase& d, QByteArray& b) {
             d.declare(QStringLiteral("High"), QStringLiteral("Code TEXT"), QStringLiteral("Code TEXT NOT NULL"));
             b = fileBytes(d.path);
         }},
        {"the rowids of a large table's subtrees out of order at its root",
         [](SmallDatabase& d, QByteArray& b) {
             // The root's first two children swapped: each subtree and every page's use as before.
             const qsizetype root = pageStart(d.pages("High", "internal").front());
             ASSERT_EQ(quint8(b[root]), 5) << "the root is not a table's interior page";
             const qsizetype first = root + (quint8(b[root + 12]) << 8 | quint8(b[root + 13]));
             const qsizetype second = root + (quint8(b[root + 14]) << 8 | quint8(b[root + 15]));
             const quint32 child = number(b, first);
             putNumber(b, first, number(b, second));
             putNumber(b, second, child);
         },
         false},
        {"a large table's root counting its fragment bytes wrong",
         [](SmallDatabase& d, QByteArray& b) {
             const qsizetype root = pageStart(d.pages("High", "internal").front());
             b[root + 7] = char(quint8(b[root + 7]) + 1);
         }},
        {"a leaf deep in a large table overwritten",
         [](SmallDatabase& d, QByteArray& b) {
             const std::vector<quint32> leaves = d.pages("High", "leaf");
             b.replace(pageStart(leaves[leaves.size() / 2]), kPageSize, QByteArray(kPageSize, char(0x5a)));
         }},
        {"an index page overwritten",
         [](SmallDatabase& d, QByteArray& b) {
             b.replace(pageStart(d.pages("High_Code", "leaf").front()), kPageSize, QByteArray(kPageSize, char(0x5a)));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmallDatabase d;
        QByteArray damaged = fileBytes(d.path);
        c.damage(d, damaged);
        writeBytes(d.path, damaged);
        ASSERT_NE(wholeCheck(d.path), QStringLiteral("ok")) << "SQLite's own check finds nothing";
        {
            // The parts find it themselves (a finding, or damage they ran into); the whole check
            // only confirms it.
            const db::Connection conn(d.path, db::Connection::Mode::ReadOnly);
            QString found;
            bool checkedInParts = false;
            try {
                checkedInParts = db::QuickCheckInParts(conn, &found);
            } catch (const std::exception&) {
                checkedInParts = true;
                found = QStringLiteral("damage");
            }
            if (c.foundInParts) EXPECT_TRUE(checkedInParts && found != QStringLiteral("ok")) << found.toStdString();
            else EXPECT_TRUE(!checkedInParts || found != QStringLiteral("ok")) << "the parts passed it";
        }
        QString problem;
        EXPECT_EQ(db::QuickCheckFile(d.path, &problem), db::FileCheck::Damaged);
        EXPECT_FALSE(problem.isEmpty());
        EXPECT_EQ(fileBytes(d.path), damaged) << "the damaged file was written to";
    }
}

namespace {
// The connections SQLite opens, and the check statements they run, while it is installed.
struct CheckWork {
    static inline std::atomic<int> connections{0}, checks{0};
    static int traced(unsigned, void*, void* statement, void*) {
        if (std::strstr(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)), "quick_check")) ++checks;
        return 0;
    }
    static int counted(sqlite3* db, const char**, const sqlite3_api_routines*) {
        ++connections;
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, traced, nullptr);
        return SQLITE_OK;
    }
    CheckWork() {
        connections = 0;
        checks = 0;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(counted));
    }
    ~CheckWork() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(counted)); }
};
}  // namespace

// A file of many tables (another program's, beside a project's own) is judged at about what
// SQLite's own check of it costs: checked whole, on one connection, by one statement, rather than
// a part per table on connections that each read its whole schema again. What is whole passes;
// damage in any of its tables is found.
TEST(FileCheck, AFileOfManyTablesIsCheckedWholeOnOneConnection) {
    const auto make = [](const QString& path) {
        db::Connection c(path, db::Connection::Mode::ReadWriteCreate);
        c.exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        db::Transaction tr(c);
        for (int i = 1; i <= 400; ++i)
            c.exec(QStringLiteral("CREATE TABLE \"Other %1\" (Key INTEGER PRIMARY KEY, Caption TEXT NOT NULL);"
                                  "INSERT INTO \"Other %1\" VALUES (1, 'first'), (2, 'second');")
                       .arg(i));
        tr.commit();
    };
    const struct {
        const char* what;
        bool damaged;
        int reads;  // damage found by the read that takes no lock is confirmed holding the file
    } cases[] = {{"whole", false, 1}, {"one table's page overwritten", true, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestDir dir;
        const QString path = dir.file(QStringLiteral("many.velm"));
        make(path);
        if (c.damaged) {
            const int root = db::Connection(path, db::Connection::Mode::ReadOnly)
                                 .scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'Other 200'"))
                                 .toInt();
            QByteArray bytes = fileBytes(path);
            bytes.replace(pageStart(quint32(root)), kPageSize, QByteArray(kPageSize, char(0x5a)));
            writeBytes(path, bytes);
        }
        ASSERT_EQ(wholeCheck(path) == QStringLiteral("ok"), !c.damaged);
        const QByteArray before = fileBytes(path);
        CheckWork work;
        QString problem;
        EXPECT_EQ(db::QuickCheckFile(path, &problem), c.damaged ? db::FileCheck::Damaged : db::FileCheck::Whole)
            << problem.toStdString();
        EXPECT_EQ(work.connections, c.reads);
        EXPECT_EQ(work.checks, c.reads);
        EXPECT_EQ(fileBytes(path), before) << "the file was written to";
    }
}
