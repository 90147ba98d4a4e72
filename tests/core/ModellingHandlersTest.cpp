/*
 * Tests the data module's handlers for the modelling pages against a project database seeded by
 * ModellingFixture. It covers the texts shown in factor columns, qualitative codes shown as value
 * texts and typed texts stored as codes, group-factor bounds and correlation coefficients, and the
 * WHERE clause built for a subgroup. It also covers the questions asked before an edit erases the
 * stored type-3 values. Page behaviour is supplied through the callbacks in dm->Pages. Answers to
 * questions are queued in the fixture's answers, and the messages it shows collect in shown.
 */
#include "DataModuleSupport.h"
#include "ProjectFixture.h"
#include "core/DataModuleFunctions.h"
#include "core/ModellingHandlers.h"
#include <gtest/gtest.h>

using namespace velm;

namespace {

// Factors: 12 numeric (user), 13 qualitative (user, codes 1 and 2), 14 the plot's area.
// Type-3 plots: FF12 up to 250, Area up to 9000. Grouping 5 breaks FF12 into 0-100 and
// 100-250 and Area into 0-5000.
struct ModellingFixture : ProjectFixture {
    // Built with true, plot 1 gets SCCost 5.5, and those tests then expect Type3CostsCalculated to
    // be set; otherwise both plots have NULL SCCost.
    explicit ModellingFixture(bool storedType3Values = false) {
        sql("INSERT INTO Factors (ID, Name, Numeric, DataSource, Standart, Modeling) VALUES "
            "(12, 'Удалённость', 1, 'User', 1, 1), (13, 'Тип застройки', 0, 'User', 0, 0), (14, 'Площадь', 1, 'Area', 2, 0)");
        // Factor 12 also has a code 2 row, so lookups for factor 13 must filter by FactorID to
        // return 'Панель' rather than 'Чужое'.
        sql("INSERT INTO FQValues (FactorID, FValue, FCode) VALUES (13, 'Кирпич', 1), (13, 'Панель', 2), (12, 'Чужое', 2)");
        // Type3 gets the FF12 and VID13 columns that the grid, the datasets and the grouping
        // clause below refer to.
        sql("ALTER TABLE Type3 ADD COLUMN FF12 DOUBLE");
        sql("ALTER TABLE Type3 ADD COLUMN VID13 INTEGER");
        sql(QStringLiteral("INSERT INTO Parcels (ID, CadastralNo2, CalcNo, Area, SCCost) VALUES (1, '1:1:1:1', 3, 9000, %1), "
                           "(2, '1:1:1:2', 3, 100, NULL)").arg(storedType3Values ? "5.5" : "NULL"));
        // Plot 1 sits at the top of the FF12 range with code 2. Plot 2 has code 7, for which
        // factor 13 has no value text.
        sql("INSERT INTO Type3 (ParcelID, FF12, VID13) VALUES (1, 250, 2), (2, 10, 7)");
        // Group 5 has two FF12 ranges and one area range marked Break, plus a factor-13 row that
        // is not a break. Group 6 has a single non-break row whose MinValue 12.3456 checks
        // rounding on display.
        sql("INSERT INTO GroupFactors (GroupID, FactorID, MinValue, MaxValue, Derive, Break) VALUES "
            "(5, 14, 0, 5000, 1, 1), (5, 12, 0, 100, 1, 1), (5, 12, 100, 250, 1, 1), (5, 13, 2, 2, 1, 0), "
            "(6, 12, 12.3456, 20, 1, 0)");
        EXPECT_TRUE(open());
    }
};

// A factor grid whose column 2 holds VID13 and offers factor 13's value texts as a pick list,
// unless withPickList is cleared.
class FakeFactorGrid : public FactorGridView {
public:
    int columnCount() const override { return 4; }
    bool pickList(int column, PickList& items) const override {
        if (column != 2 || !withPickList) return false;
        items = {{"Кирпич", 1}, {"Панель", 2}};
        return true;
    }
    int columnOfField(const QString& name) const override { return name == "VID13" ? 2 : -1; }
    bool withPickList = true;
};

}  // namespace

