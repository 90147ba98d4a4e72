#include "excel/import/TableColumns.h"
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
