// Deleting land users, sub-zones, soil varieties and cost sets on a project database: what goes
// with each row, what refuses, and that a "No" to the drop question deletes nothing.
#include "RunProject.h"

#include "agro/run/ReferenceDeletes.h"

#include <gtest/gtest.h>

using namespace velm::agro;

namespace {

// The fixture has three land users. Заря has a soil row and no plot, Рассвет has a soil row and
// one plot, and Пустое has neither.
class ReferenceDeletesTest : public ::testing::Test {
protected:
    void SetUp() override {
        zarya = agrotest::InsertZor(p.db(), QStringLiteral("СПК Заря"), QStringLiteral("7700000100000"));
        // Рассвет has the same code as Заря, so the deletes below must go by ID: removing Рассвет
        // leaves Заря's row.
        rassvet = agrotest::InsertZor(p.db(), QStringLiteral("СПК Рассвет"), QStringLiteral("7700000100000"));
        idle = agrotest::InsertZor(p.db(), QStringLiteral("Пустое"), QStringLiteral("7700000200000"));
        a = p.addRow(zarya, QStringLiteral("П-1"));
        // Puts Рассвет's row in sub-zone 2, which is what makes sub-zone 2 count as in use later.
        b = p.addRow(rassvet, QStringLiteral("П-2"), 1, 2);
        p.db().exec("INSERT INTO Parcels (CadastralNo, CadastralNo2, Name, Area, CalcNo) VALUES ('77:01:0000001:1', '77:01:0000001:1', 'участок', 1, 1)");
        // lastInsertRowId must be read right after the Parcels insert, before any other insert, so
        // Type1 links Рассвет to that parcel.
        p.db().exec(QStringLiteral("INSERT INTO Type1 (ParcelID, ZorID) VALUES (?1, ?2)"),
                    {p.db().lastInsertRowId(), rassvet});
    }
    int count(const QString& sql) { return p.db().scalar(sql).toInt(); }

    RunProject p;
    qint64 zarya = 0, rassvet = 0, idle = 0;
    // The rows as inserted; a's soil variety and cost set IDs serve as the references in use.
    SoilRow a, b;
};

const ConfirmDelete kYes = [] { return true; };
const ConfirmDelete kNo = [] { return false; };

TEST_F(ReferenceDeletesTest, ALandUserGoesWithItsSoilRowsAndPlotRows) {
    EXPECT_EQ(CountLandUserLinks(p.db(), rassvet).type1Plots, 1);
    EXPECT_EQ(CountLandUserLinks(p.db(), rassvet).soilRows, 1);

    // Answering No must set cancelled and leave all three land users.
    EXPECT_TRUE(DeleteLandUser(p.db(), rassvet, kNo).cancelled);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Zors"), 3) << "No deletes nothing";

    const DeleteOutcome out = DeleteLandUser(p.db(), rassvet, kYes);
    EXPECT_EQ(out.removed, 1);
    // Deleting the land user also takes its soil rows and its plot rows.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZorPochvy WHERE ZorID = %1").arg(rassvet)), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Type1 WHERE ZorID = %1").arg(rassvet)), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZorPochvy WHERE ZorID = %1").arg(zarya)), 1) << "others stay";
}

TEST_F(ReferenceDeletesTest, LandUsersWithoutPlotsGoWithTheirSoilRowsOnly) {
    // Заря and Пустое have no Type1 row, so 2 go; Рассвет and its single soil row stay.
    const DeleteOutcome out = DeleteLandUsersWithoutPlots(p.db(), kYes);
    EXPECT_EQ(out.removed, 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Zors"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZorPochvy"), 1) << "the soil row of the land user with a plot stays";
}

TEST_F(ReferenceDeletesTest, RowsThatSoilRowsUseAreRefusedAndOthersGo) {
    // The lambda runs at once, so the new ID is read before the next insert changes it.
    const qint64 unusedSoil = [&] {
        p.db().exec("INSERT INTO RegPochvy (Code) VALUES ('свободная')");
        return p.db().lastInsertRowId();
    }();
    const qint64 unusedCosts = [&] {
        p.db().exec("INSERT INTO Zatraty (Name) VALUES ('свободные')");
        return p.db().lastInsertRowId();
    }();
    p.db().exec("INSERT INTO AgroZones (No) VALUES (3)");
    // Thirteen price rows hang on sub-zone 3, and deleting the sub-zone must remove them all.
    for (int k = 1; k <= 13; ++k) p.db().exec(QStringLiteral("INSERT INTO VegetableCosts (AgroZoneNo, VegetableID) VALUES (3, %1)").arg(k));

    struct Case {
        const char* what;
        std::function<DeleteOutcome(const ConfirmDelete&)> remove;
        bool refused;
        QString gone;  // counts 0 after a deletion that went through
    };
    const std::vector<Case> cases = {
        {"sub-zone in use", [&](auto& c) { return DeleteSubZone(p.db(), 2, c); }, true, {}},
        {"soil variety in use", [&](auto& c) { return DeleteSoilVariety(p.db(), a.regPochvaId, c); }, true, {}},
        {"cost set in use", [&](auto& c) { return DeleteCostSet(p.db(), a.zatratyId, c); }, true, {}},
        {"unused sub-zone with its prices", [&](auto& c) { return DeleteSubZone(p.db(), 3, c); }, false,
         "SELECT (SELECT COUNT(*) FROM AgroZones WHERE No = 3) + (SELECT COUNT(*) FROM VegetableCosts WHERE AgroZoneNo = 3)"},
        {"unused soil variety", [&](auto& c) { return DeleteSoilVariety(p.db(), unusedSoil, c); }, false,
         QStringLiteral("SELECT COUNT(*) FROM RegPochvy WHERE ID = %1").arg(unusedSoil)},
        {"unused cost set", [&](auto& c) { return DeleteCostSet(p.db(), unusedCosts, c); }, false,
         QStringLiteral("SELECT COUNT(*) FROM Zatraty WHERE ID = %1").arg(unusedCosts)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The four tables are summed into one number, so any row lost by a refused or declined
        // deletion shows as a drop.
        const int before = count("SELECT (SELECT COUNT(*) FROM AgroZones) + (SELECT COUNT(*) FROM VegetableCosts) + "
                                 "(SELECT COUNT(*) FROM RegPochvy) + (SELECT COUNT(*) FROM Zatraty)");
        bool asked = false;
        // This confirm records that the question was asked and answers No.
        const DeleteOutcome no = c.remove([&] { asked = true; return false; });
        EXPECT_EQ(asked, !c.refused) << "a refused deletion asks nothing";
        EXPECT_EQ(!no.refusal.isEmpty(), c.refused) << no.refusal.toStdString();
        const int after = count("SELECT (SELECT COUNT(*) FROM AgroZones) + (SELECT COUNT(*) FROM VegetableCosts) + "
                                "(SELECT COUNT(*) FROM RegPochvy) + (SELECT COUNT(*) FROM Zatraty)");
        EXPECT_EQ(after, before) << "nothing deleted";
        // A refused row is still in use, so no second attempt is made.
        if (c.refused) continue;
        // removed counts only the reference row: sub-zone 3 reports 1, though its 13 prices go
        // with it.
        EXPECT_EQ(c.remove(kYes).removed, 1);
        EXPECT_EQ(count(c.gone), 0);
    }
    // Both soil rows, a and b, survive because every deletion of data they use was refused.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZorPochvy"), 2) << "no soil row lost its reference data";
}

}  // namespace
