/*
 * Checks of the project's SQLite connection wrapper and the functions and collation it registers.
 * These cover LIKE, upper, lower and NOCASE folding Cyrillic as well as Latin case, half-to-even
 * round, rollback of uncommitted and nested transactions, bound parameters, table lookup,
 * arguments of hostile size, a connection for one thread, and typed binds. Each test opens its own
 * connection, either in memory or on a file in a TestDir, and reads answers through scalar, exec
 * or a prepared Statement.
 */
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/SqlFunctions.h"
#include "RoundedFigures.h"
#include "TempDir.h"
#include <gtest/gtest.h>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

using namespace velm::db;

namespace {
// The expression is prefixed with SELECT, so eval(c, "round(2.5)") runs "SELECT round(2.5)" and
// returns what scalar gives for it.
QVariant eval(Connection& c, const QString& expr) { return c.scalar("SELECT " + expr); }
}  // namespace

TEST(SqlFunctions, CyrillicCaseFoldingInLikeUpperLower) {
    Connection c(QString(), Connection::Mode::Memory);
    // An expected value that is an int or a text is compared as text, so 1 matches "1". An invalid
    // QVariant stands for a NULL answer.
    struct Case { const char* expr; QVariant expected; } cases[] = {
        {"'Ёлка' LIKE 'ёл%'", 1},
        {"'ВОЛГОГРАД' LIKE '%град'", 1},
        {"'Волгоград' LIKE 'в_лгоград'", 1},
        {"'Волгоград' LIKE 'Москва'", 0},
        {"'50%' LIKE '50\\%' ESCAPE '\\'", 1},
        {"'500' LIKE '50\\%' ESCAPE '\\'", 0},
        {"upper('ёлка-Ёж')", QString("ЁЛКА-ЁЖ")},
        {"lower('ВОЛГА')", QString("волга")},
        {"'Ёж' = 'ёж' COLLATE NOCASE", 1},
        {"'61:44:0012345:0007' = '61:44:0012345:0007' COLLATE NOCASE", 1},
        {"'Abc' = 'aBC' COLLATE NOCASE", 1},
        {"'abc' < 'abcd' COLLATE NOCASE", 1},
        {"'B' > 'a' COLLATE NOCASE", 1},
        {"'_' > 'Z' COLLATE NOCASE", 0},
        {"'Z' < 'Ж' COLLATE NOCASE", 1},
        {"NULL LIKE 'a'", QVariant()},
    };
    for (const auto& tc : cases) {
        const QVariant v = eval(c, tc.expr);
        // Only the last case, NULL LIKE 'a', expects NULL.
        if (!tc.expected.isValid())
            EXPECT_TRUE(v.isNull()) << tc.expr;
        else
            EXPECT_EQ(v.toString(), tc.expected.toString()) << tc.expr;
    }
}

// Halves go to the even neighbour: 2.5 becomes 2, 3.5 becomes 4 and -2.5 becomes -2. At two
// decimals, 0.125 becomes 0.12 because 2 is even, and 0.375 becomes 0.38.
TEST(SqlFunctions, RoundHalfToEven) {
    Connection c(QString(), Connection::Mode::Memory);
    struct Case { const char* expr; double expected; } cases[] = {
        {"round(2.5)", 2.0}, {"round(3.5)", 4.0}, {"round(-2.5)", -2.0},
        {"round(0.125, 2)", 0.12}, {"round(0.375, 2)", 0.38}, {"round(1234.5678, 2)", 1234.57},
        {"round(7, 0)", 7.0},
    };
    // EXPECT_DOUBLE_EQ allows a few units in the last place, while the loop below demands exact
    // equality.
    for (const auto& tc : cases) EXPECT_DOUBLE_EQ(eval(c, tc.expr).toDouble(), tc.expected) << tc.expr;
    // A stored figure's text rounded, whatever its size: the double nearest to the rounded figure.
    for (const auto& f : roundedfigures::kRoundedFigures)
        EXPECT_EQ(c.scalar("SELECT round(?1, ?2)", {f.value, f.decimals}).toDouble(), std::strtod(f.written, nullptr))
            << f.stored << " at " << f.decimals;
    // 2030 / 2000 is 1.015 as text. Rounding that text to two decimals meets a 5 after the odd
    // digit 1, so it goes up to 1.02.
    EXPECT_EQ(c.scalar("SELECT round(2030.0 / 2000, 2)").toDouble(), 1.02);
    EXPECT_TRUE(c.scalar("SELECT round(NULL, 2)").isNull());
}

