#include "excel/import/TableColumns.h"
#include "platform/db/DbError.h"
#include <gtest/gtest.h>

using velm::excel::RowValues;

namespace {
// The names and values of a row, as "name=value" in their order.
QStringList contents(const RowValues& v) {
    QStringList out;
    for (qsizetype i = 0; i < v.size(); ++i) out << v.names()[std::size_t(i)] + QLatin1Char('=') + v.value(i).toString();
    return out;
}
}  // namespace

// A row emptied for the next one names its columns anew: in the same order, in another, a
// column twice, fewer or more, after a cut; each column holds one value, the last one set.
TEST(RowValues, EachRowNamesItsColumnsOnceWhateverTheRowBefore) {
    const QString a = QStringLiteral("A"), b = QStringLiteral("B"), c = QStringLiteral("C");
    const QString otherB = QString::fromLatin1("B");  // the same name held apart
    struct Case {
        const char* what;
        std::vector<std::pair<QString, int>> sets;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"the same order", {{a, 1}, {b, 2}, {c, 3}}, {"A=1", "B=2", "C=3"}},
        {"the row before's second column first, and again", {{b, 1}, {b, 2}}, {"B=2"}},
        {"the same order", {{a, 1}, {b, 2}, {c, 3}}, {"A=1", "B=2", "C=3"}},
        {"another order", {{b, 1}, {a, 2}, {c, 3}}, {"B=1", "A=2", "C=3"}},
        {"the first column again", {{b, 1}, {b, 2}, {a, 3}}, {"B=2", "A=3"}},
        {"a name held apart", {{a, 1}, {otherB, 2}, {b, 3}, {c, 4}}, {"A=1", "B=3", "C=4"}},
        {"fewer", {{a, 1}}, {"A=1"}},
        {"more again", {{a, 1}, {b, 2}, {c, 3}, {a, 4}}, {"A=4", "B=2", "C=3"}},
        {"the same order again", {{a, 1}, {b, 2}, {c, 3}, {b, 5}}, {"A=1", "B=5", "C=3"}},
    };
    RowValues v;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        v.clear();
        for (const auto& [name, value] : k.sets) v.setInt64(name, value);
        EXPECT_EQ(contents(v), k.expected);
    }
    // Cut after its first column, a row names its second one once more.
    v.clear();
    v.setInt64(a, 1);
    v.setInt64(b, 2);
    v.setInt64(c, 3);
    v.truncate(1);
    v.setInt64(b, 7);
    v.setInt64(a, 8);
    EXPECT_EQ(contents(v), (QStringList{"A=8", "B=7"}));
}

// A statement of the row loop is run again and again without being reset first: whatever ended
// its run before (a row stored, a row refused by a constraint, a refused ID), the next run stores
// its own values and nothing of the row before.
TEST(RowWriter, EachRunStoresItsOwnValuesWhateverEndedTheRunBefore) {
    using velm::db::Connection;
    Connection c(QString(), Connection::Mode::Memory);
    c.exec(QStringLiteral("CREATE TABLE Plots (ID INTEGER PRIMARY KEY, Number TEXT NOT NULL UNIQUE, Name TEXT, Area REAL)"));
    c.exec(QStringLiteral("CREATE TABLE Marks (PlotID INTEGER PRIMARY KEY REFERENCES Plots (ID))"));
    velm::excel::RowWriter plots(c, QStringLiteral("Plots"));
    velm::excel::CachedQuery mark(c, QStringLiteral("INSERT INTO Marks (PlotID) VALUES (?)"));
    const QString number = QStringLiteral("Number"), name = QStringLiteral("Name"), area = QStringLiteral("Area");
    struct Case {
        const char* number;
        const char* name;  // null: a null value
        double area;
        bool stored;
        qint64 markOf;  // the plot marked after it (0: none); a mark given twice or of no plot is refused
        bool marked;
    };
    const std::vector<Case> cases = {
        {"66:01:0101001:1", "Первый", 10.5, true, 1, true},
        {"66:01:0101001:1", "Повтор", 11.5, false, 1, false},  // the number again; the mark again
        {"66:01:0101001:2", nullptr, 12.5, true, 99, false},    // no such plot to mark
        {"66:01:0101001:3", "Третий", 13.5, true, 3, true},     // after two refused marks
        {"66:01:0101001:3", "", 0, false, 0, false},
        {"66:01:0101001:4", "Четвёртый", 14.5, true, 2, true},  // after a refused insert
    };
    c.begin();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.number);
        velm::excel::RowValues v;
        v.setUtf8(number, k.number);
        if (k.name)
            v.setUtf8(name, k.name);
        else
            v.setNull(name);
        v.setReal(area, k.area);
        bool stored = true;
        try {
            plots.insert(v);
        } catch (const velm::db::DbError&) {
            stored = false;
        }
        EXPECT_EQ(stored, k.stored);
        if (!k.markOf) continue;
        bool marked = true;
        try {
            mark.execWithId(k.markOf);
        } catch (const velm::db::DbError&) {
            marked = false;
        }
        EXPECT_EQ(marked, k.marked);
    }
    c.commit();
    QStringList rows;
    velm::db::Statement all = c.prepare(QStringLiteral("SELECT ID, Number, IFNULL(Name, 'NULL'), Area FROM Plots ORDER BY ID"));
    while (all.step())
        rows << QStringLiteral("%1 %2 %3 %4").arg(all.int64(0)).arg(all.text(1), all.text(2)).arg(all.real(3));
    EXPECT_EQ(rows, (QStringList{"1 66:01:0101001:1 Первый 10.5", "2 66:01:0101001:2 NULL 12.5",
                                 "3 66:01:0101001:3 Третий 13.5", "4 66:01:0101001:4 Четвёртый 14.5"}));
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT group_concat(PlotID) FROM (SELECT PlotID FROM Marks ORDER BY PlotID)")).toString(),
              QStringLiteral("1,2,3"));
}

// A value set as a variant is kept as the statement would bind it: a number as a number of its
// kind, a variant of a number's type made without a value as null, a text as a text.
TEST(RowValues, VariantsKeptAsTheyAreBound) {
    struct Case {
        const char* what;
        QVariant value;
        QVariant kept;
    };
    const Case cases[] = {
        {"a double", QVariant(2.5), QVariant(2.5)},
        {"a whole number", QVariant(qint64(1) << 40), QVariant(qint64(1) << 40)},
        {"an int", QVariant(7), QVariant(qint64(7))},
        {"a boolean", QVariant(true), QVariant(qint64(1))},
        {"a text", QVariant(QStringLiteral("Поле")), QVariant(QStringLiteral("Поле"))},
        {"null", QVariant(), QVariant()},
        {"a double made of its type alone", QVariant(QMetaType::fromType<double>()), QVariant()},
        {"a whole number made of its type alone", QVariant(QMetaType::fromType<qint64>()), QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RowValues v;
        v.set(QStringLiteral("A"), c.value);
        ASSERT_EQ(v.size(), 1);
        EXPECT_EQ(v.value(0).isNull(), c.kept.isNull());
        if (!c.kept.isNull()) {
            EXPECT_EQ(v.value(0).typeId(), c.kept.typeId());
            EXPECT_EQ(v.value(0), c.kept);
        }
    }
}
