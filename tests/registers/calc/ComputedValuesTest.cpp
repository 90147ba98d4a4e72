// Every value the registers compute from accepted figures is a figure in range (finite, not
// negative, below 10^16) or none: figures at the edges of their ranges and past them, as a
// workbook can carry them by mistake, leave the plot without a value and named, never with an
// infinite, negative or unpublishable one, and never make a list's SQL fail.
#include "RegisterProject.h"
#include "platform/db/DataSet.h"
#include "platform/ComputedFigure.h"
#include "registers/calc/MinCostRule.h"
#include "registers/calc/RegisterList.h"
#include "registers/calc/Type1Valuation.h"
#include "registers/calc/Type5Valuation.h"
#include <gtest/gtest.h>
#include <cmath>
#include <optional>

using namespace velm::registers;

namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// Every row and column of a list as the page reads it (a dataset, the parameters bound): the
// list opens, and no cell shows "inf" or "nan".
int readWholeList(RegisterProject& p, int calcType) {
    ListRequest r;
    r.calcType = calcType;
    velm::db::DataSet ds(&p.db);
    BuildRegisterList(p.db, p.settings(), r).applyTo(ds);
    ds.open();
    int rows = 0;
    for (; !ds.eof(); ds.next()) {
        ++rows;
        for (int i = 0; i < ds.fieldCount(); ++i) {
            // The computed columns (a stored figure past every number is the input side's).
            if (!ds.fieldAt(i)->fieldName().startsWith("Servitut") && !ds.fieldAt(i)->fieldName().startsWith("Total")) continue;
            const QString text = ds.fieldAt(i)->displayText().toLower();
            EXPECT_FALSE(text.contains("inf") || text.contains("nan"))
                << "list " << calcType << ", " << ds.fieldAt(i)->fieldName().toStdString() << ": " << text.toStdString();
        }
    }
    return rows;
}

void expectValue(const QVariant& v, double expected, const std::string& what) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(v.isNull()) << what << ": " << v.toString().toStdString();
        return;
    }
    ASSERT_FALSE(v.isNull()) << what;
    EXPECT_DOUBLE_EQ(v.toDouble(), expected) << what;
}

}  // namespace

// The adjusted value (Поправка руб. and %), the total and the specific total of the lists, on the
// type's own list and on the list of every plot: inside the range they are computed, outside there
// is none.
TEST(ComputedValues, AdjustedValuesAndTotalsStayInRangeOrAreNone) {
    const struct Case {
        const char* what;
        PlotRow plot;
        double adjusted, total, specificTotal;
    } cases[] = {
        {"a plain value", {"", 2, 200, kDistrictA, {}, 5000.0}, 5000, 5000, 25},
        {"an amount at its bound", {"", 2, 200, kDistrictA, {}, 5000.0, -5000.0}, 0, 0, 0},
        {"an amount past the value", {"", 2, 200, kDistrictA, {}, 5000.0, -1e9}, kNone, kNone, kNone},
        {"a percent at its bound", {"", 2, 200, kDistrictA, {}, 5000.0, {}, -100.0}, 0, 0, 0},
        {"a percent of -250", {"", 2, 200, kDistrictA, {}, 5000.0, {}, -250.0}, kNone, kNone, kNone},
        {"a percent of 1e308", {"", 2, 200, kDistrictA, {}, 1e15, {}, 1e308}, kNone, kNone, kNone},
        {"a percent past the ceiling", {"", 2, 200, kDistrictA, {}, 1e15, {}, 1000.0}, kNone, kNone, kNone},
        {"a value near the ceiling", {"", 2, 1000, kDistrictA, {}, 9e15}, 9e15, 9e15, 9e12},
        {"a value of 1e16", {"", 2, 200, kDistrictA, {}, 1e16}, kNone, kNone, kNone},
        {"a value of 1.7e308", {"", 2, 200, kDistrictA, {}, 1.7e308}, kNone, kNone, kNone},
        {"a value of 1.02e304", {"", 2, 200, kDistrictA, {}, 1.02e304}, kNone, kNone, kNone},
        {"a tiny area", {"", 2, 1e-9, kDistrictA, {}, 1e15}, 1e15, 1e15, kNone},
        {"an area of 1e-306", {"", 2, 1e-306, kDistrictA, {}, 5000.0}, 5000, 5000, kNone},
        {"a negative area", {"", 5, -3, kDistrictA, 10.0}, kNone, kNone, kNone},
        {"a specific value times a huge area", {"", 5, 1e308, kDistrictA, 10.0}, kNone, kNone, kNone},
        {"a big specific value times a big area", {"", 5, 1e12, kDistrictA, 1e15}, kNone, kNone, kNone},
    };
    for (const Case& c : cases) {
        RegisterProject p;
        p.setVar("TypeCost6", "0");
        p.setVar("EnterCost6", "0");
        const qint64 id = p.addPlot(c.plot);
        for (int list : {c.plot.calcNo, 0}) {
            const std::string what = std::string(c.what) + (list == 0 ? " (every plot)" : "");
            expectValue(p.listed(list, id, "ServitutCost"), c.adjusted, what + ", adjusted");
            expectValue(p.listed(list, id, "TotalCost"), c.total, what + ", total");
            expectValue(p.listed(list, id, "TotalSCCost"), c.specificTotal, what + ", specific total");
            EXPECT_EQ(readWholeList(p, list), 1) << what;
        }
    }
}

