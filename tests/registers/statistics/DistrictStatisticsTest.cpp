// The district statistics against independent SQL over the same project: every figure of
// every row, the caps written by a run without correction, and the rollback of a failed rewrite.
#include "RoundedFigures.h"
#include "StatisticsProject.h"
#include "platform/db/SqlFunctions.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <utility>
#include <vector>

using namespace velm::registers;

namespace {

constexpr int kDigits = 2;

// The value of a plot written plainly: value-based types keep their value, the others their
// specific value times the area; no adjustments are set in the fixture, the minimum is 0.
// v is the value before the cap, vc after it (a cap below the specific value replaces it).
const QString kPlotValues = QStringLiteral(
    "SELECT *, CASE WHEN AvSCCost IS NOT NULL AND AvSCCost < ROUND(v / Area, 2) THEN ROUND(AvSCCost * Area, 2) "
    "ELSE v END AS vc FROM ("
    "SELECT p.ID, p.Area, p.KLADR, p.CalcNo, p.AvSCCost, sg.SegmentNo, sg.CodeCalcVRI, "
    "CASE WHEN p.CalcNo IN (2, 4, 6, 7) THEN ROUND(p.Cost, 2) ELSE ROUND(ROUND(p.SCCost, 2) * p.Area, 2) END AS v "
    "FROM Parcels p LEFT JOIN Segments sg ON p.SegmentID = sg.ID)");

struct Expected {
    double count = 0, area = 0, value = 0, min = 0, max = 0;
    double mean() const { return area > 0.001 ? velm::db::roundHalfEven(value / area, kDigits) : 0.0; }
};

// `where` selects the plots of a cell over the columns of kPlotValues (plus sv: specific value).
Expected expected(const velm::db::Connection& db, const QString& where, const QString& valueColumn = "v") {
    const QString sql = QStringLiteral(
                            "SELECT COUNT(*), TOTAL(Area), TOTAL(%1), MIN(ROUND(%1 / Area, 2)), MAX(ROUND(%1 / Area, 2)) "
                            "FROM (SELECT *, SUBSTR(KLADR, 1, 11) AS key FROM (%2)) WHERE %3")
                            .arg(valueColumn, kPlotValues, where);
    velm::db::Statement st = db.prepare(sql);
    EXPECT_TRUE(st.step());
    return {double(st.int64(0)), st.real(1), st.real(2), st.isNull(3) ? 0.0 : st.real(3), st.isNull(4) ? 0.0 : st.real(4)};
}

QString rowKey(const QString& code) { return QStringLiteral("key = '%1'").arg(code.left(11)); }
const QString kKnownKeys = QStringLiteral("key IN ('34000000000', '34001000000', '34002000000')");

template <class Row>
void expectCell(const Row& row, int slot, const Expected& e, const QString& what) {
    SCOPED_TRACE(what.toStdString());
    EXPECT_DOUBLE_EQ(row.Count[slot - 1], e.count);
    EXPECT_DOUBLE_EQ(row.Mean[slot - 1], e.count ? e.mean() : 0.0);
    EXPECT_DOUBLE_EQ(row.Min[slot - 1], e.min);
    EXPECT_DOUBLE_EQ(row.Max[slot - 1], e.max);
}

template <class Row>
void expectTotals(const Row& row, const Expected& e, const QString& what) {
    SCOPED_TRACE(what.toStdString());
    EXPECT_DOUBLE_EQ(row.TotalCount, e.count);
    EXPECT_DOUBLE_EQ(row.TotalMean, e.mean());
}

class DistrictStatisticsTest : public ::testing::Test {
protected:
    void SetUp() override { p.useTwoDigitsWithoutMinimum(); }
    StatisticsProject p;
};

}  // namespace

