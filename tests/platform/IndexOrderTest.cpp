// The indexes under NOCASE whose order an SQLite tool made (its NOCASE folds Latin letters only) are
// found by a read of each in its order and rebuilt, those alone; an index in the program's order is
// read, not rebuilt.
#include "OtherProgramSql.h"
#include "TempDir.h"
#include "platform/db/Connection.h"
#include "platform/db/IndexOrder.h"
#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <optional>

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

// A read of the indexes' order begun before the connection that rebuilds opens (the open's, beside
// its check of the file) spares that connection only the read of an index it found in order, and
// only while the file is as it was when the read began: a tool's rows written since, into the file
// or still in the tool's log, are found and rebuilt all the same.
TEST(IndexOrder, AReadBegunBeforeTheOpenCountsOnlyWhileTheFileIsAsItWasRead) {
    const char* toolsRows = "INSERT INTO t (name) VALUES ('аист'), ('Ясень'), ('Дуб'), ('Клен'), ('ёж')";
    enum class Tool { None, Before, AfterIntoTheFile, AfterInItsLog };
    const struct {
        const char* what;
        Tool tool;
        bool stopped;    // the read stopped before it is asked
        bool logBeside;  // the program has the file open as the read begins
        int readHere;    // indexes read again by the connection that rebuilds
        bool rebuilt;
    } cases[] = {
        {"the file as it was read", Tool::None, false, false, 0, false},
        {"a tool's rows before the read", Tool::Before, false, false, 1, true},
        {"a tool's rows after the read, in the file", Tool::AfterIntoTheFile, false, false, 1, true},
        {"a tool's rows after the read, in its log", Tool::AfterInItsLog, false, false, 1, true},
        {"the read stopped", Tool::None, true, false, 1, false},
        {"a log beside the file as the read begins", Tool::None, false, true, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestDir dir;
        const QString path = dir.file(QStringLiteral("t.db"));
        {
            Connection made(path, Connection::Mode::ReadWriteCreate);
            made.exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT COLLATE NOCASE, n INTEGER)"));
            made.exec(QStringLiteral("CREATE INDEX i ON t (name)"));
            made.exec(QStringLiteral("CREATE INDEX j ON t (n)"));
            made.exec(QStringLiteral("INSERT INTO t (name, n) VALUES ('Apple', 1), ('береза', 2), ('Ёлка', 3)"));
        }
        if (c.tool == Tool::Before) OtherProgramSql(path, toolsRows);
        std::optional<Connection> programs;
        if (c.logBeside) programs.emplace(path);
        IndexOrderReadAhead ahead(path);
        ahead.wait();
        if (c.stopped) ahead.stop();
        programs.reset();
        if (c.tool == Tool::AfterIntoTheFile) OtherProgramSql(path, toolsRows);
        // The tool keeps the file open, its rows in its log.
        sqlite3* tool = nullptr;
        if (c.tool == Tool::AfterInItsLog) {
            ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &tool, SQLITE_OPEN_READWRITE, nullptr),
                      SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(tool, "PRAGMA wal_autocheckpoint = 0", nullptr, nullptr, nullptr), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(tool, toolsRows, nullptr, nullptr, nullptr), SQLITE_OK);
        }
        {
            Connection opened(path);
            int readHere = -1;
            EXPECT_EQ(RepairTextIndexOrder(opened, &ahead, &readHere),
                      c.rebuilt ? QStringList{QStringLiteral("i")} : QStringList{});
            EXPECT_EQ(readHere, c.readHere);
            EXPECT_EQ(opened.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
            EXPECT_EQ(opened.scalar(QStringLiteral("SELECT COUNT(*) FROM t WHERE name = 'ЯСЕНЬ'")).toInt(),
                      c.tool == Tool::None ? 0 : 1);
        }
        sqlite3_close(tool);
    }
}
