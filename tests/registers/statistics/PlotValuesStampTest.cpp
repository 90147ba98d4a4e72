// The stamp of the plot values a statistics table describes: every value the statistics read
// changes it, and the stamp a run takes in its scan is the one the export's check takes afresh.
#include "StatisticsProject.h"
#include "registers/statistics/PlotValuesStamp.h"
#include <gtest/gtest.h>

using namespace velm::registers;

namespace {

class PlotValuesStampTest : public ::testing::Test {
protected:
    void SetUp() override { p.useTwoDigitsWithoutMinimum(); }
    StatisticsProject p;
};

}  // namespace

// Each change of what the statistics read gives another stamp, and undoing it gives the old
// one back; a value that differs only past the fifteenth digit (which changes a sum's last
// bits) counts as a change too.
TEST_F(PlotValuesStampTest, EveryValueTheStatisticsReadChangesTheStamp) {
    const QString before = PlotValuesStamp(p.db);
    EXPECT_EQ(PlotValuesStamp(p.db), before) << "the same values, the same stamp";
    const QString plot = QString::number(p.refA1);
    const struct {
        const char* change;
        QString sql, undo;
    } cases[] = {
        {"address code", "UPDATE Parcels SET KLADR = '3400200000000' WHERE ID = " + plot,
         "UPDATE Parcels SET KLADR = '" + kDistrictA + "' WHERE ID = " + plot},
        {"segment", "UPDATE Parcels SET SegmentID = " + QString::number(p.seg3) + " WHERE ID = " + plot,
         "UPDATE Parcels SET SegmentID = " + QString::number(p.seg1Ref) + " WHERE ID = " + plot},
        {"segment cleared", "UPDATE Parcels SET SegmentID = NULL WHERE ID = " + plot,
         "UPDATE Parcels SET SegmentID = " + QString::number(p.seg1Ref) + " WHERE ID = " + plot},
        {"calculation type", "UPDATE Parcels SET CalcNo = 5 WHERE ID = " + plot, "UPDATE Parcels SET CalcNo = 2 WHERE ID = " + plot},
        {"area", "UPDATE Parcels SET Area = 101 WHERE ID = " + plot, "UPDATE Parcels SET Area = 100 WHERE ID = " + plot},
        {"value", "UPDATE Parcels SET Cost = 1001 WHERE ID = " + plot, "UPDATE Parcels SET Cost = 1000 WHERE ID = " + plot},
        {"value past the fifteenth digit", "UPDATE Parcels SET Cost = 1000.0000000000001 WHERE ID = " + plot,
         "UPDATE Parcels SET Cost = 1000 WHERE ID = " + plot},
        {"value cleared", "UPDATE Parcels SET Cost = NULL WHERE ID = " + plot, "UPDATE Parcels SET Cost = 1000 WHERE ID = " + plot},
        {"specific value", "UPDATE Parcels SET SCCost = 3 WHERE ID = " + plot, "UPDATE Parcels SET SCCost = NULL WHERE ID = " + plot},
        {"easement", "UPDATE Parcels SET Servitut = 5 WHERE ID = " + plot, "UPDATE Parcels SET Servitut = NULL WHERE ID = " + plot},
        {"easement percent", "UPDATE Parcels SET ServitutPercent = 5 WHERE ID = " + plot,
         "UPDATE Parcels SET ServitutPercent = NULL WHERE ID = " + plot},
        {"cap", "UPDATE Parcels SET AvSCCost = 7 WHERE ID = " + plot, "UPDATE Parcels SET AvSCCost = NULL WHERE ID = " + plot},
        {"a plot deleted", "DELETE FROM Parcels WHERE ID = " + plot, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        ASSERT_EQ(PlotValuesStamp(p.db), before);
        p.db.exec(c.sql);
        EXPECT_NE(PlotValuesStamp(p.db), before);
        if (!c.undo.isEmpty()) p.db.exec(c.undo);
    }
    const QString fewer = PlotValuesStamp(p.db);
    p.addSegmentPlot(kDistrictA, p.seg3, 2, 10, 70.0);
    EXPECT_NE(PlotValuesStamp(p.db), fewer) << "a plot added";
}

// A run stamps its table with the values it describes: a run that writes nothing takes the
// stamp in its scan, a run that writes the caps after them; either is what a fresh stamp of the
// project gives, so that the export accepts the figures until a value changes.
TEST_F(PlotValuesStampTest, ARunsStampIsThatOfTheProjectAfterIt) {
    for (bool withoutCorrection : {false, true, false}) {
        SCOPED_TRACE(withoutCorrection ? "without correction" : "with correction");
        StatTable<DISTRICT_STAT> table;
        ASSERT_TRUE(RunSegmentStatistics(p.db, p.nodes(), withoutCorrection, table).computed);
        EXPECT_EQ(table.valuesStamp, PlotValuesStamp(p.db));
    }
    const QString before = PlotValuesStamp(p.db);
    StatTable<DISTRICT_STAT> table;
    p.db.exec("UPDATE Parcels SET AvSCCost = 1 WHERE ID = " + QString::number(p.cappedA));
    ASSERT_TRUE(RunSegmentStatistics(p.db, p.nodes(), true, table).computed);
    EXPECT_EQ(table.valuesStamp, PlotValuesStamp(p.db));
    EXPECT_EQ(table.valuesStamp, before) << "the rewrite puts back the caps of before";
}
