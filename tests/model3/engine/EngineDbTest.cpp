// The engine's database routines over an in-memory project: factors with their columns,
// values, groupings, break ranges, model storage and the application of stored models.
#include "EngineDb.h"
#include "model3/engine/BreakRanges.h"
#include "model3/engine/FactorCatalogue.h"
#include "model3/engine/FactorLookups.h"
#include "model3/engine/Groupings.h"
#include "model3/engine/ModelApplication.h"
#include "model3/engine/ModelFit.h"
#include "model3/engine/ModellingData.h"
#include <gtest/gtest.h>

using namespace velm::model3;
using velm::db::Connection;

namespace {

// Adds a plot of calculation type 3 with its Type3 row; returns the plot id.
qint64 addPlot(Connection& c, const QString& number, double area) {
    // ?1 is bound to both cadastral columns. The Type3 row is needed because the tests write
    // factor values with UPDATEs on Type3 keyed by ParcelID, which would change nothing without
    // it.
    c.exec("INSERT INTO Parcels (CadastralNo, CadastralNo2, Area, CalcNo) VALUES (?1, ?1, ?2, 3)", {number, area});
    // Read before the Type3 insert, which would replace the last insert id.
    const qint64 id = c.lastInsertRowId();
    c.exec("INSERT INTO Type3 (ParcelID) VALUES (?1)", {id});
    return id;
}

// The column name is pasted into the SQL text because a name cannot be bound. Callers pass only
// fixed names.
QVariant plotValue(Connection& c, qint64 id, const char* column) {
    return c.scalar(QStringLiteral("SELECT %1 FROM Parcels WHERE ID = ?1").arg(column), {id});
}

// A numeric factor from user data. Tests change numeric, standart or dataSource on the returned
// copy to reach other kinds.
FactorInput numeric(const QString& name) { return FactorInput{name, true, kUserDataSource, "м", 2, true}; }

}  // namespace

TEST(FactorCatalogue, AddEditDeleteKeepTheColumnsAndTheFactorRowTogether) {
    EngineDb db;
    // The apostrophe must come back unchanged from Factors.Name. The FF column in Type3 is named
    // from the new factor id.
    const qint64 id = AddFactor(db.c, numeric("Удалённость от центра O'Brien"));
    EXPECT_EQ(db.c.scalar("SELECT Name FROM Factors WHERE ID = ?1", {id}).toString(), "Удалённость от центра O'Brien");
    EXPECT_TRUE(db.columns("Type3").contains(QString("FF%1").arg(id)));

    // Numeric to qualitative: FF goes, FI and VID come.
    FactorInput q = numeric("Тип застройки");
    q.numeric = false;
    // Editing with numeric false changes the column kind in place: the expectations below want FF
    // gone, FI in Analogs, VID in Type3, and EdIzm null.
    EditFactor(db.c, id, q);
    EXPECT_FALSE(db.columns("Analogs").contains(QString("FF%1").arg(id)));
    EXPECT_TRUE(db.columns("Analogs").contains(QString("FI%1").arg(id)));
    EXPECT_TRUE(db.columns("Type3").contains(QString("VID%1").arg(id)));
    EXPECT_TRUE(db.c.scalar("SELECT EdIzm FROM Factors WHERE ID = ?1", {id}).isNull());

    // Deleting takes both the remaining columns and the Factors row.
    DeleteFactor(db.c, id);
    EXPECT_FALSE(db.columns("Type3").contains(QString("FI%1").arg(id)));
    EXPECT_EQ(db.c.scalar("SELECT COUNT(*) FROM Factors").toInt(), 0);
}

