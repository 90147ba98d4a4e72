/*
 * Tests how plots are posted on the plots page. Checks made before the post refuse a row with an
 * error message and select the offending grid column. Posting stores the normal cadastral number
 * beside the typed one, keeps one row per plot in the Type1–Type7 table of its calculation type,
 * and marks lists for refresh. It also asks a question before a valued type-3 plot leaves type 3.
 * ParcelsFixture opens the project, gives the page a RecordingGrid and clears RefreshPending, so
 * each test sees only its own marks.
 */
#include "DataModuleSupport.h"
#include "ProjectFixture.h"
#include "core/DataMode.h"
#include "core/ParcelHandlers.h"
#include "platform/db/DataSetErrors.h"
#include <algorithm>
#include <gtest/gtest.h>

using namespace velm;

namespace {

// The KLADR code given as the address of most test plots.
const char* kDistrict = "6100000100000";

struct ParcelsFixture : ProjectFixture {
    RecordingGrid grid;
    ParcelsFixture() {
        EXPECT_TRUE(open());
        dm->Pages.parcelsGrid = &grid;
        dm->adsParcels->open();
        dm->RefreshPending.fill(false);
    }
    db::DataSet& parcels() { return *dm->adsParcels; }
    // Appends a plot and posts it; the result of the post.
    bool addPlot(const QVariant& number, const QVariant& calcNo, const QVariant& area, const QVariant& kladr) {
        db::DataSet& p = parcels();
        p.append();
        p["CadastralNo2"].setValue(number);
        p["CalcNo"].setValue(calcNo);
        p["Area"].setValue(area);
        p["KLADR"].setValue(kladr);
        return p.post();
    }
    QVariant stored(const QString& sql) { return db().scalar(sql); }
    int typeRows(int type, qint64 id) {
        return stored(QStringLiteral("SELECT COUNT(*) FROM Type%1 WHERE ParcelID = %2").arg(type).arg(id)).toInt();
    }
    // Sums the plot's rows over the tables of types 1 to 7, so a result of 1 means the plot has
    // exactly one type row.
    int allTypeRows(qint64 id) {
        int n = 0;
        for (int k = 1; k <= 7; ++k) n += typeRows(k, id);
        return n;
    }
};

}  // namespace

TEST(ParcelPosting, NewPlotIsStoredWithItsNormalNumberAndItsTypeRow) {
    ParcelsFixture f;
    // The typed number stays in CadastralNo2, and its padded normal form goes to CadastralNo.
    ASSERT_TRUE(f.addPlot("61:44:50702:12", 4, 100.0, kDistrict));
    const qint64 id = f.parcels()["ID"].asInteger();
    EXPECT_EQ(f.stored(QStringLiteral("SELECT CadastralNo FROM Parcels WHERE ID = %1").arg(id)).toString(), "61:44:0050702:0012");
    EXPECT_EQ(f.stored(QStringLiteral("SELECT CadastralNo2 FROM Parcels WHERE ID = %1").arg(id)).toString(), "61:44:50702:12");
    EXPECT_EQ(f.typeRows(4, id), 1);
    EXPECT_EQ(f.allTypeRows(id), 1);
    EXPECT_TRUE(f.db().scalar("SELECT COUNT(*) FROM Parcels").toInt() == 1);
    // A new plot has no old type (−1), and only the list of type 4 is marked among the ten flags.
    EXPECT_EQ(dm->OldCalcNo, -1);
    EXPECT_EQ(dm->NewCalcNo, 4);
    const std::array<bool, 10> expected{false, false, false, false, true, false, false, false, false, false};
    EXPECT_EQ(dm->RefreshPending, expected);
    EXPECT_TRUE(f.shown.empty());
}

TEST(ParcelPosting, ChangingTheTypeMovesTheRowAndMarksBothLists) {
    ParcelsFixture f;
    ASSERT_TRUE(f.addPlot("61:44:0050702:12", 4, 100.0, kDistrict));
    const qint64 id = f.parcels()["ID"].asInteger();
    dm->RefreshPending.fill(false);
    f.parcels().edit();
    // Moving from type 4 to type 2 deletes the Type4 row, inserts one into Type2 and marks both
    // lists.
    f.parcels()["CalcNo"].setValue(2);
    ASSERT_TRUE(f.parcels().post());
    EXPECT_EQ(f.typeRows(4, id), 0);
    EXPECT_EQ(f.typeRows(2, id), 1);
    EXPECT_EQ(f.allTypeRows(id), 1);
    EXPECT_TRUE(dm->RefreshPending[2]);
    EXPECT_TRUE(dm->RefreshPending[4]);
    EXPECT_EQ(std::count(dm->RefreshPending.begin(), dm->RefreshPending.end(), true), 2);

    // Any other column leaves the calculation-type tables alone.
    dm->RefreshPending.fill(false);
    f.parcels().edit();
    f.parcels()["Name"].setValue("Участок у реки");
    ASSERT_TRUE(f.parcels().post());
    EXPECT_EQ(f.typeRows(2, id), 1);
    EXPECT_EQ(f.allTypeRows(id), 1);
    EXPECT_EQ(std::count(dm->RefreshPending.begin(), dm->RefreshPending.end(), true), 0);
}