// A Transaction that is destroyed without commit() undoes its writes. An inner one undoes only its
// own, and the outer commit keeps the rest, so only "outer" remains.
TEST(Connection, TransactionsRollBackUnlessCommittedAndNest) {
    TestDir t;
    Connection c(t.file("a.db"), Connection::Mode::ReadWriteCreate);
    c.exec("CREATE TABLE T (ID INTEGER PRIMARY KEY, Name TEXT)");
    {
        Transaction tr(c);
        c.exec("INSERT INTO T (Name) VALUES (?1)", {QString("a")});
    }  // rolled back
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM T").toInt(), 0);
    {
        Transaction outer(c);
        c.exec("INSERT INTO T (Name) VALUES (?1)", {QString("outer")});
        {
            Transaction inner(c);
            c.exec("INSERT INTO T (Name) VALUES (?1)", {QString("inner")});
        }  // inner rolled back only
        outer.commit();
    }
    EXPECT_EQ(c.scalar("SELECT group_concat(Name) FROM T").toString(), "outer");
}

// The text bound to ?1 is stored as it stands, quotes and semicolon included, so table T still
// exists and holds it. An error of the engine arrives as a DbError.
TEST(Connection, BoundTextIsNeverSql) {
    Connection c(QString(), Connection::Mode::Memory);
    c.exec("CREATE TABLE T (Name TEXT)");
    const QString hostile = "x'); DROP TABLE T; --";
    c.exec("INSERT INTO T VALUES (?1)", {hostile});
    EXPECT_EQ(c.scalar("SELECT Name FROM T").toString(), hostile);
    EXPECT_THROW(c.exec("SELECT * FROM Missing"), DbError);
}

TEST(Connection, TwoConnectionsShareOneFile) {
    TestDir t;
    Connection a(t.file("b.db"), Connection::Mode::ReadWriteCreate);
    a.exec("CREATE TABLE T (V INTEGER)");
    a.exec("INSERT INTO T VALUES (?1)", {42});
    // The second connection opens the same file with the default mode and sees the row the first
    // one wrote. tableExists matches "t" to T regardless of case.
    Connection b(t.file("b.db"));
    EXPECT_EQ(b.scalar("SELECT V FROM T").toInt(), 42);
    EXPECT_TRUE(b.tableExists("t"));
    EXPECT_EQ(b.columnNames("T"), QStringList{"V"});
}

// Tables are found in the parsed schema, views through the schema table: both count, in any case
// of ASCII letters, and nothing else of the main database or of another one does.
TEST(Connection, TableExistsForTablesAndViewsOfTheMainDatabaseOnly) {
    // The index, column, trigger and temporary table are set up alongside the table and view so
    // that each can be shown not to count as a table of the main database.
    Connection c(QString(), Connection::Mode::Memory);
    c.exec("CREATE TABLE Plots (ID INTEGER, Name TEXT); CREATE INDEX Plots_Name ON Plots (Name);"
           "CREATE VIEW NamedPlots AS SELECT * FROM Plots WHERE Name IS NOT NULL;"
           "CREATE TRIGGER PlotsKept AFTER DELETE ON Plots BEGIN SELECT 1; END;"
           "CREATE TEMP TABLE Scratch (V INTEGER)");
    const struct {
        const char* name;
        bool exists;
    } cases[] = {
        {"Plots", true},       {"PLOTS", true},  {"plots", true},      {"NamedPlots", true}, {"namedplots", true},
        {"Plots_Name", false}, {"ID", false},    {"PlotsKept", false}, {"Scratch", false},   {"Missing", false},
        {"", false},
    };
    // The empty name is looked up too, and it answers false.
    for (const auto& k : cases) EXPECT_EQ(c.tableExists(QString::fromLatin1(k.name)), k.exists) << k.name;
    // A connection that was never opened throws instead of answering false.
    Connection closed;
    EXPECT_THROW(closed.tableExists("Plots"), DbError);
}

