// The statistics compute each plot's value chain in C++ over one scan: a plot alone in its
// district must get exactly the total and the specific total its register list shows, under
// every minimum-cost rule and in the cases where SQL's NULLs and divisions by zero decide.
#include "RegisterProject.h"
#include "platform/SqlText.h"
#include "registers/calc/RegisterList.h"
#include "registers/statistics/PlotScan.h"
#include "registers/statistics/TextWords.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <vector>

using namespace velm::registers;

namespace {

QVariant asVariant(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }

}  // namespace

TEST(PlotScan, APlotAloneInItsDistrictHasItsRegisterTotals) {
    // Values with no more decimals than the rounding keep the register's and the statistics'
    // ways of reading them equal (the register rounds the stored value first).
    const PlotRow plots[] = {
        {"", 2, 200, "", {}, 5000.0},
        {"", 2, 200, "", {}, 300.0},                                 // below every minimum
        {"", 4, 15000, "", {}, 120.0},                               // a large plot in the bands
        {"", 7, 0, "", {}, 900.0},                                   // no area: no specific value
        {"", 2, 100, "", {}, QVariant()},                            // no value at all
        {"", 5, 2500, "", 0.5, {}, 0.0, 10.0},                       // a percent adjustment
        {"", 6, 300, "", 3.25, 800.0, 100.0, 10.0},                  // an amount wins over a percent
        {"", 6, 4000, "", 2.5, 9000.0},
        {"", 2, 50, "", {}, 4000.0, {}, {}, 12.5},                   // capped by the district mean
        {"", 3, 1000, "", 10.25, {}, QVariant(), QVariant(), 30.0},  // a cap above the value
    };
    for (int rule = 0; rule <= 3; ++rule) {
        SCOPED_TRACE(rule);
        RegisterProject p;
        p.setVar("LenSCCost", "2");
        p.setVar("LenCost", "2");
        p.setVar("TypeCost6", QString::number(rule));
        p.setVar("EnterCost6", "1500");
        p.setVar("EnterSCCost6", "4.5");
        p.db.exec("INSERT INTO MejCosts (Ot, Do, Cost, PerGa) VALUES (0, 0.05, 1000, 0), (0.05, 2, 3000, 1)");
        std::vector<qint64> ids;
        for (int i = 0; i < int(std::size(plots)); ++i) {
            PlotRow plot = plots[i];
            plot.kladr = QStringLiteral("340%1000000000").arg(i + 10, 2, 10, QLatin1Char('0'));
            ids.push_back(p.addPlot(plot));
        }
        const ScanResult scan = ScanPlots(p.db, p.settings(), ScanSlot::CalcType, false, false);
        ASSERT_EQ(scan.groups.size(), std::size(plots));
        for (int i = 0; i < int(std::size(plots)); ++i) {
            SCOPED_TRACE(i);
            const StatGroup& g = scan.groups[size_t(i)];
            EXPECT_EQ(g.count, 1);
            EXPECT_EQ(g.slot, plots[i].calcNo);
            const QVariant total = p.listed(plots[i].calcNo, ids[size_t(i)], "TotalCost");
            EXPECT_EQ(g.value, total.isNull() ? 0.0 : total.toDouble());
            EXPECT_EQ(asVariant(g.min), p.listed(plots[i].calcNo, ids[size_t(i)], "TotalSCCost"));
            EXPECT_EQ(g.min, g.max);
        }
    }
}