TEST(ParcelPosting, EachRefusalShowsItsMessageAndSelectsItsColumn) {
    struct Case {
        QVariant number, calcNo, area, kladr;
        const char* message;
        const char* column;
    } cases[] = {
        {"61:44:0050702", 1, 10.0, kDistrict, "Ошибка в кадастровом номере участка.", "CadastralNo2"},
        {QVariant(), 1, 10.0, kDistrict, "Ошибка в кадастровом номере участка.", "CadastralNo2"},
        {"61:-44:1:2", 1, 10.0, kDistrict, "Ошибка в кадастровом номере участка.", "CadastralNo2"},
        {"61:44:1:2", 0, 10.0, kDistrict, "Введите вид расчета - число от 1 до 7.", "CalcNo"},
        {"61:44:1:2", 8, 10.0, kDistrict, "Введите вид расчета - число от 1 до 7.", "CalcNo"},
        {"61:44:1:2", QVariant(), 10.0, kDistrict, "Введите вид расчета - число от 1 до 7.", "CalcNo"},
        {"61:44:1:2", 7, QVariant(), kDistrict, "Введите площадь участка.", "Area"},
        {"61:44:1:2", 1, 10.0, QVariant(), "Укажите КЛАДР.", "KLADRAddress"},
    };
    // Each case has one bad value on a fresh fixture. It shows one error box, selects one column
    // (KLADRAddress for a missing KLADR), keeps the row in Insert, and writes no plot or type row.
    for (const Case& c : cases) {
        ParcelsFixture f;
        EXPECT_FALSE(f.addPlot(c.number, c.calcNo, c.area, c.kladr)) << c.message;
        ASSERT_EQ(f.shown.size(), 1u) << c.message;
        EXPECT_EQ(f.shown[0], QString::fromUtf8(c.message));
        EXPECT_EQ(f.kinds[0], MB_ERROR);
        EXPECT_EQ(f.grid.columns, QStringList{QString::fromLatin1(c.column)});
        EXPECT_EQ(f.parcels().state(), db::DataSetState::Insert);  // left in edit
        EXPECT_EQ(f.db().scalar("SELECT COUNT(*) FROM Parcels").toInt(), 0);
        EXPECT_EQ(f.db().scalar("SELECT COUNT(*) FROM Type1").toInt() + f.db().scalar("SELECT COUNT(*) FROM Type7").toInt(), 0);
    }
}

TEST(ParcelPosting, BoundaryValuesAreAccepted) {
    // 0.01 is the smallest area accepted. An empty KLADR text passes where a null one is refused,
    // and text after the number is dropped from the normal form.
    struct Case { QVariant number, calcNo, area, kladr; const char* normal; } cases[] = {
        {"61:44:0050702:12", 1, 0.01, kDistrict, "61:44:0050702:0012"},  // the smallest area
        {"1:2:3:4 и ещё текст", 7, 5.0, "", "01:02:0000003:0004"},  // an empty KLADR text passes
    };
    for (const Case& c : cases) {
        ParcelsFixture f;
        ASSERT_TRUE(f.addPlot(c.number, c.calcNo, c.area, c.kladr)) << c.normal;
        EXPECT_EQ(f.parcels()["CadastralNo"].asString(), c.normal);
        EXPECT_EQ(f.typeRows(c.calcNo.toInt(), f.parcels()["ID"].asInteger()), 1);
    }
}

// An area below the smallest one is refused as it is given, before the post.
TEST(ParcelPosting, AnAreaBelowTheSmallestIsRefusedAsGiven) {
    // The Area field refuses the value as it is set, so it stays null: 0.009, just under 0.01,
    // zero and negatives all throw FieldError.
    for (const double area : {0.009, 0.00009, 0.0, -1.0}) {
        ParcelsFixture f;
        f.parcels().append();
        EXPECT_THROW(f.parcels()["Area"].setValue(area), db::FieldError) << area;
        EXPECT_TRUE(f.parcels()["Area"].isNull()) << area;
        f.parcels().cancel();
    }
}

