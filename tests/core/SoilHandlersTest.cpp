/*
 * Tests what posting the soil-related datasets does: soil rows of a land user, regional soil
 * varieties, agro sub-zones, crop prices, land users and cost sets. A bad row is refused with a
 * message and a grid column to go to, and the edit stays. Soil rows, and varieties whose looked-up
 * names changed, are written by the handler itself, so post() returns false while the table
 * changes and the page reloads. With soil values stored, a change first asks whether to erase
 * them. SoilFixture wires one recording grid and one reload counter into the data module and
 * points the soil rows at land user 1.
 */
#include "DataModuleSupport.h"
#include "ProjectFixture.h"
#include "core/DataModuleFunctions.h"
#include "core/SoilHandlers.h"
#include <gtest/gtest.h>

using namespace velm;

namespace {

struct SoilFixture : ProjectFixture {
    RecordingGrid grid;
    ReloadCounter page;
    // With no argument the soil row has no stored value, so no erase question comes; a value makes
    // each change that affects it ask first.
    explicit SoilFixture(const QVariant& storedSoilValue = QVariant()) {
        addSoilRow(storedSoilValue);  // land user 1, variety 1 ("101"), sub-zone 1, area 10
        // A second variety and sub-zone give rows a key to move to, and cost set 1 is given to
        // every soil row so posts are not refused for lacking one.
        sql("INSERT INTO RegPochvy (ID, Code) VALUES (2, '102')");
        sql("INSERT INTO AgroZones (No) VALUES (2)");
        sql("INSERT INTO Zatraty (ID, Name) VALUES (1, 'Базовые')");
        sql("UPDATE ZorPochvy SET ZatratyID = 1, ZOR = 0");
        EXPECT_TRUE(open());
        // Both grids share one RecordingGrid and both pages one counter, so grid.columns and
        // page.reloads collect requests from either dataset.
        dm->Pages.zorPochvyGrid = &grid;
        dm->Pages.regPochvyGrid = &grid;
        dm->Pages.frmZorPochvy = &page;
        dm->Pages.frmRegPochvy = &page;
        // The query is reopened for land user 1 by a plain text replace; if it does not contain
        // "WHERE ZorID = 0" it is reopened unchanged.
        ReopenKeepRecNo(dm->adsZorPochvy, QString(dm->adsZorPochvy->sql()).replace("WHERE ZorID = 0", "WHERE ZorID = 1"));
    }
    db::DataSet& rows() { return *dm->adsZorPochvy; }
    int stored(const QString& where) { return db().scalar("SELECT COUNT(*) FROM ZorPochvy WHERE " + where).toInt(); }
    // Pending events are delivered before the count is read, so a reload queued by a post is
    // counted.
    int reloads() {
        DeliverPostedEvents();
        return page.reloads;
    }
};

}  // namespace

TEST(SoilRows, EditIsWrittenByItsKeyTripleAndThePageReloads) {
    SoilFixture f;
    ASSERT_EQ(f.rows().recordCount(), 1);
    f.rows().edit();
    f.rows()["RegPochvaID"].setValue(2);
    f.rows()["Area"].setValue(12.5);
    EXPECT_FALSE(f.rows().post());  // the dataset itself stores nothing
    // The row is rewritten under its new key triple rather than added, as no row with the old
    // variety remains.
    EXPECT_EQ(f.stored("ZorID = 1 AND RegPochvaID = 2 AND AgroZoneNo = 1 AND Area = 12.5 AND ZatratyID = 1"), 1);
    EXPECT_EQ(f.stored("RegPochvaID = 1"), 0);
    EXPECT_EQ(f.reloads(), 1);
    EXPECT_TRUE(f.shown.empty());
    EXPECT_FALSE(dm->DeleteOnCancel);
}

TEST(SoilRows, StoredValuesAreErasedOnlyAfterYes) {
    // A fresh fixture for each answer, with a stored soil value so the edit asks.
    for (const int answer : {ID_NO, ID_YES}) {
        SoilFixture f(1234.5);
        ASSERT_TRUE(SoilCostsCalculated);
        f.answers = {answer};
        f.rows().edit();
        f.rows()["Area"].setValue(20.0);
        EXPECT_FALSE(f.rows().post());
        ASSERT_EQ(f.shown.size(), 1u);
        EXPECT_EQ(f.shown[0], "При изменении данных будут удалены значения УПКС по 1 ВР. Сохранить изменения?");
        if (answer == ID_NO) {
            EXPECT_EQ(f.rows().state(), db::DataSetState::Browse);  // the edit was cancelled
            EXPECT_EQ(f.stored("Area = 10 AND SCCost IS NOT NULL"), 1);
            EXPECT_EQ(f.reloads(), 0);
        } else {
            // On Yes the new area is written and SCCost cleared in the same post.
            EXPECT_EQ(f.stored("Area = 20 AND SCCost IS NULL"), 1);
            EXPECT_FALSE(SoilCostsCalculated);
            EXPECT_EQ(f.reloads(), 1);
        }
    }
}