// The blocking FF1 makes AddFactor throw. None of its work may stay: no Factors row and no FF1 in
// Type3, whatever order the statements ran in.
TEST(FactorCatalogue, AFailedColumnStatementRollsTheFactorBack) {
    EngineDb db;
    // The next factor id is 1; a column of that name already exists in Analogs.
    db.c.exec("ALTER TABLE Analogs ADD COLUMN FF1 DOUBLE");
    EXPECT_ANY_THROW(AddFactor(db.c, numeric("Площадь")));
    EXPECT_EQ(db.c.scalar("SELECT COUNT(*) FROM Factors").toInt(), 0);
    EXPECT_FALSE(db.columns("Type3").contains("FF1"));

    // Editing: a typical factor going into use whose column cannot be added stays out of use.
    db.c.exec("ALTER TABLE Analogs DROP COLUMN FF1");
    FactorInput typical = numeric("Типовой");
    typical.standart = 0;
    const qint64 id = AddFactor(db.c, typical);
    db.c.exec(QStringLiteral("ALTER TABLE Analogs ADD COLUMN FF%1 DOUBLE").arg(id));
    // Putting the factor into use now needs the column that already exists, so the edit fails.
    typical.standart = 1;
    typical.name = "Типовой (задействован)";
    EXPECT_ANY_THROW(EditFactor(db.c, id, typical));
    // Both the Standart flag and the name keep their old values, so the failed edit changes
    // nothing in Factors.
    EXPECT_EQ(db.c.scalar("SELECT Standart FROM Factors WHERE ID = ?1", {id}).toInt(), 0);
    EXPECT_EQ(db.c.scalar("SELECT Name FROM Factors WHERE ID = ?1", {id}).toString(), "Типовой");
    EXPECT_FALSE(db.columns("Type3").contains(QString("FF%1").arg(id)));
}

// Each input must throw ModelError: a data source holding SQL text, a name of only spaces, and a
// standart of 7. Parcels still existing afterwards shows the data-source text never ran.
TEST(FactorCatalogue, UnsafeOrInvalidInputIsRefused) {
    EngineDb db;
    struct Case {
        const char* what;
        FactorInput input;
    };
    FactorInput source = numeric("x");
    source.dataSource = "Area; DROP TABLE Parcels";
    FactorInput empty = numeric("  ");
    FactorInput standart = numeric("x");
    standart.standart = 7;
    for (const Case& c : {Case{"data source", source}, Case{"empty name", empty}, Case{"standart", standart}})
        EXPECT_THROW(AddFactor(db.c, c.input), ModelError) << c.what;
    EXPECT_TRUE(db.c.tableExists("Parcels"));
}

TEST(FactorCatalogue, QualitativeValuesAndThePlotsThatHoldThem) {
    EngineDb db;
    FactorInput q = numeric("Тип");
    q.numeric = false;
    const qint64 f = AddFactor(db.c, q);
    const qint64 brick = AddFactorValue(db.c, f, "Кирпич", 1);
    const qint64 wood = AddFactorValue(db.c, f, "Дерево", 2);
    // Text matching ignores surrounding spaces and case, so " кирпич " clashes with "Кирпич". Code
    // 0 is refused.
    EXPECT_THROW(AddFactorValue(db.c, f, " кирпич ", 3), ModelError);
    EXPECT_THROW(AddFactorValue(db.c, f, "Панель", 0), ModelError);
    // "Брус" shares code 2 with "Дерево", so FactorCodeCount counts distinct codes: 2, not 3.
    AddFactorValue(db.c, f, "Брус", 2);
    EXPECT_EQ(FactorCodeCount(db.c, f), 2);
    // Values sorted by text are Брус(2), Дерево(2), Кирпич(1). A repeated code is dropped, leaving
    // codes "2","1", and each code keeps the text of its first holder.
    const FactorCodes codes = FillFactorValues2(db.c, f);
    EXPECT_EQ(codes.codes, QStringList({"2", "1"}));       // ordered by text: Брус, Дерево, Кирпич
    EXPECT_EQ(codes.texts, QStringList({"Брус", "Кирпич"}));
    EXPECT_EQ(FQValuesMinCode(db.c, f), 1);
    EXPECT_EQ(FQValuesMaxCode(db.c, f), 2);

    const qint64 plot = addPlot(db.c, "01:01:0000001:1", 100);
    const QString fi = QString("FI%1").arg(f), vid = QString("VID%1").arg(f);
    // The plot's FI is set to wood's code 2 and its VID to wood's value id.
    db.c.exec(QString("UPDATE Type3 SET %1 = 2, %2 = ?1 WHERE ParcelID = ?2").arg(fi, vid), {wood, plot});
    // Recoding wood to 5 must rewrite the FI of the plot whose VID is wood.
    EditFactorValue(db.c, wood, "Дерево", 5);
    EXPECT_EQ(db.c.scalar(QString("SELECT %1 FROM Type3").arg(fi)).toInt(), 5);
    // Deleting the value must null both FI and VID on its plots.
    DeleteFactorValue(db.c, wood);
    EXPECT_TRUE(db.c.scalar(QString("SELECT %1 FROM Type3").arg(fi)).isNull());
    EXPECT_TRUE(db.c.scalar(QString("SELECT %1 FROM Type3").arg(vid)).isNull());
    (void)brick;
}