// Ё sorts after Е and before Ж, and the two Ёлкин spellings fold together. So five names give four
// distinct values, and lower() makes the concatenation comparable.
TEST(SqlFunctions, NocaseOrdersRussianNamesAlphabetically) {
    Connection c(QString(), Connection::Mode::Memory);
    c.exec("CREATE TABLE T (Name TEXT COLLATE NOCASE)");
    for (const char* n : {"Яблоков", "Ёлкин", "жуков", "Елагин", "ёлкин"}) c.exec("INSERT INTO T VALUES (?1)", {QString::fromUtf8(n)});
    EXPECT_EQ(c.scalar("SELECT lower(group_concat(Name, ',')) FROM (SELECT Name FROM T ORDER BY Name)").toString(),
              QString::fromUtf8("елагин,ёлкин,ёлкин,жуков,яблоков"));
    EXPECT_EQ(c.scalar("SELECT COUNT(DISTINCT Name) FROM T").toInt(), 4);  // case folds, Ё stays apart from Е
}

TEST(SqlFunctions, NocaseOrdersLatinAndMixedTextsAsTheGeneralRuleDoes) {
    // Texts of ASCII only take a byte-by-byte path; mixed with other texts the order must not
    // change: case folded, shorter first on a common start, Latin before Cyrillic.
    Connection c(QString(), Connection::Mode::Memory);
    c.exec("CREATE TABLE T (Name TEXT COLLATE NOCASE)");
    // Here ':' (0x3A) sorts after digits and before letters, "ab" comes before "ab:" and "abc",
    // and "ab" and "AB" tie, with rowid keeping their insert order. So 'aB' matches two rows.
    for (const char* n : {"b", "23:01", "Abc", "abd", "ab", "Ёж", "ab:", "23:01:0000001", "AB"})
        c.exec("INSERT INTO T VALUES (?1)", {QString::fromUtf8(n)});
    EXPECT_EQ(c.scalar("SELECT group_concat(lower(Name), ',') FROM (SELECT Name FROM T ORDER BY Name, rowid)").toString(),
              QString::fromUtf8("23:01,23:01:0000001,ab,ab,ab:,abc,abd,b,ёж"));
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM T WHERE Name = 'aB'").toInt(), 2);
}