TEST(SoilRows, ZorAloneAsksNothingAndIsStillWritten) {
    SoilFixture f(1234.5);
    f.rows().edit();
    // The fixture holds a stored soil value, so the absent question comes from ZOR not needing
    // one.
    f.rows()["ZOR"].setValue(1);
    EXPECT_FALSE(f.rows().post());
    EXPECT_TRUE(f.shown.empty());
    EXPECT_EQ(f.stored("ZOR = 1"), 1);
    EXPECT_EQ(f.reloads(), 1);
}

TEST(SoilRows, AreaBoundary) {
    struct Case { double area; bool refused; } cases[] = {{0.000001, true}, {0.000002, false}, {0, true}};  // the column keeps six decimals
    for (const Case& c : cases) {
        SoilFixture f;
        f.rows().edit();
        f.rows()["Area"].setValue(c.area);
        EXPECT_FALSE(f.rows().post());
        // A refusal keeps the row in edit, sends the grid to Area and leaves the stored area at
        // 10; an accepted area replaces 10.
        if (c.refused) {
            ASSERT_EQ(f.shown.size(), 1u);
            EXPECT_EQ(f.shown[0], "Укажите площадь почвенной разновидности!!!");
            EXPECT_EQ(f.grid.columns, QStringList{"Area"});
            EXPECT_TRUE(f.rows().isEditing());
            EXPECT_EQ(f.stored("Area = 10"), 1);
        } else {
            EXPECT_TRUE(f.shown.empty());
            EXPECT_EQ(f.stored("Area = 10"), 0);
        }
    }
}

// A row without cost set would be valued with no cultivation costs: it is not stored, and the
// grid goes to the column where the set is picked.
TEST(SoilRows, ARowNeedsItsCostSet) {
    SoilFixture f;
    f.rows().edit();
    f.rows()["Area"].setValue(11.0);
    // Clearing ZatratyID alone causes the refusal, since the area given is valid.
    f.rows()["ZatratyID"].clear();
    EXPECT_FALSE(f.rows().post());
    ASSERT_EQ(f.shown.size(), 1u);
    EXPECT_EQ(f.shown[0], "Укажите затраты на возделывание!!!");
    EXPECT_EQ(f.grid.columns, QStringList{"ZatratyName"});
    EXPECT_TRUE(f.rows().isEditing());
    EXPECT_EQ(f.stored("Area = 10 AND ZatratyID = 1"), 1);
}

TEST(SoilRows, FailedUpdateKeepsTheRowInEdit) {
    struct Case {
        int regPochvaId, agroZoneNo;
        const char* column;  // empty: the message names no lookup table
        const char* shownPart;
    } cases[] = {
        {99, 1, "Code", "Почвенные разности по региону"},
        {1, 99, "AgroZoneNo", "Агроклиматические подзоны"},
        {2, 1, "", "У землепользования уже есть эта почвенная разновидность в этой агроклиматической подзоне"},  // the triple of another row
    };
    for (const Case& c : cases) {
        SoilFixture f;
        // A second row holds the triple (1, 2, 1), so the third case collides with it; ids 99 have
        // no row in their lookup tables.
        f.sql("INSERT INTO ZorPochvy (ZorID, RegPochvaID, AgroZoneNo, Area, ZatratyID) VALUES (1, 2, 1, 5, 1)");
        ReopenKeepRecNo(dm->adsZorPochvy);
        ASSERT_EQ(f.rows().recordCount(), 2);
        ASSERT_TRUE(f.rows().locate("RegPochvaID", 1));
        dm->DeleteOnCancel = true;  // as after a placeholder was added
        f.rows().edit();
        f.rows()["RegPochvaID"].setValue(c.regPochvaId);
        f.rows()["AgroZoneNo"].setValue(c.agroZoneNo);
        EXPECT_FALSE(f.rows().post());
        ASSERT_EQ(f.shown.size(), 1u) << c.shownPart;
        EXPECT_TRUE(f.shown[0].contains(QString::fromUtf8(c.shownPart))) << f.shown[0].toStdString();
        EXPECT_EQ(f.kinds[0], MB_ERROR);
        // An empty column string expects no focus request at all.
        EXPECT_EQ(f.grid.columns, *c.column ? QStringList{c.column} : QStringList{});
        EXPECT_TRUE(f.rows().isEditing());
        // A refused post leaves DeleteOnCancel set, so a later cancel can still remove the row.
        EXPECT_TRUE(dm->DeleteOnCancel);
        EXPECT_EQ(f.reloads(), 0);
        EXPECT_EQ(f.stored("RegPochvaID = 1 AND AgroZoneNo = 1 AND Area = 10"), 1);
    }
}