// Groupings build a Cartesian product of the break ranges of their factors, numbered "Группа n",
// and "Группа n.m" below a subgroup.
TEST(Groupings, SubgroupsPerCombinationOfRangesAndDeletionTakesDependentRows) {
    EngineDb db;
    const qint64 a = AddFactor(db.c, numeric("А фактор"));
    const qint64 b = AddFactor(db.c, numeric("Б фактор"));
    for (int i = 1; i <= 10; ++i) {
        const qint64 p = addPlot(db.c, QString("01:01:%1").arg(i), 100);
        // Factor a takes values 1..10 and b takes i % 4, that is 0..3.
        db.c.exec(QString("UPDATE Type3 SET FF%1 = ?1, FF%2 = ?2 WHERE ParcelID = ?3").arg(a).arg(b), {i, i % 4, p});
    }
    const qint64 root = CreateGrouping(db.c, "Группировка 'А'");
    EXPECT_EQ(Groupings(db.c).front().name, "Группировка 'А'");
    // A new grouping gets one GroupFactors row per factor, two here.
    EXPECT_EQ(db.c.scalar("SELECT COUNT(*) FROM GroupFactors WHERE GroupID = ?1", {root}).toInt(), 2);
    // With no break ranges written there is nothing to split on, so BuildSubgroups throws.
    EXPECT_THROW(BuildSubgroups(db.c, root), ModelError);  // no break factor yet

    // Three ranges for a, with inner bounds 3.9999 and 7.9999 (see the BreakRanges cases below).
    WriteBreakRanges(db.c, root, a, ComputeBreakRanges(1, 10, BreakWay::Intervals, 3));
    // Two groups for b: group 1 is [-0.0001, 1.9999], and group 2 has two intervals, [1.9999,
    // 3.0001] and [0.5, 0.6].
    WriteBreakRanges(db.c, root, b, {{1, -0.0001, 1.9999}, {2, 1.9999, 3.0001}, {2, 0.5, 0.6}});
    // Three a-ranges times two b-groups gives six. made[1] being (a 1, b 2) shows the a-range
    // varies slowest.
    const std::vector<qint64> made = BuildSubgroups(db.c, root);
    ASSERT_EQ(made.size(), 6u);
    QStringList names;
    for (const SubgroupRef& leaf : SubtreeLeaves(db.c, root)) names << leaf.name;
    EXPECT_EQ(names, QStringList({"Группа 1", "Группа 2", "Группа 3", "Группа 4", "Группа 5", "Группа 6"}));
    // (1, 2): the range of two intervals gives two break rows of factor b.
    EXPECT_EQ(db.c.scalar("SELECT COUNT(*) FROM GroupFactors WHERE GroupID = ?1 AND FactorID = ?2 AND Break <> 0", {made[1], b}).toInt(), 2);
    // made[5] is (a 3, b 2) and gets one Parcels3St row.
    EXPECT_EQ(db.c.scalar("SELECT COUNT(*) FROM Parcels3St WHERE GroupID = ?1", {made[5]}).toInt(), 1);

    // Subgroups of a subgroup are numbered below it.
    WriteBreakRanges(db.c, made[0], b, ComputeBreakRanges(0, 3, BreakWay::Step, 2));
    BuildSubgroups(db.c, made[0]);
    EXPECT_EQ(ChildGroups(db.c, made[0]).front().name, "Группа 1.1");

    // Deleting from the root must take every level and its GroupFactors and Parcels3St rows.
    DeleteGroupTree(db.c, root, false);
    for (const char* table : {"Groups3", "GroupFactors", "Parcels3St"})
        EXPECT_EQ(db.c.scalar(QString("SELECT COUNT(*) FROM %1").arg(table)).toInt(), 0) << table;
}

