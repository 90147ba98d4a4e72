// What the modelling charts and the subgroup's analog list read: the deviation points, the
// label columns of a qualitative factor, the plot counts of the grouping charts, the analog
// list with its halves and sorting, and the one exclusion toggle that both list and chart use.
#include "EngineDb.h"
#include "core/schema/TemplateData.h"
#include "model3/engine/BreakRanges.h"
#include "model3/engine/FactorCatalogue.h"
#include "model3/engine/FisherTable.h"
#include "model3/engine/Groupings.h"
#include "model3/engine/ModelChartData.h"
#include "model3/engine/ModelRecords.h"
#include "model3/engine/ModellingSession.h"
#include "model3/engine/PlotCounts.h"
#include "model3/engine/SubgroupAnalogList.h"
#include <gtest/gtest.h>

using namespace velm::model3;

namespace {

// One numeric factor x (SCCost about 100 + 5x) and one qualitative factor with three values
// ("Б" code 1, "А" code 2, "В" code 3; "В" held by no analog) over 11 analogs, mixed in both halves; two
// plots; one subgroup.
struct ChartFixture {
    EngineDb db;
    qint64 x = 0, kind = 0, grouping = 0;
    ChartFixture() {
        velm::schema::FillTemplateData(db.c);
        x = AddFactor(db.c, FactorInput{"Удалённость", true, kUserDataSource, "км", 2, true});
        kind = AddFactor(db.c, FactorInput{"Вид", false, kUserDataSource, "", 2, true});
        AddFactorValue(db.c, kind, "Б", 1);
        AddFactorValue(db.c, kind, "А", 2);
        AddFactorValue(db.c, kind, "В", 3);
        for (int i = 1; i <= 11; ++i)
            db.c.exec(QString("INSERT INTO Analogs (Name, SCCost, Exclude, FF%1, FI%2) VALUES (?1, ?2, 0, ?3, ?4)").arg(x).arg(kind),
                      {QString("A%1").arg(i, 2, 10, QChar('0')), 100 + 5 * i + (i % 3), i, 1 + (i / 2) % 2});
        // Two plots whose values differ, so that the grouping gets a row for each factor.
        for (int p = 1; p <= 2; ++p) {
            db.c.exec("INSERT INTO Parcels (CadastralNo, CadastralNo2, Area, CalcNo) VALUES (?1, ?1, 10, 3)", {QString("P%1").arg(p)});
            db.c.exec(QString("INSERT INTO Type3 (ParcelID, FF%1, FI%2) VALUES (?1, ?2, ?3)").arg(x).arg(kind), {db.c.lastInsertRowId(), 4 + p, p});
        }
        grouping = CreateGrouping(db.c, "Г");
        db.c.exec("UPDATE GroupFactors SET Modeling = 1");
    }
    ModellingSession session() {
        return ModellingSession(
            db.c, [this](qint64) { return QString(" WHERE ((Type3.FF%1 >= 0) ) ").arg(x); },
            [this](const QString& column, int df) { return LookupFisherValue(db.c, column, df); });
    }
    QVariant stored(const char* column) { return db.c.scalar(QString("SELECT %1 FROM Parcels3St WHERE GroupID = ?1").arg(column), {grouping}); }
};

}  // namespace

TEST(AnalogExclusion, TheToggleRefitsAndStoresTheNewModelWhereverItIsClicked) {
    ChartFixture f;
    ModellingSession s = f.session();
    ASSERT_EQ(s.SelectSubgroup(f.grouping), "");
    ASSERT_EQ(s.outcome(), RunOutcome::Fitted);
    s.Choose(AspCode::Linear);
    const QByteArray before = f.stored("FactorsData").toByteArray();
    ASSERT_FALSE(before.isEmpty());
    const qint64 third = s.analogs().ids[2];

    EXPECT_EQ(s.ToggleAnalogExclusion(third), "");
    EXPECT_EQ(f.db.c.scalar("SELECT Exclude FROM Analogs WHERE ID = ?1", {third}).toInt(), 1);
    EXPECT_TRUE(s.state().excluded(2));
    // The stored model is the one just refitted, not the one fitted before the change.
    const QByteArray after = f.stored("FactorsData").toByteArray();
    EXPECT_NE(after, before);
    std::vector<double> expected{s.state().KoefLin[0].Koef};
    for (size_t k = 1; k < s.state().KoefLin.size(); ++k) expected.push_back(s.state().KoefLin[k].Koef);
    EXPECT_EQ(after, EncodeFactorsData(expected));

    // Toggling again takes the analog back and restores the first model.
    EXPECT_EQ(s.ToggleAnalogExclusion(third), "");
    EXPECT_EQ(f.db.c.scalar("SELECT Exclude FROM Analogs WHERE ID = ?1", {third}).toInt(), 0);
    EXPECT_EQ(f.stored("FactorsData").toByteArray(), before);

    // An analog that is gone is reported, nothing changes.
    EXPECT_FALSE(s.ToggleAnalogExclusion(999999).isEmpty());
    EXPECT_EQ(f.stored("FactorsData").toByteArray(), before);
}