TEST(SoilRows, CancelledPlaceholderIsDeleted) {
    // Without a page hook the cancelled placeholder is still deleted; with zorPochvyDelete set,
    // the deletion goes through it exactly once.
    for (const bool withPage : {false, true}) {
        SoilFixture f;
        int pageDeletes = 0;
        if (withPage)
            dm->Pages.zorPochvyDelete = [&] {
                ++pageDeletes;
                dm->adsZorPochvy->deleteRecord();
            };
        f.rows().append();
        f.rows()["ZorID"].setValue(1);
        f.rows()["RegPochvaID"].setValue(2);
        f.rows()["AgroZoneNo"].setValue(2);
        ASSERT_TRUE(f.rows().post());  // the placeholder is stored at once
        EXPECT_TRUE(dm->DeleteOnCancel);
        EXPECT_EQ(f.stored("RegPochvaID = 2"), 1);
        f.rows().edit();
        f.rows()["Area"].setValue(0.0);
        EXPECT_FALSE(f.rows().post());  // refused: no area
        // Cancelling after the refusal deletes the stored placeholder and clears DeleteOnCancel,
        // while the fixture's own row stays.
        f.rows().cancel();
        EXPECT_FALSE(dm->DeleteOnCancel);
        EXPECT_EQ(f.stored("RegPochvaID = 2"), 0);
        EXPECT_EQ(pageDeletes, withPage ? 1 : 0);
        EXPECT_EQ(f.stored("RegPochvaID = 1"), 1);
    }
}

TEST(SoilRows, ComputedColumnTexts) {
    EXPECT_EQ(CropNumberText(0), "");
    EXPECT_EQ(CropNumberText(QVariant()), "");
    EXPECT_EQ(CropNumberText(1), "Пшеница озимая");
    EXPECT_EQ(CropNumberText(14), "Чистый пар");
    EXPECT_EQ(CropNumberText(15), "?????");
    EXPECT_EQ(CropNumberText(-1), "?????");
    EXPECT_EQ(CalcPrigodnText(1), "Пашня");
    EXPECT_EQ(CalcPrigodnText(3), "Пастбище");
    EXPECT_EQ(CalcPrigodnText(4), "?????");
    SoilFixture f;
    f.sql("UPDATE ZorPochvy SET VY1 = 5, CalcPrigodn = 2");
    ReopenKeepRecNo(dm->adsZorPochvy);
    // The VY1 and CalcPrigodn columns display through these texts, so 5 and 2 read as the names
    // below.
    EXPECT_EQ(f.rows()["VY1"].displayText(), "Картофель");
    EXPECT_EQ(f.rows()["CalcPrigodn"].displayText(), "Сенокос");
}