TEST(BreakRanges, WholeNumberBoundsOfEachWay) {
    struct Case {
        const char* what;
        double min, max;
        BreakWay way;
        double amount;
        std::vector<std::pair<double, double>> ranges;
    };
    // The outer bounds are the floor of the minimum minus 0.0001 and the ceiling of the maximum
    // plus 0.0001: 0.2 gives -0.0001, -3.7 gives -4.0001, 24.4 gives 25.0001. Inner bounds sit
    // 0.0001 below a whole number, so a whole value on a bound, such as 4, falls in the upper
    // range.
    const Case cases[] = {
        {"3 intervals", 1, 10, BreakWay::Intervals, 3, {{0.9999, 3.9999}, {3.9999, 7.9999}, {7.9999, 10.0001}}},
        {"step 4", 1, 10, BreakWay::Step, 4, {{0.9999, 4.9999}, {4.9999, 10.0001}}},
        {"not broken", 1, 10, BreakWay::None, 0, {{0.9999, 10.0001}}},
        {"four codes", 1, 4, BreakWay::Intervals, 4, {{0.9999, 1.9999}, {1.9999, 2.9999}, {2.9999, 3.9999}, {3.9999, 4.0001}}},
        {"fractional data", 0.2, 3.7, BreakWay::Intervals, 2, {{-0.0001, 1.9999}, {1.9999, 4.0001}}},
        // The outer bounds reach past data that are not whole: 0.6 is not left below 0.9999,
        // nor 24.86 or 24.4 above 24.0001.
        {"distance 0.6 .. 24.86", 0.6, 24.86, BreakWay::Intervals, 2, {{-0.0001, 12.9999}, {12.9999, 25.0001}}},
        {"maximum 24.4", 1, 24.4, BreakWay::Intervals, 2, {{0.9999, 12.9999}, {12.9999, 25.0001}}},
        {"negative minimum", -3.7, 5, BreakWay::Step, 4, {{-4.0001, -0.0001}, {-0.0001, 5.0001}}},
    };
    for (const Case& c : cases) {
        const std::vector<BreakRange> ranges = ComputeBreakRanges(c.min, c.max, c.way, c.amount);
        ASSERT_EQ(ranges.size(), c.ranges.size()) << c.what;
        for (size_t i = 0; i < ranges.size(); ++i) {
            // Group numbers run 1, 2, ... in range order.
            EXPECT_EQ(ranges[i].groupNo, int(i) + 1) << c.what;
            EXPECT_NEAR(ranges[i].minValue, c.ranges[i].first, 1e-9) << c.what;
            EXPECT_NEAR(ranges[i].maxValue, c.ranges[i].second, 1e-9) << c.what;
        }
        // Every value of the data falls in a range: the first takes the minimum, the last the maximum.
        EXPECT_LE(ranges.front().minValue, c.min) << c.what;
        EXPECT_GE(ranges.back().maxValue, c.max) << c.what;
    }
    // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
    EXPECT_EQ(RoundHalfEven(2.5), 2.0);
    EXPECT_EQ(RoundHalfEven(3.5), 4.0);
    // An interval count must be whole and at least 2, and a step must not be 0.
    for (double bad : {1.0, 2.5, -3.0}) EXPECT_THROW(ComputeBreakRanges(1, 10, BreakWay::Intervals, bad), ModelError) << bad;
    EXPECT_THROW(ComputeBreakRanges(1, 10, BreakWay::Step, 0), ModelError);
}