TEST(DeviationPoints, EachHalfShowsItsAnalogsWithTheModelValuesOfTheFit) {
    ChartFixture f;
    ModellingSession s = f.session();
    ASSERT_EQ(s.SelectSubgroup(f.grouping), "");
    const qint64 second = s.analogs().ids[1];
    s.ToggleAnalogExclusion(second);
    const ModelState& st = s.state();
    ASSERT_FALSE(st.Model(ModelKind::Linear).isFailed());

    const std::vector<DeviationPoint> training = DeviationPoints(st, ModelKind::Linear, SampleHalf::Training);
    const std::vector<DeviationPoint> control = DeviationPoints(st, ModelKind::Linear, SampleHalf::Control);
    ASSERT_EQ(training.size(), 6u);  // places 1, 3, ..., 11
    ASSERT_EQ(control.size(), 5u);
    EXPECT_EQ(training[1].sampleRow, 2);
    EXPECT_EQ(control[0].sampleRow, 1);
    EXPECT_TRUE(control[0].excluded);
    EXPECT_FALSE(training[0].excluded);
    // Market values ascend as the sample does; the model value follows the linear formula on
    // the sample's factor values (the qualitative factor by its labels).
    for (const DeviationPoint& p : training) {
        EXPECT_EQ(p.market, st.cost(p.sampleRow));
        double v = st.KoefLin[0].Koef;
        for (size_t k = 0; k < st.ModelIdx.size(); ++k) v += st.KoefLin[k + 1].Koef * st.at(p.sampleRow, st.ModelIdx[k]);
        ASSERT_TRUE(p.model.has_value());
        EXPECT_NEAR(*p.model, v, 1e-9 * std::abs(v));
    }

    // A failed model gives no values, the market points stay.
    ModelState failed = st;
    failed.Model(ModelKind::Multiplicative).Failed = 1.0;
    for (const DeviationPoint& p : DeviationPoints(failed, ModelKind::Multiplicative, SampleHalf::Training)) {
        EXPECT_FALSE(p.model.has_value());
        EXPECT_GT(p.market, 0.0);
    }
    // No fit at all: no values either.
    EXPECT_TRUE(DeviationPoints(ModelState(), ModelKind::Linear, SampleHalf::Training).empty());
}