// The type-6 minimum of rule 2 (the area-weighted mean of the type-6 values): a value past the
// range is left out of the mean and named; the pages' lists still read ("inf" written into their
// SQL made every one fail with "no such column: inf"), and the plot itself has no total.
TEST(ComputedValues, Type6MeanLeavesOutValuesPastTheRange) {
    const struct Case {
        const char* what;
        double bigCost, bigArea;
        double minimum;
    } cases[] = {
        {"a value of 1e308", 1e308, 500, 2500},
        {"a value past every number", INFINITY, 500, 2500},
        {"a negative value", -5000, 500, 2500},
        {"an area past any region", 1000, 1e308, 1000},
    };
    for (const Case& c : cases) {
        RegisterProject p;
        p.setVar("TypeCost6", "2");
        p.addPlot({"34:01:0000001:1", 6, 1, kDistrictA, {}, 1000.0});
        p.addPlot({"34:01:0000001:2", 6, 3, kDistrictA, {}, 3000.0});  // (1000*1 + 3000*3) / 4 = 2500
        const qint64 big = p.addPlot({"34:01:0000001:9", 6, c.bigArea, kDistrictA, {}, c.bigCost});
        const qint64 small = p.addPlot({"34:01:0000002:1", 2, 10, kDistrictA, {}, 10.0});
        const MinCostRule rule = MinCostRule::Read(p.db, p.settings());
        EXPECT_TRUE(rule.fault().isEmpty()) << c.what;
        EXPECT_DOUBLE_EQ(rule.apply(0.0, 10.0), c.minimum) << c.what;
        if (velm::ValueInRange(c.bigCost))
            EXPECT_TRUE(rule.leftOut().isEmpty()) << c.what;
        else
            EXPECT_EQ(rule.leftOut(), QStringList{"34:01:0000001:9"}) << c.what;
        for (int list : {0, 2, 6}) EXPECT_GT(readWholeList(p, list), 0) << c.what << ", list " << list;
        expectValue(p.listed(2, small, "TotalCost"), c.minimum, std::string(c.what) + ", raised plot");
        if (!velm::ValueInRange(c.bigCost)) expectValue(p.listed(6, big, "TotalCost"), kNone, c.what);
    }
}

