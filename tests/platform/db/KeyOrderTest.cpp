// The ordered key list of a dataset sorted by one column is ordered in memory while the values
// are numbers; whatever the values, the order must be exactly the one SQLite's ORDER BY gives.
#include "TempDir.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/KeyOrder.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <iterator>
#include <limits>

using namespace velm::db;

namespace {

std::vector<qint64> datasetOrder(Connection& c, const QString& order) {
    DataSet ds(&c);
    ds.setSql("SELECT * FROM (SELECT ID, X, X * 2 AS Twice FROM V)");
    ds.setKeyField("ID");
    ds.setIndexFieldNames(order);
    ds.open();
    EXPECT_TRUE(ds.isWindowed());
    std::vector<qint64> keys;
    for (ds.first(); !ds.eof(); ds.next()) keys.push_back(ds.field("ID").value().toLongLong());
    return keys;
}

std::vector<qint64> sqliteOrder(Connection& c, const QString& orderBy) {
    std::vector<qint64> keys;
    Statement st = c.prepare("SELECT ID FROM (SELECT ID, X, X * 2 AS Twice FROM V) ORDER BY " + orderBy + ", ID");
    while (st.step()) keys.push_back(st.int64(0));
    return keys;
}

}  // namespace

TEST(KeyOrder, DatasetOrderIsSqlitesOrder) {
    struct Case {
        const char* name;
        const char* values;  // the X of IDs 1, 2, 3, ... as an SQL list of rows
    } cases[] = {
        {"reals with ties and nulls", "(2.5), (NULL), (-1.0), (2.5), (0.0), (NULL), (1e300), (-0.5)"},
        {"integers and reals mixed", "(3), (2.9999), (3.0), (-7), (NULL), (3.0000001), (-7.0), (0)"},
        {"integers beyond a double's precision", "(9007199254740993), (9007199254740992.0), (9007199254740992), "
                                                 "(-9223372036854775808), (9223372036854775807), (9.3e18), (-9.3e18)"},
        {"texts (left to SQLite)", "('b'), (NULL), ('A'), (1), ('a'), (2.5), ('B')"},
        {"one row", "(NULL)"},
    };
    for (const Case& c : cases) {
        TestDir dir;
        Connection conn(dir.file("k.velm"), Connection::Mode::ReadWriteCreate);
        conn.exec(QString("CREATE TABLE V (ID INTEGER PRIMARY KEY, X); INSERT INTO V (X) VALUES %1").arg(c.values));
        for (const char* column : {"X", "Twice"})
            for (const char* direction : {"", " DESC"}) {
                const QString order = QString(column) + direction;
                EXPECT_EQ(datasetOrder(conn, order), sqliteOrder(conn, "\"" + QString(column) + "\"" + direction))
                    << c.name << ", " << order.toStdString();
            }
    }
}

TEST(KeyOrder, TextsAndNonIntegerKeysAreNotOrderedInMemory) {
    TestDir dir;
    Connection conn(dir.file("k.velm"), Connection::Mode::ReadWriteCreate);
    conn.exec("CREATE TABLE V (ID INTEGER PRIMARY KEY, X); INSERT INTO V (X) VALUES (1), ('a'), (2)");
    struct Case {
        const char* name;
        const char* sql;
        bool ordered;
    } cases[] = {
        {"numbers", "SELECT ID, X FROM V WHERE ID <> 2", true},
        {"a text value", "SELECT ID, X FROM V", false},
        {"a text key", "SELECT 'k' || ID, X FROM V WHERE ID <> 2", false},
        {"no rows", "SELECT ID, X FROM V WHERE ID > 10", true},
    };
    for (const Case& c : cases) {
        Statement st = conn.prepare(c.sql);
        const auto keys = KeysOrderedByValue(st.handle(), false);
        EXPECT_EQ(keys.has_value(), c.ordered) << c.name;
    }
}

