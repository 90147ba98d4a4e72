#include "EngineDb.h"
#include "core/schema/TemplateData.h"
#include "model3/engine/FactorCatalogue.h"
#include "model3/engine/FisherTable.h"
#include "model3/engine/Groupings.h"
#include "model3/engine/ModellingSession.h"
#include <gtest/gtest.h>

using namespace velm::model3;

namespace {

// A grouping whose only subgroup holds every plot and analog; one numeric factor with
// SCCost = 100 + 5 x (+/- a little) over 20 analogs.
struct SessionFixture {
    EngineDb db;
    qint64 factor = 0, grouping = 0;
    SessionFixture() {
        velm::schema::FillTemplateData(db.c);
        factor = AddFactor(db.c, FactorInput{"Ф", true, kUserDataSource, "м", 2, true});
        for (int i = 1; i <= 20; ++i)
            db.c.exec(QString("INSERT INTO Analogs (Name, SCCost, Exclude, FF%1) VALUES (?1, ?2, 0, ?3)").arg(factor),
                      {QString("A%1").arg(i), 100 + 5 * i + (i % 3) - 1, i});
        for (int i = 1; i <= 4; ++i) {
            db.c.exec("INSERT INTO Parcels (CadastralNo, CadastralNo2, Area, CalcNo) VALUES (?1, ?1, 10, 3)", {QString("P%1").arg(i)});
            db.c.exec(QString("INSERT INTO Type3 (ParcelID, FF%1) VALUES (?1, ?2)").arg(factor), {db.c.lastInsertRowId(), 2 + 4 * i});
        }
        grouping = CreateGrouping(db.c, "Г");
        db.c.exec("UPDATE GroupFactors SET Modeling = 1");
    }
    ModellingSession session() {
        return ModellingSession(
            db.c, [this](qint64) { return QString(" WHERE ((Type3.FF%1 >= 0) ) ").arg(factor); },
            [this](const QString& column, int df) { return LookupFisherValue(db.c, column, df); });
    }
};

}  // namespace

TEST(ModellingSession, ChoosingASubgroupFitsItsModelsAndTheChoiceIsStoredAndApplied) {
    SessionFixture f;
    ModellingSession s = f.session();
    EXPECT_EQ(s.SelectSubgroup(f.grouping), "");
    ASSERT_EQ(s.outcome(), RunOutcome::Fitted);
    EXPECT_EQ(s.plots().plots.size(), 4u);
    EXPECT_EQ(s.analogs().rows.size(), 20u);
    EXPECT_TRUE(s.anyFactorFit());
    EXPECT_FALSE(s.tooFewAnalogs());
    EXPECT_NEAR(s.state().KoefLin[1].Koef, 5.0, 0.2);
    EXPECT_NEAR(s.state().Models[0].FTable, FisherCriticalValue(1, 8), 1e-4);
    EXPECT_FALSE(IsValueDefined(f.db.c, f.grouping));

    s.Choose(AspCode::Linear);
    EXPECT_EQ(s.storedAspCode(), 1);
    EXPECT_TRUE(IsValueDefined(f.db.c, f.grouping));
    const ApplicationResult r = ApplyStoredModels(f.db.c, SubtreeLeaves(f.db.c, f.grouping), [](qint64) { return QString(); });
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(r.plotsWritten, 4);
    EXPECT_NEAR(f.db.c.scalar("SELECT SCCost FROM Parcels WHERE CadastralNo = 'P1'").toDouble(),
                s.state().KoefLin[0].Koef + 6 * s.state().KoefLin[1].Koef, 1e-9);

    // Taking the factor out of the models leaves no model: the stored choice keeps its kind
    // with null model columns, and the application passes the subgroup over.
    EXPECT_EQ(s.SetFactorModeling(0, false), "");
    EXPECT_EQ(s.outcome(), RunOutcome::NoModels);
    EXPECT_EQ(s.storedAspCode(), 1);
    EXPECT_FALSE(IsValueDefined(f.db.c, f.grouping));

    // Selecting the subgroup again with the factor back refits and stores the model again.
    s.SetFactorModeling(0, true);
    ModellingSession again = f.session();
    again.SelectSubgroup(f.grouping);
    EXPECT_TRUE(IsValueDefined(f.db.c, f.grouping));
    EXPECT_EQ(again.SelectSubgroup(std::nullopt), "");
    EXPECT_TRUE(again.state().FactorArr.empty());
}

TEST(ModellingSession, ExcludingAnalogsRefitsAndARunErrorIsReported) {
    SessionFixture f;
    ModellingSession s = f.session();
    s.SelectSubgroup(f.grouping);
    const double before = s.state().KoefLin[1].Koef;
    EXPECT_EQ(s.SetAnalogExcluded(0, true), "");
    EXPECT_EQ(f.db.c.scalar("SELECT COUNT(*) FROM Analogs WHERE Exclude <> 0").toInt(), 1);
    EXPECT_NE(s.state().KoefLin[1].Koef, before);
    // An analog with a specific value of 0 ends the run with the modelling's message.
    f.db.c.exec("UPDATE Analogs SET SCCost = 0 WHERE Name = 'A3'");
    EXPECT_EQ(s.SelectSubgroup(f.grouping), kModellingRunError);
}
