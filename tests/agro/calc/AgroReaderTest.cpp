// Reading soil rows, prices and reference data from the project database.
#include "AgroFixture.h"
#include "AgroTestDb.h"
#include "agro/calc/AgroReader.h"
#include "agro/calc/YieldCalculator.h"
#include <gtest/gtest.h>

using namespace velm::agro;
using velm::db::Connection;

namespace {

// Each test gets its own in-memory database, with the project schema created in SetUp.
class ReaderTest : public ::testing::Test {
protected:
    Connection db{QStringLiteral(":memory:"), Connection::Mode::Memory};
    void SetUp() override { agrotest::CreateAgroTables(db); }

    // Starts from MakeMineralRow and changes only the land user, code and sub-zone. The returned
    // row carries the IDs that InsertSoilRow filled in.
    SoilRow addRow(qint64 zor, const QString& code, int zone = 1) {
        SoilRow r = agrotest::MakeMineralRow();
        r.zorId = zor;
        r.code = code;
        r.agroZoneNo = zone;
        agrotest::InsertSoilRow(db, r);
        return r;
    }
    static QStringList codes(const std::vector<SoilRow>& rows) {
        QStringList l;
        for (const SoilRow& r : rows) l << r.code;
        return l;
    }
};

}  // namespace

// A positive land user ID wins over any code. With ID 0, an all-zero region code matches every
// land user and a district code matches by KLADR prefix. A too-short code or a negative ID gives a
// condition marked none.
TEST(SoilRowsCondition, LandUserOrAddress) {
    struct Case {
        qint64 zor;
        const char* code;
        QString sql;
        QVariantList params;
        bool none;
    };
    const std::vector<Case> cases = {
        {5, "", QStringLiteral(" = ?"), {5}, false},
        {5, "3401000000000", QStringLiteral(" = ?"), {5}, false},
        {0, "3400000000000", QStringLiteral(" <> 0"), {}, false},
        {0, "3401000000000", QStringLiteral(" IN (SELECT ID FROM Zors WHERE KLADR LIKE ? ESCAPE '\\')"), {"34010%"}, false},
        {0, "34", QStringLiteral(" = 0"), {}, true},
        {-1, "3400000000000", QStringLiteral(" = 0"), {}, true},
    };
    for (const Case& c : cases) {
        const SoilRowsCondition cond = BuildSoilRowsCondition(c.zor, QString::fromLatin1(c.code));
        EXPECT_EQ(cond.sql, c.sql) << c.zor << " " << c.code;
        EXPECT_EQ(cond.params, c.params) << c.zor << " " << c.code;
        EXPECT_EQ(cond.none, c.none) << c.zor << " " << c.code;
    }
}

TEST_F(ReaderTest, SoilRowsOfALandUserDistrictOrRegion) {
    agrotest::InsertReference(db, agrotest::MakeReference());
    // a and b have KLADR codes starting with 34010 and c starts with 3402, so the district query
    // below finds only a and b.
    const qint64 a = agrotest::InsertZor(db, QStringLiteral("СПК Заря"), QStringLiteral("3401000000100"));
    const qint64 b = agrotest::InsertZor(db, QStringLiteral("ООО Нива"), QStringLiteral("3401000100000"));
    const qint64 c = agrotest::InsertZor(db, QStringLiteral("КФХ Дон"), QStringLiteral("3402000000000"));
    SoilRow second = addRow(a, QStringLiteral("П-2"));
    // The suitability and the second sign are changed directly in the database, after
    // InsertSoilRow has written the original values; the local copy is brought in line so its ID
    // and fields can be compared.
    second.priznakPrigodnId.reset();
    db.exec(QStringLiteral("UPDATE RegPochvy SET PriznakPrigodnID = NULL, PriznID2 = 38 WHERE ID = ?"), {second.regPochvaId});
    // Inserted after П-2 yet read first, so the rows come back ordered by code, not by insertion.
    addRow(a, QStringLiteral("П-1"), 2);
    addRow(b, QStringLiteral("П-3"));
    addRow(c, QStringLiteral("П-0"));

    const std::vector<SoilRow> rows = ReadSoilRows(db, a, QString());
    ASSERT_EQ(codes(rows), (QStringList{"П-1", "П-2"}));
    const SoilRow& r = rows[1];
    const SoilRow expected = agrotest::MakeMineralRow();
    EXPECT_EQ(r.zorId, a);
    EXPECT_EQ(r.zorName, QStringLiteral("СПК Заря"));
    EXPECT_EQ(r.regPochvaId, second.regPochvaId);
    EXPECT_EQ(r.agroZoneNo, 1);
    EXPECT_EQ(rows[0].agroZoneNo, 2);
    EXPECT_EQ(r.pochvaId, 341);
    EXPECT_FALSE(r.priznakPrigodnId.has_value());
    EXPECT_EQ(r.priznId, (std::array<int, 6>{0, 38, 0, 0, 0, 0}));
    EXPECT_EQ(r.percentG, 2.54);
    EXPECT_EQ(r.heightG, 25);
    EXPECT_EQ(r.percentGl, 30);
    EXPECT_EQ(r.zi, 40);
    EXPECT_EQ(r.zo, 20);
    EXPECT_EQ(r.zv, expected.zv);
    EXPECT_EQ(r.zu, expected.zu);

    // The district code matches land users a and b but not c.
    EXPECT_EQ(codes(ReadSoilRows(db, 0, QStringLiteral("3401000000000"))), (QStringList{"П-1", "П-2", "П-3"}));
    EXPECT_EQ(codes(ReadSoilRows(db, 0, QStringLiteral("3400000000000"))), (QStringList{"П-0", "П-1", "П-2", "П-3"}));
    EXPECT_TRUE(ReadSoilRows(db, 0, QStringLiteral("3405000000000")).empty()) << "a district without land users";
    EXPECT_TRUE(ReadSoilRows(db, 0, QStringLiteral("34")).empty());
    // A code with LIKE wildcards matches only itself.
    EXPECT_TRUE(ReadSoilRows(db, 0, QStringLiteral("34_1%00000000")).empty());
}