// A source that orders its own keys by a column, or by its key when the dataset has no order:
// the dataset takes that order while no filter applies and the keys are the source's; otherwise,
// and once the source changes, SQLite orders. The source reads the dataset's parameters as bound.
TEST(KeyOrder, SourceOrderIsTakenOnlyWhereItHolds) {
    TestDir dir;
    Connection conn(dir.file("k.velm"), Connection::Mode::ReadWriteCreate);
    conn.exec("CREATE TABLE V (ID INTEGER PRIMARY KEY, X); INSERT INTO V (X) VALUES (5), (3), (4), (1), (2)");
    const std::vector<qint64> byX = {4, 5, 2, 3, 1}, byKey = {1, 2, 3, 4, 5};
    // The source's own order is told apart from SQLite's: the keys from the highest down.
    const std::vector<qint64> own = {5, 4, 3, 2, 1};
    struct Case {
        const char* name;
        const char* order;  // the dataset's order
        std::optional<std::vector<qint64>> given;
        const char* filter;  // dataset filter, empty: none
        bool newSource;      // the text set again after the order
        std::vector<qint64> expected;
        const char* asked;   // what the source was asked for
    } cases[] = {
        {"the source's order", "X", own, "", false, own, "X"},
        {"nothing given", "X", std::nullopt, "", false, byX, "X"},
        {"a key given twice", "X", std::vector<qint64>{1, 1, 2, 3, 4}, "", false, byX, "X"},
        {"a filter", "X", own, "ID <> 3", false, {4, 5, 2, 1}, ""},
        {"a new source", "X", own, "", true, byX, ""},
        {"no order: the source's order of its keys", "", own, "", false, own, "ID"},
        {"no order, nothing given", "", std::nullopt, "", false, byKey, "ID"},
        {"no order and a filter", "", own, "ID <> 3", false, {1, 2, 4, 5}, ""},
        {"descending by the key", "ID DESC", own, "", false, own, "ID DESC"},
    };
    for (const Case& c : cases) {
        DataSet ds(&conn);
        ds.setSql("SELECT ID, X FROM V WHERE X <> :none");
        ds.setKeyField("ID");
        ds.setParam("none", 99);
        QString asked;
        QVariant bound;
        ds.setKeyOrder([&](Connection&, const QString& column, bool descending, const QMap<QString, QVariant>& params) {
            asked = column + (descending ? " DESC" : "");
            bound = params.value("none");
            return c.given;
        });
        if (c.newSource) ds.setSql("SELECT ID, X FROM V WHERE X <> :none");
        if (*c.filter) {
            ds.setFilter(c.filter);
            ds.setFiltered(true);
        }
        ds.setIndexFieldNames(c.order);
        ds.open();
        std::vector<qint64> keys;
        for (ds.first(); !ds.eof(); ds.next()) keys.push_back(ds.field("ID").value().toLongLong());
        EXPECT_EQ(keys, c.expected) << c.name;
        EXPECT_EQ(asked, QString(c.asked)) << c.name;
        if (*c.asked) EXPECT_EQ(bound.toInt(), 99) << c.name;
    }
}