// Every cell of every row for the segments, without correction (which writes the caps) and
// then with it (which reads them): segments 1..14 get
// cells; plots without a segment, in segment 0 or 15 count only in the totals; the plots of an
// unknown district count nowhere and are reported; a group without values keeps 0 and does not
// pull the region's minimum to 0.
TEST_F(DistrictStatisticsTest, SegmentFiguresMatchIndependentSql) {
    for (bool withoutCorrection : {true, false}) {
        StatTable<DISTRICT_STAT> table;
        const StatRunResult r = BuildSegmentStatistics(p.db, p.settings(), p.nodes(), withoutCorrection, table);
        ASSERT_TRUE(r.computed);
        ASSERT_EQ(table.StatCount(), 3);
        EXPECT_EQ(r.unplaced.codes, QStringList{kUnknownDistrict.left(11)});
        EXPECT_EQ(r.unplaced.plots, 1);
        EXPECT_EQ(StatText(table.Stats[1].Name), QStringLiteral("Район А"));
        EXPECT_EQ(StatText(table.Stats[1].KladrCode), QStringLiteral("34001000000"));
        const QString value = withoutCorrection ? QStringLiteral("v") : QStringLiteral("vc");
        for (int row = 0; row < 3; ++row) {
            const QString keys = row == 0 ? kKnownKeys : rowKey(p.nodes()[row].code);
            for (int s = 1; s <= kStatSegments; ++s)
                expectCell(table.Stats[size_t(row)], s,
                           expected(p.db, keys + QStringLiteral(" AND SegmentNo = %1").arg(s), value),
                           QStringLiteral("row %1 segment %2").arg(row).arg(s));
            expectTotals(table.Stats[size_t(row)], expected(p.db, keys, value), QStringLiteral("row %1 totals").arg(row));
        }
    }
}

// A district's mean, minimum and maximum are rounded at the specific values' decimals as every
// figure is (its text, halves to the even neighbour, whatever its size), by segment and by
// calculation type: one plot of area 1 whose value is the figure, and a mean of 2030 / 2000.
TEST_F(DistrictStatisticsTest, FiguresAreTheirTextsRoundedBySegmentAndByCalculationType) {
    struct Case {
        double value, area;
        int decimals;
        const char* written;
    };
    std::vector<Case> cases = {{2030, 2000, 2, "1.02"}};
    for (const auto& f : roundedfigures::kRoundedFigures) cases.push_back({f.value, 1, f.decimals, f.written});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " over " << c.area << " at " << c.decimals);
        p.db.exec(QStringLiteral("DELETE FROM Parcels"));
        p.setVar(QStringLiteral("LenSCCost"), QString::number(c.decimals));
        p.setVar(QStringLiteral("LenCost"), QString::number(c.decimals));
        p.addSegmentPlot(kDistrictB, p.seg3, 2, c.area, c.value);
        const double written = std::strtod(c.written, nullptr);
        StatTable<DISTRICT_STAT> bySegment, byType;
        ASSERT_TRUE(BuildSegmentStatistics(p.db, p.settings(), p.nodes(), true, bySegment).computed);
        ASSERT_TRUE(BuildCalcTypeStatistics(p.db, p.settings(), p.nodes(), byType).computed);
        for (const auto& [table, slot] : {std::pair{&bySegment, 3}, std::pair{&byType, 2}})
            for (const size_t row : {size_t(0), size_t(2)}) {
                SCOPED_TRACE(testing::Message() << "row " << row << " slot " << slot);
                const DISTRICT_STAT& r = table->Stats[row];
                EXPECT_EQ(r.Mean[slot - 1], written);
                EXPECT_EQ(r.Min[slot - 1], written);
                EXPECT_EQ(r.Max[slot - 1], written);
                EXPECT_EQ(r.TotalMean, written);
            }
    }
}

// Plots whose code matches no node count nowhere; the message names the codes and says how
// many plots were left out, so that the user knows how far the figures fall short.
TEST_F(DistrictStatisticsTest, TheMessageSaysHowManyPlotsWereLeftOut) {
    StatTable<DISTRICT_STAT> table;
    StatRunResult r = BuildSegmentStatistics(p.db, p.settings(), p.nodes(), false, table);
    EXPECT_EQ(UnplacedPlotsMessage(r.unplaced),
              QStringLiteral("Статистика некорректная. Обнаружен непонятный КЛАДР участка: 34099000000. "
                             "Участков, не вошедших в статистику: 1."));
    // Two more plots in a town the tree does not hold, in two segments.
    p.addSegmentPlot(QStringLiteral("3400100300000"), p.seg1Ref, 2, 10, 10.0);
    p.addSegmentPlot(QStringLiteral("3400100300000"), p.seg3, 2, 10, 10.0);
    r = BuildCalcTypeStatistics(p.db, p.settings(), p.nodes(), table);
    EXPECT_EQ(r.unplaced.plots, 3);
    EXPECT_EQ(UnplacedPlotsMessage(r.unplaced),
              QStringLiteral("Статистика некорректная. Обнаружен непонятный КЛАДР участка: 34001003000, 34099000000. "
                             "Участков, не вошедших в статистику: 3."));
    EXPECT_EQ(UnplacedPlotsMessage({}), QString());
}