// Index keys share long starts, which the ASCII comparison passes over eight bytes at a time: a
// difference of case, a difference of letter, an end, or a non-ASCII letter anywhere in or after
// those eight must decide exactly as a comparison letter by letter does.
TEST(SqlFunctions, NocaseDecidesAtWhateverPlaceTheTextsFirstDiffer) {
    Connection c(QString(), Connection::Mode::Memory);
    // One statement is reused for every pair. ?1 and ?2 each appear twice and bind once, and the
    // CASE turns equal, less and greater into 0, -1 and 1.
    Statement order = c.prepare(
        "SELECT CASE WHEN ?1 = ?2 COLLATE NOCASE THEN 0 WHEN ?1 < ?2 COLLATE NOCASE THEN -1 ELSE 1 END");
    const auto compare = [&](const QString& a, const QString& b) {
        order.bind(1, a);
        order.bind(2, b);
        EXPECT_TRUE(order.step());
        const int r = static_cast<int>(order.int64(0));
        // The reset is needed before the next bind and step can reuse the statement.
        order.reset();
        return r;
    };
    const struct {
        const char *a, *b;
        int expected;
    } cases[] = {
        {"61:01:00Ёж", "61:01:00ёж", 0},        // non-ASCII after eight equal bytes
        {"abcdefghЯ", "ABCDEFGHа", 1},           // decided by the Cyrillic letters, case folded
        {"abcdefgЯ", "abcdefgа", 1},             // non-ASCII inside the first eight
        {"abcdefghЁ", "abcdefghе", 1},           // Ё files with Е, yet stays apart from it
        {"abcdefgh", "abcdefghЖ", -1},           // an end after eight equal bytes
        {"abcdefghijKLMNOPqr", "ABCDEFGHIJklmnopQR", 0},
        {"abcdefghijKLMNOPqs", "ABCDEFGHIJklmnopQR", 1},
        {"61:01:0000123:0045", "61:01:0000123:0046", -1},
        {"61:01:0000123:0045", "61:01:0000123:004", 1},
        {"3400000000000", "3400000000000", 0},
        {"3400000000000", "3400000100000", -1},
        {"_BCDEFGH", "abcdefgh", -1},             // '_' lies between the cases: folded first
    };
    for (const auto& k : cases)
        EXPECT_EQ(compare(QString::fromUtf8(k.a), QString::fromUtf8(k.b)), k.expected) << k.a << " " << k.b;

    // Texts of ASCII with long common starts against their small-lettered bytes compared.
    const char* const starts[] = {"", "61:01:0000123:", "61:01:00", "3400000000000", "AbCdEfGh"};
    const std::string letters = "09:_aAbBzZ";
    // A fixed seed makes the 3000 random pairs the same on every run. The shift drops the low bits
    // of each step.
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    // Each text is one of the shared starts followed by 0 to 11 characters drawn from a small set
    // that mixes digits, ':', '_' and both cases of letters.
    const auto text = [&] {
        std::string t = starts[next() % std::size(starts)];
        for (int n = int(next() % 12); n > 0; --n) t += letters[next() % letters.size()];
        return t;
    };
    // Only ASCII is folded, which is enough because the texts hold nothing else.
    const auto lower = [](std::string t) {
        for (char& ch : t) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        return t;
    };
    for (int i = 0; i < 3000; ++i) {
        const std::string a = text(), b = text();
        // A byte comparison of the folded texts gives the expected order. Its sign is reduced to
        // -1, 0 or 1, so -3 becomes -1, to match the CASE.
        const int expected = lower(a).compare(lower(b));
        EXPECT_EQ(compare(QString::fromStdString(a), QString::fromStdString(b)), (expected > 0) - (expected < 0))
            << a << " " << b;
    }
}