// Texts are ordered in memory under BINARY and under the program's NOCASE (each text's sort key
// made once), in exactly SQLite's order, with numbers and nulls among them; under another
// collation, or where the column is an expression, SQLite orders.
TEST(KeyOrder, TextsOfAKnownCollationAreOrderedInMemoryAsSqliteOrdersThem) {
    const char* values =
        "('b'), (NULL), ('A'), (1), ('a'), (2.5), ('B'), (''), ('ab'), ('Ab'), ('a b'), ('a\x7f'), ('a~'), "
        "('Ёж'), ('ёж'), ('Еж'), ('еж'), ('ежа'), ('ЁЖ'), ('Ель'), ('ёлка'), ('елка'), ('Я'), ('я'), ('z'), "
        "('ß'), ('SS'), ('ss'), ('\xef\xbf\xbd'), ('\xf0\x9f\x98\x80'), ('\xef\xbc\xa1'), ('34:01:0000001:0001'), "
        "('34:01:0000001:01'), ('34:1'), (-3), (NULL), ('Ёлка'), ('е'), ('ё')";
    struct Case {
        const char* name;
        const char* declaration;  // of the column X
        const char* column;       // the result column sorted by
        bool inMemory;
    } cases[] = {
        {"NOCASE", "X TEXT COLLATE NOCASE", "X", true},
        {"BINARY", "X TEXT", "X", true},
        {"RTRIM", "X TEXT COLLATE RTRIM", "X", false},
        {"an expression", "X TEXT COLLATE NOCASE", "Y", false},
    };
    for (const Case& c : cases) {
        TestDir dir;
        Connection conn(dir.file("k.velm"), Connection::Mode::ReadWriteCreate);
        conn.exec(QString("CREATE TABLE V (ID INTEGER PRIMARY KEY, %1); INSERT INTO V (X) VALUES %2")
                      .arg(c.declaration, QString::fromUtf8(values)));
        const QString source = "SELECT * FROM (SELECT ID, X, X || '' AS Y FROM V)";
        for (const char* direction : {"", " DESC"}) {
            std::vector<qint64> bySqlite;
            Statement st = conn.prepare("SELECT ID FROM (" + source + ") ORDER BY \"" + c.column + "\"" + direction + ", ID");
            while (st.step()) bySqlite.push_back(st.int64(0));

            int sorted = 0;  // statements that asked SQLite to order
            sqlite3_trace_v2(conn.handle(), SQLITE_TRACE_STMT, [](unsigned, void* n, void* p, void*) {
                if (QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(p))).contains("ORDER BY")) ++*static_cast<int*>(n);
                return 0;
            }, &sorted);
            DataSet ds(&conn);
            ds.setSql(source);
            ds.setKeyField("ID");
            ds.setIndexFieldNames(QString(c.column) + direction);
            ds.open();
            std::vector<qint64> keys;
            for (ds.first(); !ds.eof(); ds.next()) keys.push_back(ds.field("ID").value().toLongLong());
            sqlite3_trace_v2(conn.handle(), 0, nullptr, nullptr);
            EXPECT_EQ(keys, bySqlite) << c.name << direction;
            EXPECT_EQ(sorted == 0, c.inMemory) << c.name << direction;
        }
    }
}

// The sort key of a text under NOCASE orders two texts as the collation compares them.
TEST(KeyOrder, NoCaseSortKeysCompareAsTheCollation) {
    const QStringList texts = {"", "a", "A", "ab", "aB", "a b", "Ёж", "ёж", "еж", "Еж", "ежа", "ёжа", "ё", "е", "Ё",
                               "ß", "ss", "Σ", "σ", "ς", "\U0001F600", "\uFF21", "\uFFFD", "34:01", "34:1", "z~", "z\x7f"};
    TestDir dir;
    Connection conn(dir.file("k.velm"), Connection::Mode::ReadWriteCreate);
    Statement st = conn.prepare("SELECT ?1 < ?2 COLLATE NOCASE, ?1 = ?2 COLLATE NOCASE");
    for (const QString& a : texts)
        for (const QString& b : texts) {
            st.reset();
            st.bind(1, a);
            st.bind(2, b);
            ASSERT_TRUE(st.step());
            const QByteArray ua = a.toUtf8(), ub = b.toUtf8();
            const QByteArray ka = NoCaseSortKey(ua.constData(), int(ua.size()));
            const QByteArray kb = NoCaseSortKey(ub.constData(), int(ub.size()));
            EXPECT_EQ(ka < kb, st.int64(0) != 0) << a.toStdString() << " < " << b.toStdString();
            EXPECT_EQ(ka == kb, st.int64(1) != 0) << a.toStdString() << " = " << b.toStdString();
        }
}