TEST_F(ReaderTest, ReferenceReadBackGivesTheSameYields) {
    const AgroReference mem = agrotest::MakeReference();
    agrotest::InsertReference(db, mem);
    // Stored out of order: records are counted in the order of the table's key.
    db.exec(QStringLiteral("DELETE FROM KoefK2"));
    // KoefK2 is reinserted in descending key order; reading must still number records by key, or
    // every thickness factor would shift.
    for (int n = 160; n >= 1; --n)
        db.exec(QStringLiteral("INSERT INTO KoefK2 (HeightG, VAll) VALUES (?, ?)"), {n, 0.60 + 0.0025 * n});

    const AgroReference read = ReadAgroReference(db);
    ASSERT_EQ(read.subZones.size(), 2u);
    EXPECT_EQ(read.crops.size(), 16u);
    EXPECT_EQ(read.clayBandK, mem.clayBandK);
    EXPECT_EQ(read.tables.size(), mem.tables.size());
    EXPECT_EQ(read.prices.row(2), mem.prices.row(2));

    // Three rows reach different tables: a plain mineral row, one with soil 342, lithology 3 and
    // five signs, and one with soil 671 and sign 48 in sub-zone 2.
    std::vector<SoilRow> rows(3, agrotest::MakeMineralRow());
    rows[1].pochvaId = 342;
    rows[1].litologyId = 3;
    rows[1].priznId = {2, 38, 57, 32, 51, 0};
    rows[1].regPochvaId = 2;
    rows[2].pochvaId = 671;
    // Only the first sign is set; the other five become zero.
    rows[2].priznId = {48};
    rows[2].agroZoneNo = 2;
    rows[2].regPochvaId = 3;
    const YieldResults a = YieldCalculator(mem, QLocale::c()).calcYields(rows);
    const YieldResults b = YieldCalculator(read, QLocale::c()).calcYields(rows);
    EXPECT_TRUE(b.errorText.isEmpty()) << b.errorText.toStdString();
    EXPECT_EQ(a.yields, b.yields);
    EXPECT_EQ(a.income, b.income);
    EXPECT_EQ(a.expense, b.expense);
    EXPECT_EQ(a.dataText, b.dataText);
}

TEST_F(ReaderTest, PricesAreMatchedBySubZoneAndCrop) {
    // Sub-zones 1, 2 and 4, rows in no particular order, one price empty.
    for (int zone : {4, 1, 2})
        for (int k = 13; k >= 1; --k)
            db.exec(QStringLiteral("INSERT INTO VegetableCosts (AgroZoneNo, VegetableID, CenaV) VALUES (?, ?, ?)"),
                    {zone, k, k == 7 && zone == 2 ? QVariant() : QVariant(zone * 100 + k)});
    // A fourteenth crop in sub-zone 1 makes that sub-zone incomplete, even though crops 1..13 are
    // all there.
    db.exec(QStringLiteral("INSERT INTO VegetableCosts (AgroZoneNo, VegetableID, CenaV) VALUES (1, 14, 9)"));
    const PriceMatrix m = ReadPriceMatrix(db);
    EXPECT_EQ(m.price(4, 1), 401);
    EXPECT_EQ(m.price(4, 13), 413);
    // A NULL price reads as 0, yet sub-zone 2 still counts as complete below because its row
    // exists.
    EXPECT_EQ(m.price(2, 7), 0);
    EXPECT_EQ(m.price(3, 1), 0);
    EXPECT_EQ(m.price(4, 14), 0);
    EXPECT_TRUE(m.isComplete(4));
    EXPECT_TRUE(m.isComplete(2));
    EXPECT_FALSE(m.isComplete(1)) << "a fourteenth row";
    EXPECT_FALSE(m.isComplete(3));
}