TEST(LabelColumns, LabelledAndUnlabelledFactorsAndTheirPlaces) {
    FACTOR f;
    f.Numeric = false;
    f.Codes = {{"1", {100, 120}}, {"2", {200}}, {"3", {}}, {"7", {150, 160}}};
    f.Texts = {"Б", "А", "В", "Г"};
    struct Case {
        const char* what;
        std::vector<QLABEL> labels;
        std::vector<double> places;
        std::vector<QString> titles;
    };
    const std::vector<Case> cases = {
        // Without labels the values lie at their codes, as the fit reads them; the mean is
        // that of the training values.
        {"no labels", {}, {1, 2, 7}, {"Б(1)", "А(2)", "Г(7)"}},
        // With labels the columns follow the labels; a label without training analogs (code 3)
        // and a code without a label make no column.
        {"labels", {{"Б", 1, 110, 0.8}, {"Г", 7, 155, 1.0}, {"В", 3, 0, 1.1}, {"А", 2, 200, 1.3}}, {0.8, 1.0, 1.3}, {"Б(1)", "Г(7)", "А(2)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.Labels = c.labels;
        const std::vector<LabelColumn> columns = LabelColumns(f);
        ASSERT_EQ(columns.size(), c.places.size());
        for (size_t i = 0; i < columns.size(); ++i) {
            EXPECT_DOUBLE_EQ(columns[i].label, c.places[i]);
            EXPECT_EQ(columns[i].title, c.titles[i]);
        }
    }
    f.Labels = {};
    EXPECT_DOUBLE_EQ(LabelColumns(f)[0].mean, 110.0);
    EXPECT_EQ(LabelColumns(f)[2].costs, (std::vector<double>{150, 160}));
    FACTOR numeric;
    numeric.Numeric = true;
    EXPECT_TRUE(LabelColumns(numeric).empty());
}

TEST(LabelColumns, PlacesSpreadTheLabelsOverTheWidthAndEqualLabelsSitInTheMiddle) {
    // Three columns over 300 pixels: slots of 100, the first at 50, the last at 250.
    EXPECT_DOUBLE_EQ(LabelPosition(0.8, 0.8, 1.3, 3, 300), 50.0);
    EXPECT_DOUBLE_EQ(LabelPosition(1.3, 0.8, 1.3, 3, 300), 250.0);
    // The middle label 1.0 lies 40 % of the usable width from the first.
    EXPECT_NEAR((LabelPosition(1.0, 0.8, 1.3, 3, 300) - 50.0) / 200.0, 0.4, 1e-12);
    EXPECT_DOUBLE_EQ(LabelPosition(1.0, 1.0, 1.0, 1, 300), 150.0);
    EXPECT_DOUBLE_EQ(LabelPosition(2.0, 2.0, 2.0, 2, 300), 150.0);
}

TEST(PlotCounts, RangesAndGroupsCountTheirPlotsAlsoWhenTheConditionNamesThePlotRegister) {
    EngineDb db;
    velm::schema::FillTemplateData(db.c);
    // The break factor is the plot's area from the plot register (Parcels.Area).
    const qint64 area = AddFactor(db.c, FactorInput{"Площадь", true, "Area", "м2", 2, true});
    const double areas[] = {100, 250, 400, 400, 700, 900};
    for (double a : areas) {
        db.c.exec("INSERT INTO Parcels (CadastralNo, CadastralNo2, Area, CalcNo) VALUES (?1, ?1, ?2, 3)", {QString::number(a), a});
        db.c.exec("INSERT INTO Type3 (ParcelID) VALUES (?1)", {db.c.lastInsertRowId()});
    }
    const qint64 grouping = CreateGrouping(db.c, "Г");
    // Range 1 of two intervals ([0, 200) and [600, 900]), range 2 [200, 600).
    WriteBreakRanges(db.c, grouping, area, {{1, 0, 200}, {2, 200, 600}, {1, 600, 900}});
    const std::vector<RangeCount> all = RangeCounts(db.c, grouping, area, QString());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].groupNo, 1);
    EXPECT_EQ(all[0].plots, 3) << "the top interval takes the largest area";
    EXPECT_EQ(all[1].plots, 3);
    // A group condition over the register's column, as the data module writes it.
    const QString small = " WHERE ((Area >= 0 AND Area < 500) ) ";
    const std::vector<RangeCount> within = RangeCounts(db.c, grouping, area, small);
    ASSERT_EQ(within.size(), 2u);
    EXPECT_EQ(within[0].plots, 1);
    EXPECT_EQ(within[1].plots, 3);
    EXPECT_EQ(CountType3Plots(db.c, small), 4);
    EXPECT_TRUE(RangeCounts(db.c, grouping, area + 100, QString()).empty());

    // Subgroups: labels without "Группа ", counts by each subgroup's condition.
    const std::vector<qint64> subgroups = BuildSubgroups(db.c, grouping);
    ASSERT_EQ(subgroups.size(), 2u);
    const std::vector<GroupCount> groups = GroupCounts(db.c, grouping, [&](qint64 id) {
        return id == subgroups[0] ? QString(" WHERE ((Area < 200 OR Area >= 600) ) ") : QString(" WHERE ((Area >= 200 AND Area < 600) ) ");
    });
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].label, "1");
    EXPECT_EQ(groups[0].plots, 3);
    EXPECT_EQ(groups[1].label, "2");
    // A grouping without subgroups is its own only bar, under its full name.
    const qint64 lone = CreateGrouping(db.c, "Все участки");
    const std::vector<GroupCount> one = GroupCounts(db.c, lone, [](qint64) { return QString(); });
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].label, "Все участки");
    EXPECT_EQ(one[0].plots, 6);
}