// A project's views, triggers and indexes may call every function and collation the program
// registers, with whatever arguments its rows hold: each answers any of them at once (the test
// finishes), without recursion that grows with them, and keeps the engine's own limits.
TEST(SqlFunctions, EveryFunctionAnswersHostileArgumentsWithinTheirSize) {
    Connection c(QString(), Connection::Mode::Memory);
    const QString longText(1000000, QLatin1Char('a'));
    const QString deepPattern = QStringLiteral("%a").repeated(200000);
    // Each "%a" is two bytes, so 25,000 of them make exactly 50,000 bytes. One more 'a' makes the
    // pattern too long.
    const QString longestPattern = QStringLiteral("%a").repeated(25000);  // the engine's 50,000 bytes
    const QString tooLongPattern = longestPattern + QLatin1Char('a');
    const QString manyPercents = QStringLiteral("%a%a%a%a%a%a%a%a%a%a%a%a%b");
    // These bytes are not valid UTF-8. They are used both cast to text and as a blob.
    const QByteArray notUtf8("\xC3\x28\xFF\xFE\xE2\x82", 6);
    const QString cyrillic = QString::fromUtf8("ёЖ").repeated(300000);
    const QString tooComplex = QStringLiteral("error: LIKE or GLOB pattern too complex");
    const struct {
        const char* what;
        const char* sql;
        QVariantList args;
        // An empty expected value stands for a NULL answer.
        QString expected;  // the answer as text, or "error: " and the engine's message
    } cases[] = {
        {"a pattern of 200,000 '%a'", "SELECT ?1 LIKE ?2", {longText, deepPattern}, tooComplex},
        {"a pattern of 200,000 '%a', 3 arguments", "SELECT like(?2, ?1, '\\')", {longText, deepPattern}, tooComplex},
        {"a pattern one byte over the limit", "SELECT ?1 LIKE ?2", {longText, tooLongPattern}, tooComplex},
        {"a pattern at the limit", "SELECT ?1 LIKE ?2", {longText, longestPattern}, "1"},
        {"a pattern at the limit, not matching",
         "SELECT ?1 LIKE ?2 || 'b'",
         {longText, longestPattern.chopped(2)},
         "0"},
        {"many '%' against a long text", "SELECT ?1 LIKE ?2", {longText, manyPercents}, "0"},
        {"many '%' against a long text, matching", "SELECT ?1 || 'b' LIKE ?2", {longText, manyPercents}, "1"},
        {"many '%' against a long Cyrillic text", "SELECT ?1 LIKE '%ё%ж%ё%ж%ё%ж%ё%ж%ё%ж%ё%ж%я'", {cyrillic}, "0"},
        {"one '%' before a long literal",
         "SELECT ?1 LIKE '%' || ?2 || 'b'",
         {QString(100000, 'a'), QString(1000, 'a')},
         "0"},
        {"many '_' against a long text", "SELECT ?1 LIKE ?2", {longText, QString(49999, '_') + '%'}, "1"},
        {"escaped '%' many times",
         "SELECT ?1 LIKE ?2 ESCAPE '!'",
         {QString(20000, '%'), QStringLiteral("!%").repeated(20000)},
         "1"},
        {"an escape at the end", "SELECT 'a!' LIKE 'a!' ESCAPE '!'", {}, "1"},
        {"an escape of two characters",
         "SELECT 'a' LIKE 'a' ESCAPE 'ab'",
         {},
         "error: ESCAPE expression must be a single character"},
        {"'_' on a character past the basic plane", "SELECT ?1 LIKE '_'", {QString::fromUtf8("\xF0\x9F\x98\x80")}, "1"},
        {"'%_%' on characters past the basic plane",
         "SELECT ?1 LIKE '_%_'",
         {QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x81")},
         "1"},
        {"text not UTF-8", "SELECT like('%', CAST(?1 AS TEXT))", {notUtf8}, "1"},
        {"a blob", "SELECT like('_(%', ?1)", {notUtf8}, "1"},
        {"NULL text", "SELECT NULL LIKE ?1", {deepPattern.left(100)}, ""},
        {"a NULL pattern", "SELECT ?1 LIKE NULL", {longText}, ""},
        {"a number as the pattern", "SELECT 1e308 LIKE 1e308", {}, "1"},
        {"upper of a long text", "SELECT length(upper(?1))", {longText}, "1000000"},
        {"upper of letters that grow",
         "SELECT length(upper(?1))",
         {QString::fromUtf8("ß").repeated(500000)},
         "1000000"},
        {"upper of a long text of letters that grow",
         "SELECT upper(?1) = ?2",
         {QString::fromUtf8("ßaёﬃ\xF0\x90\x90\xA8").repeated(100000),
          QString::fromUtf8("SSAЁFFI\xF0\x90\x90\x80").repeated(100000)},
         "1"},
        {"lower of a long text of letters that grow",
         "SELECT lower(?1) = ?2",
         {QString::fromUtf8("İЖ").repeated(300000), QString::fromUtf8("i\xCC\x87ж").repeated(300000)},
         "1"},
        {"lower of a long Cyrillic text", "SELECT lower(?1) = lower(upper(?1))", {cyrillic}, "1"},
        {"upper of text not UTF-8", "SELECT length(upper(CAST(?1 AS TEXT))) > 0", {notUtf8}, "1"},
        {"lower of a blob", "SELECT length(lower(?1)) > 0", {notUtf8}, "1"},
        {"upper of NULL", "SELECT upper(NULL) IS NULL", {}, "1"},
        {"round to the most digits", "SELECT round(2.5, 9223372036854775807)", {}, "2.5"},
        {"round to the fewest digits", "SELECT round(2.5, -9223372036854775808)", {}, "0"},
        {"round to more digits than a double holds", "SELECT round(0.1, 400)", {}, "0.1"},
        {"round to tens past the largest figure", "SELECT round(1.5e308, -400)", {}, "0"},
        {"round of the largest figure", "SELECT round(1.7976931348623157e308, 2) = 1.7976931348623157e308", {}, "1"},
        {"round of the smallest figure", "SELECT round(5e-324, 400) > 0", {}, "1"},
        {"round of infinity", "SELECT round(9e999, 2) = 9e999", {}, "1"},
        {"round of minus infinity", "SELECT round(-9e999) = -9e999", {}, "1"},
        {"round of not a number", "SELECT round(?1, 2)", {std::nan("")}, ""},
        {"round to infinite digits", "SELECT round(2.5, 9e999)", {}, "2.5"},
        {"round to not a number of digits", "SELECT round(2.5, ?1) IS NOT NULL", {std::nan("")}, "0"},
        {"round of a long text", "SELECT round(?1, 2) = 9e999", {QString(100000, '9')}, "1"},
        {"round of a blob", "SELECT round(?1, 2)", {notUtf8}, "0"},
        {"a value's range: infinity", "SELECT in_value_range(9e999) IS NULL", {}, "1"},
        {"a value's range: not a number", "SELECT in_value_range(?1) IS NULL", {std::nan("")}, "1"},
        {"a value's range: a long text", "SELECT in_value_range(?1) IS NULL", {longText}, "1"},
        {"a value's range: a blob", "SELECT in_value_range(?1) IS NULL", {notUtf8}, "1"},
        {"NOCASE of two long texts", "SELECT ?1 = upper(?1) COLLATE NOCASE", {longText}, "1"},
        {"NOCASE of two long Cyrillic texts", "SELECT ?1 < (upper(?1) || 'a') COLLATE NOCASE", {cyrillic}, "1"},
        {"NOCASE of texts not UTF-8", "SELECT CAST(?1 AS TEXT) = CAST(?1 AS TEXT) COLLATE NOCASE", {notUtf8}, "1"},
        {"NOCASE of an empty text", "SELECT '' < ?1 COLLATE NOCASE", {cyrillic}, "1"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        QString answer;
        try {
            const QVariant v = c.scalarList(QString::fromUtf8(tc.sql), tc.args);
            answer = v.isNull() ? QString() : v.toString();
        } catch (const DbError& e) {
            // The part of the message from " [" on is cut off, so only the engine's own words are
            // compared.
            answer = QStringLiteral("error: ") + QString::fromUtf8(e.what()).section(QStringLiteral(" ["), 0, 0);
        }
        // Only the first 200 characters are compared, which keeps a failure's output short for the
        // million-character answers.
        EXPECT_EQ(answer.left(200).toStdString(), tc.expected.toStdString());
    }
}

// Indexes a project holds over the program's LIKE are read, and written, within their size.
TEST(SqlFunctions, AnIndexOverManyPercentsIsBuiltAndUsedWithinItsSize) {
    // The texts are 20,000 to 20,019 characters long. Rows with an odd i hold Latin 'a' and rows
    // with an even i hold Cyrillic 'а' (U+0430). No row ends in 'b', so the pattern answers 0 for
    // all 20.
    Connection c(QString(), Connection::Mode::Memory);
    c.exec("CREATE TABLE Users (Name TEXT)");
    for (int i = 0; i < 20; ++i)
        c.exec("INSERT INTO Users VALUES (?1)", {QString(20000 + i, i % 2 ? QLatin1Char('a') : QChar(0x0430))});
    // The index calls like once per row when it is built, and REINDEX NOCASE rebuilds it through
    // the collation. integrity_check then confirms that the stored keys match what the function
    // and collation answer now.
    c.exec("CREATE INDEX UsersLike ON Users (Name COLLATE NOCASE, like('%a%a%a%a%a%a%a%a%a%a%a%a%b', Name))");
    c.exec("REINDEX NOCASE");
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM Users WHERE like('%a%a%a%a%a%a%a%a%a%a%a%a%b', Name) = 0").toInt(), 20);
    EXPECT_EQ(c.scalar("PRAGMA integrity_check").toString(), "ok");
}

// A connection for one thread has no mutex of its own, yet is the same connection: the
// project's SQL functions, transactions and writes seen by others. The default stays guarded.
TEST(Connection, OneThreadConnectionSkipsItsMutexOnly) {
    TestDir t;
    Connection shared(t.file("c.db"), Connection::Mode::ReadWriteCreate);
    // sqlite3_db_mutex returns NULL only for a connection opened without its own mutex. The
    // default connection has one and the one-thread connection does not.
    EXPECT_NE(sqlite3_db_mutex(shared.handle()), nullptr);
    shared.exec("CREATE TABLE T (Name TEXT)");

    Connection own(t.file("c.db"), Connection::Mode::ReadWrite, Connection::Threads::OneThread);
    EXPECT_EQ(sqlite3_db_mutex(own.handle()), nullptr);
    EXPECT_EQ(own.scalar("SELECT upper('ёлка')").toString(), QString::fromUtf8("ЁЛКА"));
    {
        Transaction tr(own);
        own.exec("INSERT INTO T VALUES (?1)", {QString("kept")});
        tr.commit();
    }
    {
        Transaction tr(own);
        own.exec("INSERT INTO T VALUES (?1)", {QString("undone")});
    }
    // The shared connection sees the committed row and not the one that was rolled back, so both
    // connections work on the same file.
    EXPECT_EQ(shared.scalar("SELECT group_concat(Name) FROM T").toString(), "kept");
    // The journal mode belongs to the file, so the second connection reports the WAL mode as well.
    EXPECT_EQ(own.scalar("PRAGMA journal_mode").toString(), "wal");
}

// The typed binds store exactly what binding the same value as a QVariant stores: texts as
// UTF-8 (beyond the basic plane too), an empty or null text as '', whole numbers and reals
// with their types, and NULL.
TEST(Statement, TypedBindsStoreWhatVariantBindsStore) {
    Connection c(QString(), Connection::Mode::Memory);
    c.exec("CREATE TABLE T (Way TEXT, V)");
    Statement byVariant = c.prepare("INSERT INTO T VALUES ('variant', ?1)");
    Statement typed = c.prepare("INSERT INTO T VALUES ('typed', ?1)");
    // The null QString and the empty one are both stored as '', as the expected text shows.
    const QString texts[] = {QString::fromUtf8("Ёлка, ул. Садовая"), QString::fromUtf8("a\U0001F600b"), QString(""),
                             QString()};
    for (const QString& t : texts) {
        byVariant.bind(1, t).exec();
        typed.bindText(1, t).exec();
    }
    // 1 shifted left by 40 is 1099511627776, which is stored as an integer and not a real.
    byVariant.bind(1, qint64(1) << 40).exec();
    typed.bindInt64(1, qint64(1) << 40).exec();
    byVariant.bind(1, 2.5).exec();
    typed.bindReal(1, 2.5).exec();
    byVariant.bind(1, QVariant()).exec();
    typed.bindNull(1).exec();
    // Each row becomes type:quoted value, so any difference in storage class or bytes between the
    // two ways shows up in the comparison.
    const QString each = "SELECT group_concat(typeof(V) || ':' || quote(V), '|') FROM T WHERE Way = ?1";
    const QString stored = c.scalar(each, {QString("variant")}).toString();
    EXPECT_EQ(c.scalar(each, {QString("typed")}).toString(), stored);
    EXPECT_EQ(stored, QString::fromUtf8("text:'Ёлка, ул. Садовая'|text:'a\U0001F600b'|text:''|text:''|"
                                        "integer:1099511627776|real:2.5|null:NULL"));
}