TEST_F(DistrictStatisticsTest, OutOfRangeSegmentsCountInTotalsOnly) {
    StatTable<DISTRICT_STAT> table;
    BuildSegmentStatistics(p.db, p.settings(), p.nodes(), false, table);
    const DISTRICT_STAT& a = table.Stats[1];
    double cells = 0;
    for (double c : a.Count) cells += c;
    EXPECT_DOUBLE_EQ(cells, 3);       // two reference plots and one capped plot
    EXPECT_DOUBLE_EQ(a.TotalCount, 6);  // and the plots without a segment, in 0 and in 15
    // Segment 3 of district B holds a plot without a value: the region's minimum is that of
    // the plots with values, not 0.
    EXPECT_GT(table.Stats[0].Min[2], 0.0);
}

// By calculation type, with the caps of a run without correction in force.
TEST_F(DistrictStatisticsTest, CalcTypeFiguresMatchIndependentSql) {
    StatTable<DISTRICT_STAT> table;
    BuildSegmentStatistics(p.db, p.settings(), p.nodes(), true, table);
    ASSERT_TRUE(BuildCalcTypeStatistics(p.db, p.settings(), p.nodes(), table).computed);
    for (int row = 0; row < 3; ++row) {
        const QString keys = row == 0 ? kKnownKeys : rowKey(p.nodes()[row].code);
        for (int k = 1; k <= kStatCalcTypes; ++k)
            expectCell(table.Stats[size_t(row)], k, expected(p.db, keys + QStringLiteral(" AND CalcNo = %1").arg(k), "vc"),
                       QStringLiteral("row %1 type %2").arg(row).arg(k));
        for (int k = kStatCalcTypes + 1; k <= kStatSegments; ++k) EXPECT_EQ(table.Stats[size_t(row)].Count[k - 1], 0.0);
        expectTotals(table.Stats[size_t(row)], expected(p.db, keys, "vc"), QStringLiteral("row %1 totals").arg(row));
    }
}