TEST(AnalogList, HalvesFollowTheSampleOrderAndSortingUsesTheValueTexts) {
    ChartFixture f;
    const QString all = QString(" WHERE ((Type3.FF%1 >= 0) ) ").arg(f.x);
    const AnalogList list = ReadAnalogList(f.db.c, all, AnalogSelection::All);
    ASSERT_EQ(list.rows.size(), 11u);
    ASSERT_EQ(list.factors.size(), 2u);
    EXPECT_EQ(list.factors[1].textOf(2), "А");
    for (size_t i = 1; i < list.rows.size(); ++i) EXPECT_LE(list.rows[i - 1].scCost, list.rows[i].scCost);

    struct Half {
        AnalogSelection selection;
        size_t count;
        size_t first;  // index into the whole list
    };
    for (const Half& h : {Half{AnalogSelection::Training, 6, 0}, Half{AnalogSelection::Control, 5, 1}}) {
        const AnalogList half = ReadAnalogList(f.db.c, all, h.selection);
        ASSERT_EQ(half.rows.size(), h.count);
        for (size_t i = 0; i < half.rows.size(); ++i) EXPECT_EQ(half.rows[i].id, list.rows[h.first + 2 * i].id);
    }
    EXPECT_TRUE(ReadAnalogList(f.db.c, QString(" WHERE ((Type3.FF%1 > 100) ) ").arg(f.x), AnalogSelection::All).rows.empty());

    // The qualitative factor sorts by texts ("А" code 2 before "Б" code 1), not by codes; ties
    // keep the sample order.
    AnalogList sorted = list;
    SortAnalogRows(sorted, kFirstFactorColumn + 1, false);
    size_t firstB = 0;
    while (firstB < sorted.rows.size() && sorted.rows[firstB].values[1] == 2) ++firstB;
    ASSERT_GT(firstB, 0u);
    for (size_t i = firstB; i < sorted.rows.size(); ++i) EXPECT_EQ(sorted.rows[i].values[1], 1);
    for (size_t i = 1; i < firstB; ++i) EXPECT_LT(sorted.rows[i - 1].scCost, sorted.rows[i].scCost);
    SortAnalogRows(sorted, kFirstFactorColumn + 1, true);
    EXPECT_EQ(sorted.rows.front().values[1], 1);
    SortAnalogRows(sorted, kAnalogName, true);
    EXPECT_EQ(sorted.rows.front().name, "A11");
    // A code without a value text never moves.
    AnalogList unknown = list;
    unknown.rows[0].values[1] = 9;
    const qint64 first = unknown.rows[0].id;
    SortAnalogRows(unknown, kFirstFactorColumn + 1, false);
    EXPECT_EQ(unknown.rows[0].id, first);
}

TEST(AnalogList, ANewAnalogTakesTheFirstFreeNumberFromTheListedCount) {
    auto names = [](int from, int to) {
        QStringList list;
        for (int n = from; n <= to; ++n) list << QStringLiteral("Аналог %1").arg(n, 4, 10, QChar('0'));
        return list;
    };
    struct Case {
        const char* what;
        QStringList listed;
        QString expected;
    };
    QStringList twelve = names(1, 11);
    twelve << QStringLiteral("Аналог 0013");
    const std::vector<Case> cases = {
        {"empty list", {}, QStringLiteral("Аналог 0001")},
        {"12 listed, 0013 taken", twelve, QStringLiteral("Аналог 0014")},
        {"other names", {"Участок у реки", "Дом"}, QStringLiteral("Аналог 0003")},
        // 100 listed, the 100 numbers from 0101 on all taken: no name.
        {"all taken", names(101, 200), QString()},
    };
    for (const Case& c : cases) EXPECT_EQ(NewAnalogName(c.listed), c.expected) << c.what;
}
