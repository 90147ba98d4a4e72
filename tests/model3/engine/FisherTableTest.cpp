/*
 * Checks the computed 5 % F critical values against printed figures, and checks the Fisher table
 * that the template data fills, read by column name and degrees of freedom.
 */
#include "EngineDb.h"
#include "core/schema/TemplateData.h"
#include "model3/engine/FisherTable.h"
#include "model3/engine/ModelRecords.h"
#include <gtest/gtest.h>

using namespace velm::model3;

TEST(FisherTable, CriticalValuesMatchThePublishedFivePercentTable) {
    struct Case {
        int df1, df2;
        double value;
    };
    // Upper 5 % points of F as printed in the standard statistical tables (4 decimals).
    const Case cases[] = {{1, 1, 161.4476}, {1, 10, 4.9646}, {2, 5, 5.7861}, {3, 16, 3.2389}, {5, 30, 2.5336},
                          {8, 100, 2.0323}, {12, 20, 2.2776}, {24, 60, 1.7001}, {0, 10, 2.5379}, {0, 120, 1.2539}};
    for (const Case& c : cases) EXPECT_NEAR(FisherCriticalValue(c.df1, c.df2), c.value, 5e-4) << c.df1 << " " << c.df2;
    EXPECT_NEAR(RegularizedBeta(0.5, 2, 2), 0.5, 1e-12);
    EXPECT_NEAR(RegularizedGammaP(1.0, 1.0), 1.0 - std::exp(-1.0), 1e-12);
}

TEST(FisherTable, TemplateCarriesTheTableAndTheLookupTakesTheFirstRowAtOrAboveTheDegrees) {
    EngineDb db;
    velm::schema::FillTemplateData(db.c);
    EXPECT_EQ(db.c.scalar("SELECT COUNT(*) FROM Fisher").toInt(), static_cast<int>(FisherRows().size()));
    // Column K3 at 16 degrees matches the computed value for (3, 16).
    EXPECT_NEAR(LookupFisherValue(db.c, "K3", 16), 3.2389, 1e-4);
    // 301 and 400 read the same row, the first at or above 301.
    EXPECT_NEAR(LookupFisherValue(db.c, "K1", 301), LookupFisherValue(db.c, "K1", 400), 0.0);
    // Degrees past the last row give 0.
    EXPECT_EQ(LookupFisherValue(db.c, "K1", 200000), 0.0);
    // A column name carrying SQL text is refused with ModelError.
    EXPECT_THROW(LookupFisherValue(db.c, "K1; DROP TABLE Fisher", 3), ModelError);
}