// An index walked gives the keys in their order, which is then only checked: equal values come
// by ascending key either way, as SQLite's ORDER BY value, key gives them. An index made under
// another order than this program's NOCASE (by another tool, which folds only ASCII letters) is
// found out by the check, and the keys are sorted as from any other read.
TEST(KeyOrder, AnIndexWalkedIsCheckedAndSortedWhereItsOrderIsNotTheCollations) {
    const char* values =
        "('b'), (NULL), ('A'), ('a'), ('B'), (''), ('ab'), ('Ab'), ('a'), ('34:01:0000001:0001'), ('34:01:0000001:01'), "
        "(NULL), ('B'), ('b'), ('z')";
    const char* cyrillic = ", ('Ёлка'), ('елка'), ('ЕЛЬ'), ('ёлка'), ('Ель'), ('ель'), ('Я'), ('я')";
    struct Case {
        const char* name;
        bool cyrillic;
        bool indexByAnotherTool;
    } cases[] = {
        {"ASCII texts, nulls and ties", false, false},
        {"Cyrillic texts under the program's NOCASE", true, false},
        {"an index made under another NOCASE", true, true},
    };
    for (const Case& c : cases) {
        TestDir dir;
        const QString file = dir.file("k.velm");
        const QString fill = QString("CREATE TABLE V (ID INTEGER PRIMARY KEY, X TEXT COLLATE NOCASE); "
                                     "INSERT INTO V (X) VALUES %1%2; CREATE INDEX V_X ON V (X)")
                                 .arg(QString::fromUtf8(values), c.cyrillic ? QString::fromUtf8(cyrillic) : QString());
        if (c.indexByAnotherTool) {
            sqlite3* raw = nullptr;
            ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &raw), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(raw, fill.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(raw);
        }
        Connection conn(file, Connection::Mode::ReadWriteCreate);
        if (!c.indexByAnotherTool) conn.exec(fill);
        for (const char* direction : {"", " DESC"}) {
            const std::string what = std::string(c.name) + direction;
            std::vector<qint64> expected, walked;
            Statement bySqlite = conn.prepare(QString("SELECT ID FROM V NOT INDEXED ORDER BY X%1, ID").arg(direction));
            while (bySqlite.step()) expected.push_back(bySqlite.int64(0));
            const QString walk = QString("SELECT ID, X FROM V ORDER BY X%1").arg(direction);
            Statement plan = conn.prepare("EXPLAIN QUERY PLAN " + walk);
            while (plan.step()) EXPECT_FALSE(plan.text(3).contains("TEMP B-TREE")) << what;
            Statement raw = conn.prepare(walk);
            while (raw.step()) walked.push_back(raw.int64(0));
            // Equal values come by descending key from an index walked backwards; the index of
            // another tool is out of this collation's order.
            EXPECT_EQ(walked == expected, !c.indexByAnotherTool && !*direction) << what;

            Statement st = conn.prepare(walk);
            const auto keys = KeysOrderedByValue(st.handle(), *direction != 0, TextOrder::NoCase, 0, true);
            ASSERT_TRUE(keys.has_value()) << what;
            EXPECT_EQ(*keys, expected) << what;
        }
    }
}

// Keys ranked by a REAL value and sorted in one comparison a pair come in the order of
// "ORDER BY value [DESC], key": values of either sign, both zeros as one value, the extremes,
// equal values by ascending key whatever the direction, negative keys below positive ones.
TEST(KeyOrder, RankedRealsSortAsTheirValuesThenTheirKeys) {
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {2.5,  -0.0, 0.0,  -2.5, 1e-320, -1e-320, inf, -inf, 2.5, -1e308,
                             1e308, 0.0, -0.0, 3.0,  -3.0,   2.5,     0.5, -0.5, 0.1, 0.30000000000000004};
    const qint64 keys[] = {7,  -3, 12, 5, std::numeric_limits<qint64>::min(), 0, 1, 2, -9, 40,
                           41, 3,  -4, 8, 9, std::numeric_limits<qint64>::max(), 10, 11, 13, 14};
    static_assert(std::size(values) == std::size(keys));
    for (const bool descending : {false, true}) {
        std::vector<RankedKey> ranked;
        std::vector<std::pair<double, qint64>> expected;
        for (size_t i = 0; i < std::size(values); ++i) {
            ranked.push_back({RealRank(values[i], descending), keys[i]});
            expected.emplace_back(values[i], keys[i]);
        }
        std::sort(expected.begin(), expected.end(), [descending](const auto& a, const auto& b) {
            if (a.first != b.first) return descending ? a.first > b.first : a.first < b.first;
            return a.second < b.second;
        });
        SortRankedKeys(ranked);
        std::vector<qint64> got, want;
        for (const RankedKey& e : ranked) got.push_back(e.key);
        for (const auto& e : expected) want.push_back(e.second);
        EXPECT_EQ(got, want) << (descending ? "descending" : "ascending");
    }
}