// The type-5 valuation from its neighbours' figures: a plot whose specific value, or value, would
// be past the range (neighbour values of 1e308, or 1e200 twice), or whose lists hold an item that
// is no figure, gets none, is named in the end message and counted; the others are valued.
TEST(ComputedValues, Type5ValuesPastTheRangeAreNoneAndNamed) {
    RegisterProject p;
    const struct {
        const char* number;
        double area;
        const char *shares, *values;
        double expected;
    } plots[] = {
        {"34:01:0000005:1", 100, "100", "1e308", kNone},
        {"34:01:0000005:2", 100, "100;100", "1e200;1e200", kNone},
        {"34:01:0000005:3", 1e12, "100", "1e5", kNone},  // 1e17 roubles
        {"34:01:0000005:4", 100, "50", "200", 100},
        {"34:01:0000005:5", 100, "500", "200", kNone},
        // A share that is no figure is not read as 0 (which would value the plot at 100 from its
        // second neighbour alone).
        {"34:01:0000005:6", 100, "0x10;50", "100;200", kNone},
        // Nor is a value read as the figure 1 that the double would make of it.
        {"34:01:0000005:7", 100, "100", "1.0000000000000001", kNone},
    };
    std::vector<qint64> ids;
    for (const auto& plot : plots) {
        ids.push_back(p.addPlot({plot.number, 5, plot.area, kDistrictA, 1.0}));
        p.db.exec("UPDATE Type5 SET BorderPerimetrs = ?1, BorderSCCosts = ?2 WHERE ParcelID = ?3",
                  {plot.shares, plot.values, ids.back()});
    }
    ListRequest r;
    r.calcType = 5;
    const Type5Result result = ValueType5List(p.db, BuildRegisterList(p.db, p.settings(), r));
    for (size_t i = 0; i < ids.size(); ++i) expectValue(p.plotValue(ids[i], "SCCost"), plots[i].expected, plots[i].number);
    EXPECT_EQ(result.plotsValued, 1);
    EXPECT_EQ(result.outOfRange, 3);
    EXPECT_EQ(result.badItems, 1);
    EXPECT_EQ(result.noFigure, 2);
    const QString message = Type5EndMessage(result);
    EXPECT_TRUE(message.contains(QStringLiteral("Участок 34:01:0000005:6: в списке смежных участков не число: содержит "
                                                "неверные данные \"0x10\".")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Участок 34:01:0000005:7: в списке смежных участков: в числе "
                                                "\"1.0000000000000001\" больше значащих цифр, чем сохраняет число.")))
        << message.toStdString();
    for (const auto& plot : plots)
        EXPECT_EQ(message.contains(QString::fromLatin1(plot.number)), std::isnan(plot.expected)) << message.toStdString();
    EXPECT_FALSE(message.contains("inf"));
}

// The type-1 valuation: a land user whose soil values give a specific value past the range values
// none of its plots, and a plot whose value (specific value times area) is past it gets none; both
// are named in the end message and counted, the others valued.
TEST(ComputedValues, Type1ValuesPastTheRangeAreNoneAndNamed) {
    RegisterProject p;
    const qint64 rich = p.addLandUser("Богатый", kDistrictA);
    p.addSoilRow(rich, 10, 1e300);  // 1e296 roubles per m2
    const qint64 richPlot = p.addPlot({"34:01:0000001:1", 1, 100, kDistrictA, 5.0, 500.0});
    p.linkType1(richPlot, rich);
    const qint64 plain = p.addLandUser("Простой", kDistrictA);
    p.addSoilRow(plain, 10, 1e15);  // 1e11 roubles per m2
    const qint64 small = p.addPlot({"34:01:0000002:1", 1, 100, kDistrictA});
    const qint64 huge = p.addPlot({"34:01:0000002:2", 1, 1e6, kDistrictA, 5.0, 500.0});  // 1e17 roubles
    p.linkType1(small, plain);
    p.linkType1(huge, plain);
    Type1MeanCache cache;
    Type1Valuation v(p.db, cache);
    const Type1Valuation::Result r = v.Value({rich, plain});
    expectValue(p.plotValue(small, "Cost"), 1e13, "plot in range");
    for (qint64 id : {richPlot, huge}) {
        expectValue(p.plotValue(id, "SCCost"), kNone, "specific value out of range");
        expectValue(p.plotValue(id, "Cost"), kNone, "value out of range");
    }
    EXPECT_EQ(r.plotsWritten, 1);
    EXPECT_EQ(r.plotsOutOfRange, 2);
    const QString message = Type1Valuation::EndMessage(r, 2);
    EXPECT_TRUE(message.contains("34:01:0000002:2")) << message.toStdString();
    EXPECT_TRUE(message.contains("Богатый")) << message.toStdString();
    EXPECT_FALSE(message.contains("inf"));
}