// The rule applied to one plot follows its SQL text, NULLs included.
TEST(PlotScan, TheMinimumRuleInCppFollowsItsSqlText) {
    RegisterProject p;
    p.db.exec("INSERT INTO MejCosts (Ot, Do, Cost, PerGa) VALUES (0, 0.5, 1000.1234567, 0), (0.5, 2, 3000, 1)");
    const struct {
        std::optional<double> value, area;
    } plots[] = {{100, 10}, {5000, 10}, {100, 10000}, {100, 30000}, {100, std::nullopt}, {std::nullopt, 10}, {-5, 0}};
    for (int rule = 0; rule <= 3; ++rule) {
        RegisterSettings s;
        s.typeCost6 = rule;
        s.enterCost6 = 1234.5678919;
        s.enterSCCost6 = 0.3333333333;
        const MinCostRule minCost = MinCostRule::Read(p.db, s);
        for (const auto& plot : plots) {
            const auto sqlValue = [](const std::optional<double>& v) { return v ? velm::SqlGeneral(*v) : QStringLiteral("NULL"); };
            const MinCostExpression expr = minCost.sql(QStringLiteral("v"), QStringLiteral("Area"));
            velm::db::Statement st = p.db.prepare(
                QStringLiteral("SELECT %1 FROM (SELECT %2 AS v, %3 AS Area)").arg(expr.sql, sqlValue(plot.value), sqlValue(plot.area)));
            BindParams(st, expr.params);
            ASSERT_TRUE(st.step());
            const QVariant expected = st.value(0);
            EXPECT_EQ(asVariant(minCost.apply(plot.value, plot.area)), expected)
                << rule << " " << sqlValue(plot.value).toStdString() << " " << sqlValue(plot.area).toStdString();
        }
    }
}

// The plots are summed per district code and slot whatever their order: many codes met in turn
// (the table of codes grows several times), codes that differ only after the district's eleven
// characters, short (of 5 and of 7 to 10 bytes), Cyrillic and missing codes, and segments of small and large IDs. The groups
// must be those of the grouped query over the same plots.
TEST(PlotScan, GroupsOfManyInterleavedCodesAreThoseOfTheGroupedQuery) {
    RegisterProject p;
    p.db.exec("INSERT INTO Segments (ID, NameVRI, CodeCalcVRI, SegmentNo) VALUES (1, 'a', '1', 1), (2, 'b', '2', 2), "
              "(70000, 'c', '3', 3), (100000, 'd', '4', NULL)");
    p.db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
              "INSERT INTO Parcels (CadastralNo, CadastralNo2, CalcNo, Area, KLADR, SegmentID) "
              "SELECT 'n' || i, 'n' || i, 2 + i % 3, 10 + i % 7, "
              "CASE i % 701 WHEN 0 THEN NULL WHEN 1 THEN '34001' WHEN 2 THEN 'Район ' || (i % 3) || ' центр' "
              "WHEN 3 THEN substr('3400100000', 1, 7 + i % 4) "
              "ELSE '34' || substr('000' || (i % 701), -3) || '000000' || (i % 5) || (i % 3) END, "
              "CASE i % 6 WHEN 0 THEN 1 WHEN 1 THEN 2 WHEN 2 THEN 70000 WHEN 3 THEN 100000 WHEN 4 THEN 555 END "
              "FROM n");
    struct Case {
        const char* what;
        ScanSlot slot;
        const char* query;
    } cases[] = {
        {"by type", ScanSlot::CalcType,
         "SELECT SUBSTR(KLADR, 1, 11), CalcNo, COUNT(*), TOTAL(Area) FROM Parcels GROUP BY 1, 2 ORDER BY 1, 2"},
        {"by segment", ScanSlot::Segment,
         "SELECT SUBSTR(Parcels.KLADR, 1, 11), Segments.SegmentNo, COUNT(*), TOTAL(Parcels.Area) FROM Parcels "
         "LEFT JOIN Segments ON Parcels.SegmentID = Segments.ID GROUP BY 1, 2 ORDER BY 1, 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScanResult scan = ScanPlots(p.db, p.settings(), c.slot, false, false);
        velm::db::Statement st = p.db.prepare(QString::fromLatin1(c.query));
        size_t i = 0;
        for (; st.step(); ++i) {
            ASSERT_LT(i, scan.groups.size());
            const StatGroup& g = scan.groups[i];
            EXPECT_EQ(g.code, st.isNull(0) ? QString() : st.text(0)) << i;
            EXPECT_EQ(g.code.isNull(), st.isNull(0)) << i;
            EXPECT_EQ(g.slot.has_value(), !st.isNull(1)) << i;
            if (g.slot && !st.isNull(1)) EXPECT_EQ(*g.slot, st.int64(1)) << i;
            EXPECT_EQ(g.count, st.int64(2)) << i;
            EXPECT_EQ(g.area, st.real(3)) << i;
        }
        EXPECT_EQ(i, scan.groups.size());
        EXPECT_GT(i, 700u);
    }
}