// The free functions map stored codes to texts: Standart has texts only for 0 and 1. The fields of
// adtFactors display through the same mapping.
TEST(FactorTexts, FactorListColumns) {
    EXPECT_EQ(FactorDataSourceText("User"), "Нет");
    EXPECT_EQ(FactorDataSourceText("Area"), "База данных");
    EXPECT_EQ(FactorStandartText(0), "Нет");
    EXPECT_EQ(FactorStandartText(1), "Да");
    EXPECT_EQ(FactorStandartText(2), "");
    EXPECT_EQ(FactorStandartText(5), "");
    EXPECT_EQ(FactorModelingText(true), "Да");
    EXPECT_EQ(FactorModelingText(false), "Нет");
    ModellingFixture f;
    db::DataSet& factors = *dm->adtFactors;
    ASSERT_TRUE(factors.locate("ID", 14));
    EXPECT_EQ(factors["DataSource"].displayText(), "База данных");
    EXPECT_EQ(factors["Standart"].displayText(), "");
    EXPECT_EQ(factors["Modeling"].displayText(), "Нет");
}

// Only a Russian yes sets Exclude: "Д", "да" in any case, or their abbreviation. The whole text
// must match, so "дай" is refused.
TEST(FactorTexts, ExcludeIsSetByYesInRussianOnly) {
    for (const char* t : {"Д", "да", "ДА", "д"}) EXPECT_TRUE(ExcludeFromText(QString::fromUtf8(t))) << t;
    for (const char* t : {"Yes", "нет", "", "дай"}) EXPECT_FALSE(ExcludeFromText(QString::fromUtf8(t))) << t;
    ModellingFixture f;
    db::DataSet& analogs = *dm->adsAnalogs;
    analogs.open();
    analogs.append();
    analogs["Exclude"].setText("ДА");
    EXPECT_TRUE(analogs["Exclude"].asBoolean());
    analogs["Exclude"].setText("Yes");
    EXPECT_FALSE(analogs["Exclude"].asBoolean());
    analogs.cancel();
}

// The query is widened to load VID13 for both plots. The field is tagged 2, the grid column that
// offers the pick list below.
TEST(FactorValues, CodesShownAsTextsAndTypedTextsStoredAsCodes) {
    ModellingFixture f;
    db::DataSet& plots = *dm->adsType3;
    plots.setSql(QString(plots.sql()).replace("SELECT Type3.ParcelID,", "SELECT Type3.ParcelID, Type3.VID13,")
                     .replace("WHERE Type3.ParcelID = 0", "WHERE Type3.ParcelID > 0"));
    plots.setIndexFieldNames("ParcelID");
    db::Field* vid = plots.addField("VID13", db::FieldType::Integer);
    vid->setTag(2);
    AttachFactorValueHandlers(*vid);
    plots.open();
    ASSERT_EQ(plots.recordCount(), 2);

    // Without the page nothing shows and nothing is stored.
    EXPECT_EQ((*vid).displayText(), "");
    plots.edit();
    vid->setText("Кирпич");
    EXPECT_EQ(vid->asInteger(), 2);
    plots.cancel();

    FakeFactorGrid grid;
    dm->Pages.type3Grid = &grid;
    // Once the page's grid is set, code 2 of plot 1 shows as its pick-list text; the code is read
    // back through the texts, not the FQValues table.
    EXPECT_EQ(vid->displayText(), "Панель");
    plots.next();
    EXPECT_EQ(vid->displayText(), "7");  // a code without a value text
    plots.edit();
    vid->setText("Кирпич");
    EXPECT_EQ(vid->asInteger(), 1);
    vid->setText("Дерево");  // not one of the values: unchanged
    EXPECT_EQ(vid->asInteger(), 1);
    // Without a pick list the text is read as a number and stored as given, and a non-number
    // throws.
    grid.withPickList = false;
    vid->setText("3");
    EXPECT_EQ(vid->asInteger(), 3);
    EXPECT_ANY_THROW(vid->setText("много"));
    // A figure is read as written, by the reader every load uses: no infinity, no hexadecimal.
    for (const char* text : {"inf", "nan", "0x10", "1e309", "3abc"}) {
        EXPECT_ANY_THROW(vid->setText(text)) << text;
        EXPECT_EQ(vid->asInteger(), 3) << text;
    }
    // Nor as another figure than it writes: refused for its digits.
    for (const char* text : {"9007199254740993", "3.0000000000000001"}) {
        try {
            vid->setText(text);
            ADD_FAILURE() << text << " was accepted";
        } catch (const db::FieldError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).endsWith(
                QStringLiteral(": в числе \"%1\" больше значащих цифр, чем сохраняет число").arg(QLatin1String(text))))
                << e.what();
        }
        EXPECT_EQ(vid->asInteger(), 3) << text;
    }
    plots.cancel();
}

