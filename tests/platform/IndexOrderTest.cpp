// The indexes under NOCASE whose order an SQLite tool made (its NOCASE folds Latin letters only) are
// found by a read of each in its order and rebuilt, those alone; an index in the program's order is
// read, not rebuilt.
#include "OtherProgramSql.h"
#include "TempDir.h"
#include "platform/db/Connection.h"
#include "platform/db/IndexOrder.h"
#include <gtest/gtest.h>

using namespace velm::db;

TEST(IndexOrder, OnlyTheIndexesAToolPutOutOfTheProgramsOrderAreRebuilt) {
    const struct {
        const char* what;
        const char* index;  // made on t (a NOCASE text, a figure, a BINARY text)
        bool readable;      // read in its order; otherwise rebuilt whenever it compares under NOCASE
        bool usesNoCase;
    } cases[] = {
        {"a NOCASE text", "CREATE INDEX i ON t (name)", true, true},
        {"a NOCASE text after a figure, descending", "CREATE INDEX i ON t (n DESC, name)", true, true},
        {"a NOCASE text, descending, then the figure", "CREATE INDEX i ON t (name DESC, n)", true, true},
        {"unique, as a constraint makes it", "", true, true},
        {"a text under BINARY", "CREATE INDEX i ON t (code)", true, false},
        {"the text under BINARY, asked so", "CREATE INDEX i ON t (name COLLATE BINARY)", true, false},
        {"the text under RTRIM and NOCASE", "CREATE INDEX i ON t (code COLLATE RTRIM, name)", true, true},
        {"an expression under NOCASE", "CREATE INDEX i ON t (lower(name) COLLATE NOCASE)", false, true},
        {"a partial one", "CREATE INDEX i ON t (name) WHERE n > 0", false, true},
    };
    for (const auto& c : cases) {
        for (const bool toolsRows : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (toolsRows ? ", Cyrillic rows of a tool's" : ", the program's rows"));
            TestDir dir;
            const QString path = dir.file(QStringLiteral("t.db"));
            {
                Connection made(path, Connection::Mode::ReadWriteCreate);
                made.exec(
                    QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT COLLATE NOCASE %1, n INTEGER, "
                                   "code TEXT)")
                        .arg(*c.index ? QString() : QStringLiteral("UNIQUE")));
                if (*c.index) made.exec(QString::fromUtf8(c.index));
                made.exec(
                    QStringLiteral("INSERT INTO t (name, n, code) VALUES ('Apple', 1, 'b'), ('береза', 2, 'a '), "
                                   "('Ёлка', 3, 'a'), ('zebra', 4, 'c')"));
            }
            if (toolsRows)
                OtherProgramSql(path,
                                "INSERT INTO t (name, n, code) VALUES ('аист', 1, 'z'), ('Ясень', 1, 'z'), "
                                "('Дуб', 1, 'z'), ('Клен', 1, 'z'), ('ёж', 1, 'z')");
            Connection c2(path);
            const QStringList rebuilt = RepairTextIndexOrder(c2);
            const bool expected = c.usesNoCase && (!c.readable || toolsRows);
            const QString name = *c.index ? QStringLiteral("i") : QStringLiteral("sqlite_autoindex_t_1");
            EXPECT_EQ(rebuilt, expected ? QStringList{name} : QStringList{}) << rebuilt.join(',').toStdString();
            EXPECT_EQ(c2.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
            // Rebuilt, the order is the program's: a readable index is left alone the next time.
            if (c.readable) EXPECT_EQ(RepairTextIndexOrder(c2), QStringList{});
            if (c.usesNoCase && c.readable)
                EXPECT_EQ(c2.scalar(QStringLiteral("SELECT COUNT(*) FROM t WHERE name = 'ЯСЕНЬ'")).toInt(),
                          toolsRows ? 1 : 0);
        }
    }
}