// A text's first bytes as two words, for every length around the two words' bounds: the bytes
// of the text in memory order, zero after its end, and nothing read past it (the text is a
// buffer of its own length, for the address sanitizer).
TEST(PlotScan, TheWordsOfATextAreItsBytesPaddedWithZeros) {
    const char* digits = "3400100000012345678";
    for (int bytes = 0; bytes <= 19; ++bytes) {
        SCOPED_TRACE(bytes);
        const std::vector<unsigned char> text(digits, digits + bytes);
        unsigned char padded[16] = {};
        std::copy_n(text.begin(), std::min(bytes, 16), padded);
        quint64 w0, w1;
        std::memcpy(&w0, padded, 8);
        std::memcpy(&w1, padded + 8, 8);
        const TextWords words = FirstWords(text.data(), bytes);
        EXPECT_EQ(words.w0, w0);
        EXPECT_EQ(words.w1, w1);
    }
}

// The type-6 minimum of rule 2 is SUM(Cost * Area) / SUM(Area) over the type-6 plots: a type-6
// plot without a value adds its area to the divisor and nothing to the sum. Plots of 1,000 x 100 m²,
// 3,000 x 300 m² and one of 100 m² without a value give (100,000 + 900,000) / 500 = 2,000 (leaving
// the plot out would give 2,500), and every reader of the rule raises a plot below it to that
// figure: the rule itself, the register lists of its type and of every plot, and the statistics.
TEST(PlotScan, TheType6MeanCountsTheAreaOfAPlotWithoutAValue) {
    RegisterProject p;
    p.setVar("TypeCost6", "2");
    p.addPlot({"34:01:0000006:1", 6, 100, kDistrictA, {}, 1000.0});
    p.addPlot({"34:01:0000006:2", 6, 300, kDistrictA, {}, 3000.0});
    const qint64 none = p.addPlot({"34:01:0000006:3", 6, 100, kDistrictA, {}, QVariant()});
    const qint64 low = p.addPlot({"34:01:0000002:1", 2, 10, kDistrictB, {}, 10.0});
    const MinCostRule rule = MinCostRule::Read(p.db, p.settings());
    EXPECT_TRUE(rule.fault().isEmpty());
    EXPECT_TRUE(rule.leftOut().isEmpty());
    EXPECT_DOUBLE_EQ(rule.apply(0.0, 10.0), 2000.0);
    for (int list : {2, 0}) EXPECT_DOUBLE_EQ(p.listed(list, low, "TotalCost").toDouble(), 2000.0) << list;
    EXPECT_TRUE(p.listed(6, none, "TotalCost").isNull());  // a plot without a value is not raised
    const ScanResult scan = ScanPlots(p.db, p.settings(), ScanSlot::CalcType, false, false);
    const auto type2 = std::find_if(scan.groups.begin(), scan.groups.end(),
                                    [](const StatGroup& g) { return g.slot == 2; });
    ASSERT_NE(type2, scan.groups.end());
    EXPECT_DOUBLE_EQ(type2->value, 2000.0);
    // A value outside the range stays out of both sums and named: the mean is still 2,000.
    p.addPlot({"34:01:0000006:9", 6, 1000, kDistrictA, {}, -5.0});
    const MinCostRule withBad = MinCostRule::Read(p.db, p.settings());
    EXPECT_DOUBLE_EQ(withBad.apply(0.0, 10.0), 2000.0);
    EXPECT_EQ(withBad.leftOut(), QStringList{"34:01:0000006:9"});
}