TEST(FactorValues, QualitativeValueLookups) {
    ModellingFixture f;
    // Lookups match the factor and the code, or the exact text with case counted, so 'кирпич'
    // gives 0. They leave adtFQValues filtered on the last factor looked up.
    EXPECT_EQ(QualitativeValueText(13, 2), "Панель");
    EXPECT_EQ(QualitativeValueText(13, 3), "");
    EXPECT_EQ(QualitativeValueText(12, 2), "Чужое");
    EXPECT_EQ(QualitativeValueCode(13, "Кирпич"), 1);
    EXPECT_EQ(QualitativeValueCode(13, "кирпич"), 0);
    EXPECT_TRUE(dm->adtFQValues->isFiltered());
    EXPECT_EQ(dm->adtFQValues->filter(), "FactorID = 13");
}

// Group 6's bound 12.3456 shows with two decimals, and FNo is 'F' followed by the factor ID. In
// group 5, factor 13's bound shows as its value text. The coefficient columns stay empty until
// factorArray returns statistics. These are matched to records in order and shown with four
// decimals: the first record gets 0.5 and 0.25, the second −0.125.
TEST(GroupFactors, BoundsCodesAndCoefficients) {
    ModellingFixture f;
    db::DataSet& factors = *dm->adsGroupFactors;
    factors.close();
    factors.setParam("gID", 6);
    factors.open();
    ASSERT_EQ(factors.recordCount(), 1);
    EXPECT_EQ(factors["MinValue"].displayText(), "12.35");
    EXPECT_EQ(factors["FNo"].asString(), "F12");
    factors.close();
    factors.setParam("gID", 5);
    factors.open();
    ASSERT_TRUE(factors.locate("FactorID", 13));
    EXPECT_EQ(factors["MinValue"].displayText(), "Панель");
    EXPECT_EQ(factors["KoefKorel"].displayText(), "");
    std::vector<FactorCoefficients> stats = {{0.5, 0.25}, {-0.125, 1}, {0.75, 2}, {1, 3}};
    dm->Pages.factorArray = [&] { return &stats; };
    factors.first();
    EXPECT_EQ(factors["KoefKorel"].displayText(), "0.5000");
    EXPECT_EQ(factors["KoefZnach"].displayText(), "0.2500");
    factors.next();
    EXPECT_EQ(factors["KoefKorel"].displayText(), "-0.1250");
}

TEST(GroupFactors, WhereClauseOfASubgroup) {
    ModellingFixture f;
    db::DataSet& factors = *dm->adsGroupFactors;
    // The bounds are read from their rows: no figure is written into the text.
    const auto bound = [](const char* column, int id) {
        return QStringLiteral("(SELECT %1 FROM GroupFactors WHERE ID = %2)").arg(QLatin1String(column)).arg(id);
    };
    // Rows 2 and 3 are the FF12 ranges and row 1 is the area range. Ranges of one factor are
    // joined with OR and factors with AND. Only the second FF12 range includes its upper bound.
    EXPECT_EQ(GroupWhereClause(5),
              QStringLiteral(" WHERE ((Type3.FF12 >= %1 AND Type3.FF12 < %2)  OR (Type3.FF12 >= %3 AND Type3.FF12 <= %4) ) AND "
                             "((Area >= %5 AND Area < %6) ) ")
                  .arg(bound("MinValue", 2), bound("MaxValue", 2), bound("MinValue", 3), bound("MaxValue", 3),
                       bound("MinValue", 1), bound("MaxValue", 1)));
    // The grouping shown before (none: 0) is not restored; one with an ID is.
    factors.close();
    factors.setParam("gID", 5);
    factors.open();
    factors.setRecNo(3);
    // Group 6 has no Break rows, so its clause is empty, yet building it must not disturb the
    // grouping shown.
    EXPECT_EQ(GroupWhereClause(6), "");
    EXPECT_EQ(factors.param("gID").toLongLong(), 5);
    EXPECT_EQ(factors.recNo(), 3);
    // The clause selects the plots of the subgroup.
    const QString clause = GroupWhereClause(5);
    // Only plot 2 passes, with FF12 10 and area 100; plot 1's area of 9000 is past the 5000
    // ceiling.
    EXPECT_EQ(f.db().scalar("SELECT COUNT(*) FROM Type3 LEFT JOIN Parcels ON Type3.ParcelID=Parcels.ID " + clause).toInt(), 1);
    // A bound past every number leaves the clause a clause ("inf" written into it was a column name):
    // the area range without a ceiling now takes in plot 1 (9000 m², past the old 5000) as well.
    f.db().exec("UPDATE GroupFactors SET MaxValue = 1e999 WHERE ID = 1");
    factors.close();
    factors.setParam("gID", 5);
    factors.open();
    EXPECT_EQ(f.db().scalar("SELECT COUNT(*) FROM Type3 LEFT JOIN Parcels ON Type3.ParcelID=Parcels.ID " + GroupWhereClause(5))
                  .toInt(),
              2);
}