// The whole post is undone: the stored CalcNo and Name stay as they were, the Type4 row stays,
// nothing is marked, and the dataset stays in edit so the same post can be retried.
TEST(ParcelPosting, FailedMoveLeavesThePlotAndItsRowsAsTheyWere) {
    ParcelsFixture f;
    ASSERT_TRUE(f.addPlot("61:44:0050702:12", 4, 100.0, kDistrict));
    const qint64 id = f.parcels()["ID"].asInteger();
    // A stray row of type 2 makes the insert of the new row fail.
    f.sql(QStringLiteral("INSERT INTO Type2 (ParcelID) VALUES (%1)").arg(id));
    dm->RefreshPending.fill(false);
    f.parcels().edit();
    f.parcels()["CalcNo"].setValue(2);
    f.parcels()["Name"].setValue("Новое имя");
    EXPECT_ANY_THROW(f.parcels().post());
    EXPECT_TRUE(f.parcels().isEditing());
    EXPECT_EQ(f.stored(QStringLiteral("SELECT CalcNo FROM Parcels WHERE ID = %1").arg(id)).toInt(), 4);
    EXPECT_TRUE(f.stored(QStringLiteral("SELECT Name FROM Parcels WHERE ID = %1").arg(id)).toString().isEmpty());
    EXPECT_EQ(f.typeRows(4, id), 1);
    EXPECT_EQ(std::count(dm->RefreshPending.begin(), dm->RefreshPending.end(), true), 0);

    // After the stray row is gone the same edit goes through.
    f.sql(QStringLiteral("DELETE FROM Type2 WHERE ParcelID = %1").arg(id));
    EXPECT_TRUE(f.parcels().post());
    EXPECT_EQ(f.typeRows(4, id), 0);
    EXPECT_EQ(f.typeRows(2, id), 1);
}

TEST(ParcelPosting, OtherWritesOfPlotsMoveNoRows) {
    ParcelsFixture f;
    ASSERT_TRUE(f.addPlot("61:44:0050702:12", 4, 100.0, kDistrict));
    const qint64 id = f.parcels()["ID"].asInteger();
    // A refused post arms nothing: statements of other code on the same connection stay plain.
    f.parcels().edit();
    f.parcels()["Area"].setValue(QVariant());
    f.parcels()["CalcNo"].setValue(3);
    EXPECT_FALSE(f.parcels().post());
    f.parcels().cancel();
    // After the refused post, these plain statements change CalcNo and add a plot without touching
    // any type table.
    f.db().exec(QStringLiteral("UPDATE Parcels SET CalcNo = 5 WHERE ID = %1").arg(id));
    f.db().exec("INSERT INTO Parcels (CadastralNo2, CalcNo) VALUES ('1:1:1:1', 1)");
    EXPECT_EQ(f.typeRows(4, id), 1);
    EXPECT_EQ(f.typeRows(5, id), 0);
    EXPECT_EQ(f.db().scalar("SELECT COUNT(*) FROM Type1").toInt(), 0);
}

// The triggers that move the rows are made by the first armed write of a connection: one made in
// a transaction that was rolled back, or on a connection since closed, is made again.
TEST(ParcelPosting, TheMoveHoldsAfterARolledBackFirstMoveAndAfterAReopen) {
    ParcelsFixture f;
    {
        // The transaction is never committed, so leaving the block rolls back the plot and its
        // Type4 row.
        db::Transaction undone(f.db());
        ASSERT_TRUE(f.addPlot("61:44:0050702:11", 4, 100.0, kDistrict));
    }
    EXPECT_EQ(f.db().scalar("SELECT COUNT(*) FROM Parcels").toInt(), 0);
    EXPECT_EQ(f.db().scalar("SELECT COUNT(*) FROM Type4").toInt(), 0);
    f.parcels().close();
    f.parcels().open();

    // After the rolled-back post, a new type-3 plot still gets exactly one type row.
    ASSERT_TRUE(f.addPlot("61:44:0050702:12", 3, 100.0, kDistrict));
    const qint64 id = f.parcels()["ID"].asInteger();
    EXPECT_EQ(f.typeRows(3, id), 1);
    EXPECT_EQ(f.allTypeRows(id), 1);

    // Closing and reopening the database gives a new connection; the change from type 3 to type 6
    // must still move the row.
    dm->CloseDatabase();
    ASSERT_TRUE(f.open());
    dm->adsParcels->open();
    ASSERT_TRUE(f.parcels().locate(QStringLiteral("ID"), id));
    f.parcels().edit();
    f.parcels()["CalcNo"].setValue(6);
    ASSERT_TRUE(f.parcels().post());
    EXPECT_EQ(f.typeRows(3, id), 0);
    EXPECT_EQ(f.typeRows(6, id), 1);
    EXPECT_EQ(f.allTypeRows(id), 1);
}