TEST(ModelStorage, AFittedModelIsStoredAndAFailedOneLeavesNullColumns) {
    EngineDb db;
    const qint64 group = CreateGrouping(db.c, "Г");
    ModelState s;
    FACTOR f;
    f.Column = "FF12", f.Numeric = true, f.FNo = "F12";
    s.FactorArr = {f};
    s.ModelIdx = {0};
    // Intercept first, then one coefficient per model factor: {10, 2} is the byte form expected in
    // FactorsData.
    s.KoefLin = {{10.0}, {2.0}};
    SaveModel(db.c, group, AspCode::Linear, s);
    EXPECT_EQ(db.c.scalar("SELECT ModelFactors FROM Parcels3St WHERE GroupID = ?1", {group}).toString(), "FF12");
    EXPECT_EQ(db.c.scalar("SELECT FactorsData FROM Parcels3St WHERE GroupID = ?1", {group}).toByteArray(), EncodeFactorsData({10, 2}));
    EXPECT_EQ(db.c.scalar("SELECT LENGTH(LabelsData) FROM Parcels3St WHERE GroupID = ?1", {group}).toInt(), 4);
    // AspCode::Linear is read back as 1.
    EXPECT_EQ(StoredAspCode(db.c, group), 1);

    // Once the linear model is marked failed, saving it must null ModelFactors and FactorsData
    // rather than store stale figures.
    s.Model(ModelKind::Linear).Failed = 1.0;
    SaveModel(db.c, group, AspCode::Linear, s);
    EXPECT_TRUE(db.c.scalar("SELECT ModelFactors FROM Parcels3St WHERE GroupID = ?1", {group}).isNull());
    EXPECT_TRUE(db.c.scalar("SELECT FactorsData FROM Parcels3St WHERE GroupID = ?1", {group}).isNull());
    // Saving with no code leaves no stored AspCode.
    SaveModel(db.c, group, std::nullopt, s);
    EXPECT_FALSE(StoredAspCode(db.c, group).has_value());
}

namespace {

// Three subgroups under a root, each with a Parcels3St row and two plots of areas 10 and 20. The
// added Category column holds the group number, so condition() can select each group's plots.
struct ApplicationFixture {
    EngineDb db;
    qint64 factor = 0, qual = 0;
    std::vector<qint64> groups;
    std::vector<qint64> plots;  // two plots per group

    ApplicationFixture() {
        db.c.exec("ALTER TABLE Type3 ADD COLUMN Category INT");
        factor = AddFactor(db.c, numeric("Ф"));
        FactorInput q = numeric("К");
        q.numeric = false;
        qual = AddFactor(db.c, q);
        // exec's return is unused; the root id comes from lastInsertRowId.
        const qint64 root = db.c.exec("INSERT INTO Groups3 (ParentID, Name) VALUES (0, 'root')", {}), rootId = db.c.lastInsertRowId();
        (void)root;
        for (int g = 1; g <= 3; ++g) {
            db.c.exec("INSERT INTO Groups3 (ParentID, Name) VALUES (?1, ?2)", {rootId, QString("Группа %1").arg(g)});
            groups.push_back(db.c.lastInsertRowId());
            db.c.exec("INSERT INTO Parcels3St (GroupID) VALUES (?1)", {groups.back()});
            for (int p = 0; p < 2; ++p) {
                plots.push_back(addPlot(db.c, QString("%1:%2").arg(g).arg(p), 10.0 * (p + 1)));
                db.c.exec(QString("UPDATE Type3 SET Category = ?1 WHERE ParcelID = ?2"), {g, plots.back()});
            }
        }
    }
    // Plots of group g are those with Category g (the test's own condition).
    ConditionProvider condition() const {
        // Maps a group id to its 1-based place in groups. An id not in the list gives
        // groups.size() + 1, which no plot's Category matches.
        return [this](qint64 id) {
            const auto it = std::find(groups.begin(), groups.end(), id);
            return QString(" WHERE ((Type3.Category = %1) ) ").arg(it - groups.begin() + 1);
        };
    }
    void setValues(int plot, QVariant ff, QVariant fi) {
        db.c.exec(QString("UPDATE Type3 SET FF%1 = ?1, FI%2 = ?2 WHERE ParcelID = ?3").arg(factor).arg(qual), {ff, fi, plots[plot]});
    }
    // Writes the code, column list and encoded coefficients and labels directly into the group's
    // Parcels3St row, without going through SaveModel.
    void store(int g, AspCode code, const QString& columns, std::vector<double> a, std::vector<std::vector<QLABEL>> labels) {
        db.c.exec("UPDATE Parcels3St SET AspCode = ?1, ModelFactors = ?2, FactorsData = ?3, LabelsData = ?4 WHERE GroupID = ?5",
                  {int(code), columns, EncodeFactorsData(a), EncodeLabelsData(labels), groups[g]});
    }
    std::vector<SubgroupRef> all() const {
        std::vector<SubgroupRef> out;
        for (size_t i = 0; i < groups.size(); ++i) out.push_back({groups[i], QString("Группа %1").arg(i + 1)});
        return out;
    }
};

}  // namespace