TEST(GroupFactors, SourceThatIsNoColumnOfThePlotsIsRefused) {
    ModellingFixture f;
    // The data source becomes SQL text rather than a column name. GroupWhereClause throws instead
    // of splicing it in, and still leaves adsGroupFactors open on group 5.
    f.db().exec("UPDATE Factors SET DataSource = 'Area) OR (1=1' WHERE ID = 14");
    EXPECT_ANY_THROW(GroupWhereClause(5));
    EXPECT_TRUE(dm->adsGroupFactors->isActive());
    EXPECT_EQ(dm->adsGroupFactors->param("gID").toLongLong(), 5);
}

// Each answer runs on a fresh fixture in which plot 1 has a stored SCCost.
TEST(Groupings, RangeEditsAskBeforeErasingType3Values) {
    for (const int answer : {ID_NO, ID_YES}) {
        ModellingFixture f(true);
        ASSERT_TRUE(Type3CostsCalculated);
        // Group 8 holds the single Break range, ID 50, on factor 12, so opening the break factors
        // opens the ranges on fID 12.
        f.sql("INSERT INTO GroupFactors (ID, GroupID, FactorID, MinValue, MaxValue, Derive, Break) VALUES (50, 8, 12, 0, 10, 0, 1)");
        int charts = 0;
        dm->Pages.showRangeChart = [&] { ++charts; };
        db::DataSet& breaks = *dm->adsNewFactors;
        breaks.close();
        breaks.setParam("gID", 8);
        breaks.open();  // scrolling to the first break factor opens its ranges
        db::DataSet& ranges = *dm->adsNewRanges;
        ASSERT_EQ(ranges.recordCount(), 1);
        EXPECT_EQ(ranges.param("fID").toLongLong(), 12);
        // The range chart is drawn once when the ranges open, and again only after an edit that is
        // kept.
        EXPECT_EQ(charts, 1);

        // The queued answer replies to the question asked on post. No refuses the post and leaves
        // the stored bound and SCCost, and either way the dataset returns to Browse.
        f.answers = {answer};
        ranges.edit();
        ranges["MaxValue"].setValue(20.0);
        EXPECT_EQ(ranges.post(), answer == ID_YES);
        EXPECT_EQ(f.db().scalar("SELECT MaxValue FROM GroupFactors WHERE ID = 50").toDouble(), answer == ID_YES ? 20.0 : 10.0);
        EXPECT_EQ(f.db().scalar("SELECT SCCost FROM Parcels WHERE ID = 1").isNull(), answer == ID_YES);
        EXPECT_EQ(charts, answer == ID_YES ? 2 : 1);
        EXPECT_EQ(ranges.state(), db::DataSetState::Browse);
    }
}