TEST(ParcelRows, AddressColumnComesFromTheAddressTree) {
    ParcelsFixture f;
    ASSERT_TRUE(f.addPlot("61:44:0050702:12", 4, 100.0, kDistrict));
    EXPECT_TRUE(f.parcels()["KLADRAddress"].asString().isEmpty());  // no address tree
    // addressOf names only kDistrict, and the column is filled in when the record is refreshed.
    dm->Pages.addressOf = [](const QString& code) { return code == kDistrict ? QStringLiteral("Азовский район") : QString(); };
    f.parcels().refreshRecord();
    EXPECT_EQ(f.parcels()["KLADRAddress"].asString(), "Азовский район");
}

TEST(ParcelRows, MapAddress) {
    // The number is searched without the leading zeros of its parts and percent-encoded; an
    // incomplete number gives no address.
    EXPECT_TRUE(PublicMapAddress("61:44:0050702:12").endsWith(
        "/#/search/@470200?text=61%3A44%3A50702%3A12&type=1&opened=61%3A44%3A50702%3A12"));
    EXPECT_TRUE(PublicMapAddress("61:44:0050702").isEmpty());
}

// A valued type-3 plot given another type on the plots page leaves the type-3 valuation: the
// question first; "Нет" keeps the plot of type 3 with every value, "Да" stores the new type and
// erases the type-3 values, the plot's own too. Another type given to a plot of another type, or
// a plot made type 3, asks nothing.
TEST(ParcelPosting, ATypeThreePlotGivenAnotherTypeAsksAndYesTakesItsValue) {
    const QString question = QStringLiteral("При изменении данных будут удалены значения УПКС по 3 ВР. Сохранить изменения?");
    struct Case {
        const char* name;
        int from, to, answer;
        int asked;
        int storedType;
        const char* values;  // the plot's and the other type-3 plot's values
    };
    // values lists the SCCost of the edited plot and of the other type-3 plot, with ∅ for NULL;
    // "Да" nulls both.
    const Case cases[] = {
        {"3 to 2, Нет", 3, 2, ID_NO, 1, 3, "5.0|6.0"},
        {"3 to 2, Да", 3, 2, ID_YES, 1, 2, "∅|∅"},
        {"2 to 3", 2, 3, ID_YES, 0, 3, "5.0|6.0"},
        {"2 to 4", 2, 4, ID_YES, 0, 4, "5.0|6.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParcelsFixture f;
        ASSERT_TRUE(f.addPlot("61:44:50702:12", c.from, 100.0, kDistrict));
        const qint64 id = f.parcels()["ID"].asInteger();
        ASSERT_TRUE(f.addPlot("61:44:50702:13", 3, 100.0, kDistrict));
        const qint64 other = f.parcels()["ID"].asInteger();
        // Both plots get values and the flag is set directly, so the type-3 values count as
        // calculated before the edit.
        f.db().exec(QStringLiteral("UPDATE Parcels SET SCCost = 5, Cost = 500 WHERE ID = ?1"), {id});
        f.db().exec(QStringLiteral("UPDATE Parcels SET SCCost = 6, Cost = 600 WHERE ID = ?1"), {other});
        Type3CostsCalculated = true;
        f.parcels().requery();
        ASSERT_TRUE(f.parcels().locate("ID", id));
        f.shown.clear();
        f.answers = {c.answer};
        f.parcels().edit();
        f.parcels()["CalcNo"].setValue(c.to);
        f.parcels().post();
        // Only leaving type 3 asks; with No the stored type stays 3.
        EXPECT_EQ(std::count(f.shown.begin(), f.shown.end(), question), c.asked);
        EXPECT_EQ(f.stored(QStringLiteral("SELECT CalcNo FROM Parcels WHERE ID = %1").arg(id)).toInt(), c.storedType);
        EXPECT_EQ(f.stored(QStringLiteral("SELECT COALESCE(a.SCCost, '∅') || '|' || COALESCE(b.SCCost, '∅') FROM Parcels a, "
                                          "Parcels b WHERE a.ID = %1 AND b.ID = %2")
                               .arg(id)
                               .arg(other))
                      .toString(),
                  QString::fromUtf8(c.values));
    }
}