// The caps after a run without correction: the capped plots of district A get the mean of its
// reference plots (value sum over area sum); district B has no reference plot and its capped
// plot stays without a cap; every other plot's cap is cleared. A run with correction then
// shows the capped plot at most at the cap.
TEST_F(DistrictStatisticsTest, RunWithoutCorrectionRewritesTheCaps) {
    p.db.exec(QStringLiteral("UPDATE Parcels SET AvSCCost = 99"));
    StatTable<DISTRICT_STAT> table;
    const StatRunResult r = BuildSegmentStatistics(p.db, p.settings(), p.nodes(), true, table);
    EXPECT_EQ(r.districtsCapped, 1);
    // The run says what it wrote: one plot capped, one of district B left without a cap.
    EXPECT_EQ(r.plotsCapped, 1);
    EXPECT_EQ(r.plotsLeftUncapped, 1);
    EXPECT_EQ(DistrictCapsMessage(r),
              QStringLiteral("Средние значения по районам записаны участкам с кодами расчета \"01:182, 03:012, "
                             "03:093, 06:091, 06:093, 07:041, 07:051\": 1.\r\nУчастков этих кодов без среднего "
                             "значения (в районе нет участков эталонных кодов расчета): 1."));
    const Expected ref = expected(p.db, rowKey(kDistrictA) + QStringLiteral(" AND CodeCalcVRI = '01:087'"));
    ASSERT_GT(ref.area, 0.0);
    EXPECT_NEAR(p.plotValue(p.cappedA, QStringLiteral("AvSCCost")).toDouble(), ref.value / ref.area, 1e-6);
    EXPECT_TRUE(p.plotValue(p.cappedB, QStringLiteral("AvSCCost")).isNull());
    EXPECT_EQ(p.db.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels WHERE AvSCCost IS NOT NULL")).toInt(), 1);

    StatTable<DISTRICT_STAT> corrected;
    BuildSegmentStatistics(p.db, p.settings(), p.nodes(), false, corrected);
    EXPECT_LE(corrected.Stats[1].Max[1], velm::db::roundHalfEven(ref.value / ref.area, kDigits));
    EXPECT_LT(corrected.Stats[1].Max[1], table.Stats[1].Max[1]);
}

// A write that fails midway rolls back the whole rewrite, the clear included, and the table
// keeps the figures it had.
TEST_F(DistrictStatisticsTest, FailedCapRewriteRollsBack) {
    p.db.exec(QStringLiteral("UPDATE Parcels SET AvSCCost = 7"));
    p.db.exec(QStringLiteral("CREATE TRIGGER forced BEFORE UPDATE OF AvSCCost ON Parcels "
                             "WHEN NEW.AvSCCost IS NOT NULL BEGIN SELECT RAISE(ABORT, 'forced'); END"));
    StatTable<DISTRICT_STAT> table;
    EXPECT_THROW(BuildSegmentStatistics(p.db, p.settings(), p.nodes(), true, table), CapsWriteError);
    EXPECT_EQ(table.StatCount(), 0);
    EXPECT_EQ(p.db.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels WHERE AvSCCost = 7")).toInt(),
              p.db.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels")).toInt());
    EXPECT_FALSE(p.db.inTransaction());
}

TEST_F(DistrictStatisticsTest, NothingComputedWithoutNodes) {
    StatTable<DISTRICT_STAT> table;
    const StatRunResult r = BuildSegmentStatistics(p.db, p.settings(), {}, true, table);
    EXPECT_FALSE(r.computed);
    EXPECT_FALSE(r.reason.isEmpty());
    EXPECT_EQ(p.db.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels WHERE AvSCCost IS NOT NULL")).toInt(), 0);
}

TEST_F(DistrictStatisticsTest, CancelledRunLeavesTableAndCaps) {
    std::atomic<bool> cancel{true};
    RunControl control;
    control.cancel = &cancel;
    StatTable<DISTRICT_STAT> table;
    const StatRunResult r = BuildSegmentStatistics(p.db, p.settings(), p.nodes(), true, table, control);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.computed);
    EXPECT_EQ(table.StatCount(), 0);
}

// Subgroups: the figures of the type-3 plots each selects; a type-3 plot in no subgroup
// counts nowhere.
TEST_F(DistrictStatisticsTest, SubgroupFiguresMatchIndependentSql) {
    QList<StatSubgroup> subs = {{2, "Малые", {}}, {4, "Средние", {}}, {5, "Большие", {}}};

    for (double area : {10.0, 30.0, 200.0, 400.0, 5000.0})
        p.addSegmentPlot(area < 100 ? kDistrictA : kDistrictB, p.seg3, 3, area, {}, area / 10);
    subs[0].where = QStringLiteral(" WHERE Parcels.Area < 100 ");
    subs[1].where = QStringLiteral(" WHERE Parcels.Area >= 100 AND Parcels.Area < 300 ");
    subs[2].where = QStringLiteral(" WHERE Parcels.Area >= 300 AND Parcels.Area < 1000 ");
    StatTable<SUBGROUP_STAT> table;
    ASSERT_TRUE(BuildSubgroupStatistics(p.db, p.settings(), p.nodes(), subs, table).computed);
    const QStringList cells = {"Area < 100", "Area >= 100 AND Area < 300", "Area >= 300 AND Area < 1000"};
    for (int row = 0; row < 3; ++row) {
        const QString keys = (row == 0 ? kKnownKeys : rowKey(p.nodes()[row].code)) + QStringLiteral(" AND CalcNo = 3");
        for (int k = 1; k <= 3; ++k)
            expectCell(table.Stats[size_t(row)], k, expected(p.db, keys + " AND " + cells[k - 1]),
                       QStringLiteral("row %1 subgroup %2").arg(row).arg(k));
        expectTotals(table.Stats[size_t(row)], expected(p.db, keys + " AND Area < 1000"), QStringLiteral("row %1 totals").arg(row));
    }
}