// Group 0 is a reference plot: 1500000 / 1000 = 1500 per unit, and Cost is 1500 × area 20. Group 1
// is linear 10 + 2·FF: FF 10 gives 30, and a null FF gives 10. Group 2 is multiplicative: the
// expected figures equal 3 × 16^0.5 × 1.25 and 3 × 4^0.5 × 0.8 × 20.
TEST(ModelApplication, ReferencePlotAndModelsValueTheirPlots) {
    ApplicationFixture f;
    f.db.c.exec("UPDATE Parcels3St SET AspCode = 0, Area = 1000, MarketCost = 1500000 WHERE GroupID = ?1", {f.groups[0]});
    const QString ff = QString("FF%1").arg(f.factor), fi = QString("FI%1").arg(f.qual);
    f.store(1, AspCode::Linear, ff, {10, 2}, {{}});
    f.setValues(2, 10.0, QVariant());
    f.setValues(3, QVariant(), QVariant());
    f.store(2, AspCode::Multiplicative, ff + ";" + fi, {3, 0.5, 1}, {{}, {QLABEL{"", 1, 0, 0.8}, QLABEL{"", 2, 0, 1.25}}});
    f.setValues(4, 16.0, 2.9);  // code 2.9 reads as 2
    f.setValues(5, 4.0, 1);
    const ApplicationResult r = ApplyStoredModels(f.db.c, f.all(), f.condition());
    EXPECT_TRUE(r.completed) << r.stopMessage.toStdString();
    EXPECT_EQ(plotValue(f.db.c, f.plots[0], "SCCost").toDouble(), 1500);
    // Cost is the specific value times the plot's area, 20 for the second plot of each group.
    EXPECT_EQ(plotValue(f.db.c, f.plots[1], "Cost").toDouble(), 1500 * 20);
    EXPECT_EQ(plotValue(f.db.c, f.plots[2], "SCCost").toDouble(), 30);
    EXPECT_EQ(plotValue(f.db.c, f.plots[3], "SCCost").toDouble(), 10);  // a null factor reads as 0
    EXPECT_DOUBLE_EQ(plotValue(f.db.c, f.plots[4], "SCCost").toDouble(), 3 * 4 * 1.25);
    EXPECT_DOUBLE_EQ(plotValue(f.db.c, f.plots[5], "Cost").toDouble(), 3 * 2 * 0.8 * 20);
}