TEST(RegionalSoils, RefusalsAndBoundUpdateOfLookedUpColumns) {
    SoilFixture f;
    f.sql("INSERT INTO Pochvy (ID, Name) VALUES (901, 'Чернозём')");
    f.sql("INSERT INTO Litology (ID, Stroenie) VALUES (901, 'однородное')");
    f.sql("INSERT INTO PriznakiPrigodn (ID, Priznak) VALUES (901, 'пашня')");
    // Rows 901 go into the three lookup tables so the IDs set below name real rows.
    const QVariant pochva = 901, litology = 901, prigodn = 901;
    ReopenKeepRecNo(dm->adsRegPochvy);
    db::DataSet& soils = *dm->adsRegPochvy;
    ASSERT_TRUE(soils.locate("ID", 2));

    struct Refusal { const char* empty; const char* message; const char* column; } refusals[] = {
        {"PochvaID", "Укажите тип почвы!!!", "PochvaName"},
        {"LitologyID", "Укажите литологическое строение!!!", "LitologyName"},
        {"PriznakPrigodnID", "Укажите пригодность почвы!!!", "PriznakPrigodnName"},
    };
    for (const Refusal& r : refusals) {
        f.shown.clear();
        f.grid.columns.clear();
        soils.edit();
        soils["PochvaID"].setValue(pochva);
        soils["LitologyID"].setValue(litology);
        soils["PriznakPrigodnID"].setValue(prigodn);
        // All three IDs are set each pass, then one is cleared, so each pass meets exactly one
        // refusal; cancel resets the row.
        soils[r.empty].clear();
        EXPECT_FALSE(soils.post());
        ASSERT_EQ(f.shown.size(), 1u);
        EXPECT_EQ(f.shown[0], QString::fromUtf8(r.message));
        EXPECT_EQ(f.grid.columns, QStringList{r.column});
        soils.cancel();
    }

    // A looked-up name changed: the row is written by a bound UPDATE; quotes are kept as typed.
    f.shown.clear();
    soils.edit();
    soils["Code"].setValue("10'2");
    soils["Description"].setValue("супесь'); DROP TABLE RegPochvy; --");
    soils["PochvaID"].setValue(pochva);
    soils["PochvaName"].setValue("новое имя");
    soils["LitologyID"].setValue(litology);
    soils["PriznakPrigodnID"].setValue(prigodn);
    soils["PercentG"].setValue(2.5);
    // A changed looked-up name sends the row through the handler, so post() returns false although
    // the row is written.
    EXPECT_FALSE(soils.post());
    EXPECT_TRUE(f.shown.empty());
    EXPECT_EQ(f.db().scalar("SELECT Code FROM RegPochvy WHERE ID = 2").toString(), "10'2");
    EXPECT_EQ(f.db().scalar("SELECT Description FROM RegPochvy WHERE ID = 2").toString(), "супесь'); DROP TABLE RegPochvy; --");
    EXPECT_EQ(f.db().scalar("SELECT PercentG FROM RegPochvy WHERE ID = 2").toDouble(), 2.5);
    EXPECT_TRUE(f.db().scalar("SELECT PriznID1 FROM RegPochvy WHERE ID = 2").isNull());
    // The name typed into PochvaName does not reach the Pochvy table.
    EXPECT_EQ(f.db().scalar("SELECT COUNT(*) FROM Pochvy WHERE Name = 'новое имя'").toInt(), 0);
    EXPECT_EQ(f.reloads(), 1);

    // A lookup that names no row: the grid goes to its column, the edit stays.
    soils.cancel();
    ReopenKeepRecNo(dm->adsRegPochvy);
    ASSERT_TRUE(soils.locate("ID", 2));
    soils.edit();
    // 9999 names no Litology row, so the post is refused and the grid goes to LitologyName.
    soils["LitologyID"].setValue(9999);
    soils["LitologyName"].setValue("нет такого");
    f.grid.columns.clear();
    EXPECT_FALSE(soils.post());
    EXPECT_EQ(f.grid.columns, QStringList{"LitologyName"});
    EXPECT_TRUE(soils.isEditing());
    soils.cancel();

    // Only the variety's own columns: the dataset stores the row itself.
    soils.edit();
    soils["Description"].setValue("суглинок");
    EXPECT_TRUE(soils.post());
    EXPECT_EQ(f.db().scalar("SELECT Description FROM RegPochvy WHERE ID = 2").toString(), "суглинок");
}

TEST(SubZones, ShareSumsOfEditedSubZonesOnly) {
    // Nine shares of 10 plus the last: 99.96 and 100 are accepted, while 99.94 is refused and
    // reported as 99.9.
    struct Case { double last; bool accepted; } cases[] = {{9.96, true}, {9.94, false}, {10.0, true}};
    for (const Case& c : cases) {
        SoilFixture f;
        // Thirteen shares of 6.923076... would not round well: use 9 x 10 + the last.
        f.sql("UPDATE AgroZones SET VP1=10, VP2=10, VP3=10, VP4=10, VP5=10, VP6=10, VP7=10, VP8=10, VP9=10, "
              "VP10=0, VP11=0, VP12=0, VP13=0, VP14=0 WHERE No = 1");
        ReopenKeepRecNo(dm->adtAgroZones);
        db::DataSet& zones = *dm->adtAgroZones;
        ASSERT_TRUE(zones.locate("No", 1));
        zones.edit();
        zones["AP"].setValue(1.5);
        zones["VP14"].setValue(c.last);
        EXPECT_EQ(zones.post(), c.accepted) << c.last;
        if (!c.accepted) {
            ASSERT_EQ(f.shown.size(), 1u);
            EXPECT_EQ(f.shown[0], "Севооборот не полный. Сумма процентов не равна 100.\n"
                                  "Таблица \"Базовая структура посевов\", агроподзона № 1: сумма 99.9.");
            EXPECT_TRUE(zones.isEditing());
        }
    }
}