// An edit of DocNo sets no image. Each MarketCost post, first to 0 and then to 80, sets one image
// on group 7 and refreshes the group state icons once.
TEST(ReferencePlots, MarketCostAndAreaChangeTheSubgroupIcon) {
    ModellingFixture f;
    f.sql("INSERT INTO Parcels3St (GroupID, MarketCost, Area, DocNo) VALUES (7, 100, 50, '1')");
    std::vector<std::pair<qint64, int>> images;
    int refreshed = 0;
    dm->Pages.setLeafGroupImages = [&](qint64 group, int image) {
        images.push_back({group, image});
        return true;
    };
    dm->Pages.updateGroupStateIcons = [&] { ++refreshed; };
    db::DataSet& plots = *dm->adtParcels3St;
    plots.open();
    plots.edit();
    plots["DocNo"].setValue("2");
    EXPECT_TRUE(plots.post());
    EXPECT_TRUE(images.empty());
    plots.edit();
    plots["MarketCost"].setValue(0.0);
    EXPECT_TRUE(plots.post());
    plots.edit();
    plots["MarketCost"].setValue(80.0);
    EXPECT_TRUE(plots.post());
    EXPECT_EQ(images, (std::vector<std::pair<qint64, int>>{{7, 36}, {7, 34}}));
    EXPECT_EQ(refreshed, 2);
}

TEST(QualitativeValues, NewValueGetsTheFactorOfTheDialog) {
    ModellingFixture f;
    // The test never sets FactorID; posting takes it from the factor being edited in the dialog,
    // 13 here.
    dm->Pages.editedFactorId = [] { return std::optional<qint64>(13); };
    db::DataSet& values = *dm->adtFQValues;
    values.append();
    values["FValue"].setValue("Дерево");
    values["FCode"].setValue(3);
    ASSERT_TRUE(values.post());
    EXPECT_EQ(f.db().scalar("SELECT FactorID FROM FQValues WHERE FValue = 'Дерево'").toInt(), 13);
}

// A factor value of a type-3 plot changed after the plots were valued: the values the models gave
// go (after the question, as after any other change of a model's input); "Нет" keeps the row as
// it was. A factor given again as it is asks nothing.
TEST(Type3Plots, AChangedFactorAsksBeforeErasingTheType3Values) {
    // asked says whether the question is expected; the answer is queued either way and stays
    // unused when nothing is asked.
    struct Case {
        const char* what;
        const char* field;
        QVariant value;
        int answer;
        bool asked;
    };
    const Case cases[] = {
        {"a distance, \"Нет\"", "FF12", 40.0, ID_NO, true},
        {"a distance, \"Да\"", "FF12", 40.0, ID_YES, true},
        {"a label", "VID13", 1, ID_YES, true},
        {"a distance given again as it is", "FF12", 250.0, ID_YES, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModellingFixture f(true);
        ASSERT_TRUE(Type3CostsCalculated);
        db::DataSet& plots = *dm->adsType3;
        // The query is widened to all plots with both factor columns, so that plot 1 can be
        // located and edited.
        plots.setSql(QString(plots.sql())
                         .replace("SELECT Type3.ParcelID,", "SELECT Type3.ParcelID, Type3.FF12, Type3.VID13,")
                         .replace("WHERE Type3.ParcelID = 0", "WHERE Type3.ParcelID > 0"));
        plots.setIndexFieldNames("ParcelID");
        plots.addField("FF12", db::FieldType::Float);
        plots.addField("VID13", db::FieldType::Integer);
        plots.open();
        ASSERT_TRUE(plots.locate("ParcelID", 1));
        f.answers = {c.answer};
        plots.edit();
        plots[QString::fromLatin1(c.field)].setValue(c.value);
        // Only No to the question refuses the post; then the column, SCCost and
        // Type3CostsCalculated all stay as they were.
        const bool refused = c.asked && c.answer == ID_NO;
        EXPECT_EQ(plots.post(), !refused);
        EXPECT_EQ(f.shown.size(), c.asked ? 1u : 0u);
        if (c.asked)
            EXPECT_EQ(f.shown[0], QStringLiteral("При изменении данных будут удалены значения УПКС по 3 ВР. Сохранить изменения?"));
        const bool erased = c.asked && !refused;
        // A kept change clears plot 1's SCCost and the calculated flag together.
        EXPECT_EQ(f.db().scalar("SELECT SCCost FROM Parcels WHERE ID = 1").isNull(), erased);
        EXPECT_EQ(Type3CostsCalculated, !erased);
        const QVariant now = f.db().scalar(QStringLiteral("SELECT %1 FROM Type3 WHERE ParcelID = 1").arg(c.field));
        // After a kept edit the column holds the new value; after a refused one it still holds
        // 250.
        EXPECT_EQ(now.toDouble() == c.value.toDouble(), !refused) << now.toString().toStdString();
        plots.close();
    }
}