// Group 0's model fails on its plots and the run stops there. Code 7 has no label, so it is an
// error; -100 + 1 + 1 = -98 is negative on both plots; with both present, the error message wins.
TEST(ModelApplication, ErrorsAndNegativeValuesStopTheRunAfterTheirSubgroup) {
    struct Case {
        const char* what;
        std::vector<double> a;
        QVariant code0, code1;
        QString message;
    };
    const Case cases[] = {
        {"a code without label", {10, 1, 1}, 7, 1, "Группа 1 - количество ошибок при вычислении УПКС: 1!!!"},
        {"two negative values", {-100, 1, 1}, 1, 1, "Группа 1 - количество отрицательных значений при вычислении УПКС: 2!!!"},
        {"errors reported before negatives", {-100, 1, 1}, 7, 1, "Группа 1 - количество ошибок при вычислении УПКС: 1!!!"},
    };
    for (const Case& c : cases) {
        ApplicationFixture f;
            const QString cols = QString("FF%1;FI%2").arg(f.factor).arg(f.qual);
        f.store(0, AspCode::Linear, cols, c.a, {{}, {QLABEL{"", 1, 0, 1.0}}});
        f.store(1, AspCode::Linear, cols, {5, 0, 0}, {{}, {QLABEL{"", 1, 0, 1.0}}});
        f.setValues(0, 1.0, c.code0);
        f.setValues(1, 1.0, c.code1);
        // SCCost starts at 99 on every plot, so a null afterwards proves the run cleared the
        // value.
        f.db.c.exec("UPDATE Parcels SET SCCost = 99");
        const ApplicationResult r = ApplyStoredModels(f.db.c, f.all(), f.condition());
        EXPECT_FALSE(r.completed) << c.what;
        EXPECT_EQ(r.stopMessage, c.message) << c.what;
        // The next subgroup is not reached: its plots, named as not valued, keep no earlier value.
        EXPECT_TRUE(plotValue(f.db.c, f.plots[2], "SCCost").isNull()) << c.what;
        // The failing subgroup's own plots are cleared, not left at 99.
        EXPECT_TRUE(plotValue(f.db.c, f.plots[0], "SCCost").isNull()) << c.what << ": an error or a negative value";
    }
}

// Every group is left without a usable model: AspCode 4, a linear code whose columns are null, and
// a reference plot with area 0. Each plot must lose both SCCost and Cost, and none may be counted
// as written.
TEST(ModelApplication, SubgroupsWithoutADefinitionLoseTheirPlotsValues) {
    ApplicationFixture f;
    f.db.c.exec("UPDATE Parcels SET SCCost = 99, Cost = 990");
    f.db.c.exec("UPDATE Parcels3St SET AspCode = 4 WHERE GroupID = ?1", {f.groups[0]});
    f.db.c.exec("UPDATE Parcels3St SET AspCode = 1 WHERE GroupID = ?1", {f.groups[1]});  // failed model: null columns
    f.db.c.exec("UPDATE Parcels3St SET AspCode = 0, Area = 0, MarketCost = 5 WHERE GroupID = ?1", {f.groups[2]});
    const ApplicationResult r = ApplyStoredModels(f.db.c, f.all(), f.condition());
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(r.plotsWritten, 0);
    EXPECT_EQ(f.db.c.scalar("SELECT COUNT(*) FROM Parcels WHERE SCCost IS NOT NULL OR Cost IS NOT NULL").toInt(), 0);
}

// FF is SCCost / 10. Sorted by SCCost then id, costs 30, 10, 20, 20, 50, 40 for ids 1..6 give 2,
// 3, 4, 1, 6, 5.
TEST(ModellingData, AnalogsAreReadBySpecificValueThenIdAndModellingRunsOverThem) {
    EngineDb db;
    const qint64 id = AddFactor(db.c, numeric("Ф"));
    const double costs[] = {30, 10, 20, 20, 50, 40};
    for (int i = 0; i < 6; ++i)
        db.c.exec(QString("INSERT INTO Analogs (Name, SCCost, Exclude, FF%1) VALUES (?1, ?2, 0, ?3)").arg(id), {QString("A%1").arg(i), costs[i], costs[i] / 10});
    const qint64 group = CreateGrouping(db.c, "Г");
    // Marks the factor for modelling and not for breaking, so LoadGroupFactors returns it with
    // Modeling set.
    db.c.exec("INSERT INTO GroupFactors (GroupID, FactorID, Derive, Break, Modeling) VALUES (?1, ?2, 1, 0, 1)", {group, id});
    const GroupFactors factors = LoadGroupFactors(db.c, group);
    ASSERT_EQ(factors.factors.size(), 1u);
    EXPECT_EQ(factors.factors[0].Column, QString("FF%1").arg(id));
    EXPECT_TRUE(factors.factors[0].Modeling);
    const SubgroupAnalogs analogs = ReadSubgroupAnalogs(db.c, factors.factors, QString());
    EXPECT_EQ(analogs.ids, std::vector<qint64>({2, 3, 4, 1, 6, 5}));
}