// The upper grid's figures are no part of the structure: they are stored while the shares of
// the sub-zone do not (yet) make 100, as in a new sub-zone whose structure is still empty.
TEST(SubZones, FiguresAreStoredWhateverTheStructureHolds) {
    SoilFixture f;
    f.sql("UPDATE AgroZones SET VP1 = 50 WHERE No = 1");
    ReopenKeepRecNo(dm->adtAgroZones);
    db::DataSet& zones = *dm->adtAgroZones;
    // Sub-zone 1 holds only 50% and sub-zone 2 nothing, yet both store the figures: 61.5 + 0.05 +
    // 3.2 = 64.75.
    for (int no : {1, 2}) {
        ASSERT_TRUE(zones.locate("No", no));
        zones.edit();
        zones["AP"].setValue(61.5);
        zones["G1T"].setValue(0.05);
        zones["VK5"].setValue(3.2);
        EXPECT_TRUE(zones.post()) << no;
        EXPECT_EQ(f.db().scalar(QStringLiteral("SELECT AP + G1T + VK5 FROM AgroZones WHERE No = %1").arg(no)).toDouble(),
                  64.75);
    }
    EXPECT_TRUE(f.shown.empty());
}

TEST(SubZones, CropPricesAndLandUsersAskButCheckNoSum) {
    SoilFixture f(55.0);  // stored soil values: every change asks first
    f.sql("UPDATE AgroZones SET VP1 = 50 WHERE No = 1");
    f.sql("INSERT INTO VegetableCosts (AgroZoneNo, VegetableID, CenaV) VALUES (1, 1, 100)");
    ReopenKeepRecNo(dm->adtAgroZones);
    ReopenKeepRecNo(dm->adtVegetableCosts);
    ASSERT_TRUE(dm->adtAgroZones->locate("No", 1));  // its shares do not make 100

    db::DataSet& prices = *dm->adtVegetableCosts;
    // No cancels the edit back to Browse, and the price stays 100.
    f.answers = {ID_NO};
    prices.edit();
    prices["CenaV"].setValue(120.0);
    EXPECT_FALSE(prices.post());
    EXPECT_EQ(prices.state(), db::DataSetState::Browse);
    EXPECT_EQ(f.db().scalar("SELECT CenaV FROM VegetableCosts").toDouble(), 100.0);

    f.answers = {ID_YES};
    prices.edit();
    prices["CenaV"].setValue(120.0);
    // Yes stores the price and erases every soil value, with no check of zone 1's 50% share.
    EXPECT_TRUE(prices.post());
    EXPECT_EQ(f.db().scalar("SELECT CenaV FROM VegetableCosts").toDouble(), 120.0);
    EXPECT_EQ(f.shown.size(), 2u);  // two questions, no rotation message
    EXPECT_EQ(f.db().scalar("SELECT COUNT(*) FROM ZorPochvy WHERE SCCost IS NOT NULL").toInt(), 0);

    // Land users: the question comes before the insert; nothing asks once the values are gone.
    SoilCostsCalculated = true;
    f.answers = {ID_NO};
    EXPECT_FALSE(dm->adqZors->append());
    EXPECT_EQ(dm->adqZors->state(), db::DataSetState::Browse);
    f.answers = {ID_YES};
    EXPECT_TRUE(dm->adqZors->append());
    EXPECT_EQ(f.shown.size(), 4u);
    dm->adqZors->cancel();
}

TEST(CostSets, OnlyCostColumnsAsk) {
    SoilFixture f(55.0);
    ReopenKeepRecNo(dm->adtZatraty);
    db::DataSet& costs = *dm->adtZatraty;
    ASSERT_TRUE(costs.locate("ID", 1));
    costs.edit();
    costs["Name"].setValue("Другие");
    // Renaming a cost set posts without a question despite the stored soil value.
    EXPECT_TRUE(costs.post());
    EXPECT_TRUE(f.shown.empty());
    f.answers = {ID_NO};
    costs.edit();
    costs["ZU3"].setValue(12.5);
    // A cost column asks, and on No ZU3 keeps its NULL.
    EXPECT_FALSE(costs.post());
    EXPECT_EQ(f.shown.size(), 1u);
    EXPECT_TRUE(f.db().scalar("SELECT ZU3 FROM Zatraty WHERE ID = 1").isNull());
}