// A specific value or value past the range of a stored value (10^16), from a reference plot or a
// model, leaves the plot without a value and named, and the run goes on: no plot keeps a figure
// the results document cannot hold.
TEST(ModelApplication, ValuesPastTheRangeAreClearedAndNamed) {
    ApplicationFixture f;
    f.db.c.exec("UPDATE Parcels SET SCCost = 99, Cost = 99");
    // 1e300 / 1000 gives a specific value far past 1e16, so both reference plots are cleared and
    // named.
    f.db.c.exec("UPDATE Parcels3St SET AspCode = 0, Area = 1000, MarketCost = 1e300 WHERE GroupID = ?1", {f.groups[0]});
    const QString ff = QString("FF%1").arg(f.factor);
    // SCCost is 5e14 on both plots. Cost is 5e15 for area 10 and is kept; for area 20 it is 1e16
    // and is not. Group 2's 1e20 clears both of its plots.
    f.store(1, AspCode::Linear, ff, {5e14, 0}, {{}});  // areas 10 and 20: 5e15 kept, 1e16 not
    f.store(2, AspCode::Linear, ff, {1e20, 0}, {{}});
    for (int plot = 2; plot < 6; ++plot) f.setValues(plot, 1.0, QVariant());
    const ApplicationResult r = ApplyStoredModels(f.db.c, f.all(), f.condition());
    EXPECT_TRUE(r.completed) << r.stopMessage.toStdString();
    EXPECT_EQ(r.plotsWritten, 1);
    EXPECT_DOUBLE_EQ(plotValue(f.db.c, f.plots[2], "Cost").toDouble(), 5e15);
    for (int plot : {0, 1, 3, 4, 5}) {
        EXPECT_TRUE(plotValue(f.db.c, f.plots[plot], "SCCost").isNull()) << plot;
        EXPECT_TRUE(plotValue(f.db.c, f.plots[plot], "Cost").isNull()) << plot;
    }
    // Plots are named by cadastral number "group:plot", in run order.
    EXPECT_EQ(r.outOfRange, QStringList({"1:0", "1:1", "2:1", "3:0", "3:1"}));
    const QString message = ApplicationEndMessage(r);
    for (const QString& number : r.outOfRange) EXPECT_TRUE(message.contains(number)) << message.toStdString();
    // The end message must not print an infinite figure.
    EXPECT_FALSE(message.contains("inf"));
}

// The cases pin the classes: negative is Cleared, 0 up to 9e15 is Written, 1e16 to 2.9e29 is
// OutOfRange, and 3e29, infinity and NaN are Error.
TEST(ModelApplication, ModelValuesAreClassifiedByTheRangeOfAStoredValue) {
    const struct {
        double y;
        PlotOutcome outcome;
    } cases[] = {
        {-1, PlotOutcome::Cleared},      {0, PlotOutcome::Written},         {9e15, PlotOutcome::Written},
        {1e16, PlotOutcome::OutOfRange}, {2.9e29, PlotOutcome::OutOfRange}, {3e29, PlotOutcome::Error},
        {INFINITY, PlotOutcome::Error},  {NAN, PlotOutcome::Error},
    };
    for (const auto& c : cases) EXPECT_EQ(ClassifyModelValue(c.y), c.outcome) << c.y;
}
