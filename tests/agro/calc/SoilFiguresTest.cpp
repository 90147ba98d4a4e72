// The figures of listed soil rows: each row gets its own figures whatever the order of the list,
// and a refused calculation leaves every figure at 0 with a message that names what is missing.
#include "AgroFixture.h"
#include "AgroTestDb.h"
#include "agro/calc/AgroReader.h"
#include "agro/calc/SoilFigures.h"
#include <gtest/gtest.h>

using namespace velm::agro;
using velm::db::Connection;

namespace {

// The fixture uses an in-memory database holding the reference tables and one land user. It
// inserts three rows out of code order, with different sub-zones and heightG values so their
// figures differ. The rows are then read back through ReadSoilRows.
class SoilFiguresTest : public ::testing::Test {
protected:
    Connection db{QStringLiteral(":memory:"), Connection::Mode::Memory};
    qint64 zor = 0;
    std::vector<SoilRow> rows;  // in the reader's order: П-1, П-2, П-3

    void SetUp() override {
        agrotest::CreateAgroTables(db);
        agrotest::InsertReference(db, agrotest::MakeReference());
        zor = agrotest::InsertZor(db, QStringLiteral("СПК Заря"), QStringLiteral("3401000000100"));
        // The humus value of each tuple is stored in heightG.
        for (auto [code, zone, humus] : {std::tuple{"П-2", 1, 25}, {"П-1", 2, 40}, {"П-3", 1, 18}}) {
            SoilRow r = agrotest::MakeMineralRow();
            r.zorId = zor;
            r.code = QString::fromUtf8(code);
            r.agroZoneNo = zone;
            r.heightG = humus;
            agrotest::InsertSoilRow(db, r);
        }
        rows = ReadSoilRows(db, zor, QString());
    }
    // id builds the key from land user, soil variety and sub-zone, the three values that name a
    // row in a list.
    static SoilRowId id(const SoilRow& r) { return {r.zorId, r.regPochvaId, r.agroZoneNo}; }
    // allZero checks every value of every record of yields, incomes and costs.
    static bool allZero(const SoilFigures& f) {
        for (const auto* records : {&f.results.yields, &f.results.income, &f.results.expense})
            for (const CropValues& v : *records)
                for (double x : v)
                    if (x != 0) return false;
        return true;
    }
};

// ComputeSoilFigures must return the figures of each listed row in list order, matching a direct
// calcYields over the reader's rows. For order {2, 0, 1}, record 0 must hold the figures of
// rows[2].
TEST_F(SoilFiguresTest, EveryListedRowGetsItsOwnFiguresInAnyOrder) {
    ASSERT_EQ(rows.size(), 3u);
    const AgroReference ref = ReadAgroReference(db);
    YieldCalculator calculator(ref);
    const YieldResults direct = calculator.calcYields(rows);
    ASSERT_GT(direct.yields[0][1], 0) << direct.errorText.toStdString();
    // The figures of rows 0 and 1 must differ, otherwise swapping them would go unnoticed.
    ASSERT_NE(direct.yields[0], direct.yields[1]) << "rows whose figures differ, so that a mix-up shows";

    const std::vector<std::vector<int>> orders = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}};
    for (const std::vector<int>& order : orders) {
        std::vector<SoilRowId> listed;
        for (int i : order) listed.push_back(id(rows[std::size_t(i)]));
        const SoilFigures f = ComputeSoilFigures(db, zor, QString(), listed);
        ASSERT_TRUE(f.refusal.isEmpty()) << f.refusal.toStdString();
        ASSERT_EQ(f.rowCount(), 3);
        for (std::size_t j = 0; j < order.size(); ++j) {
            const std::size_t i = std::size_t(order[j]);
            EXPECT_EQ(f.rows[j].code, rows[i].code);
            EXPECT_EQ(f.results.yields[j], direct.yields[i]) << rows[i].code.toStdString();
            EXPECT_EQ(f.results.income[j], direct.income[i]);
            EXPECT_EQ(f.results.expense[j], direct.expense[i]);
        }
    }
}

// The middle key belongs to land user zor + 1, which the selection does not contain. Its record
// stays all zero, while its neighbours are still computed.
TEST_F(SoilFiguresTest, AListedRowTheSelectionLacksKeepsZeroFigures) {
    // A row of another land user in the list (the list and the selection disagree).
    const std::vector<SoilRowId> listed = {id(rows[0]), {zor + 1, rows[0].regPochvaId, 1}, id(rows[1])};
    const SoilFigures f = ComputeSoilFigures(db, zor, QString(), listed);
    ASSERT_EQ(f.results.rowCount(), 3);
    EXPECT_GT(f.results.yields[0][1], 0);
    EXPECT_EQ(f.results.yields[1], CropValues{});
    EXPECT_EQ(f.results.expense[1], CropValues{});
    EXPECT_GT(f.results.yields[2][1], 0);
}

// Each case empties or trims one method table. The refusal must name that table, the results must
// still hold three records, every figure must be 0, and row 0 must not be valid.
TEST_F(SoilFiguresTest, MissingMethodDataRefusesWithTheTableAndNoFigures) {
    struct Case {
        const char* sql;
        const char* named;
    };
    const Case cases[] = {
        {"DELETE FROM KoefK1", "Не заполнена таблица коэффициентов методики KoefK1"},
        {"DELETE FROM Uravnenia WHERE VegetableID = 3", "Не заполнена таблица коэффициентов методики Uravnenia"},
        {"DELETE FROM MSostav", "Не заполнена таблица коэффициентов методики MSostav"},
        // Every table holds rows, but a table read by record number lacks the records after the
        // fifth: refused before any figure, naming the table and the first missing key.
        {"DELETE FROM KoefK3 WHERE rowid > 5", "KoefK3 читается по номеру записи: нет записи с ключом PercentGl = 6"},
    };
    std::vector<SoilRowId> listed;
    for (const SoilRow& r : rows) listed.push_back(id(r));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // The savepoint lets the rollback restore the deleted rows, so each case starts from full
        // tables.
        db.exec(QStringLiteral("SAVEPOINT s"));
        db.exec(QString::fromUtf8(c.sql));
        const SoilFigures f = ComputeSoilFigures(db, zor, QString(), listed);
        EXPECT_TRUE(f.refusal.contains(QString::fromUtf8(c.named))) << f.refusal.toStdString();
        EXPECT_EQ(f.results.rowCount(), 3) << "a grid still finds a record for every listed row";
        EXPECT_TRUE(allZero(f));
        EXPECT_FALSE(f.valid(0));
        db.exec(QStringLiteral("ROLLBACK TO s; RELEASE s"));
    }
}

TEST_F(SoilFiguresTest, CancelLeavesTheRowsNotReachedAtZero) {
    std::vector<SoilRowId> listed;
    for (const SoilRow& r : rows) listed.push_back(id(r));
    // The callback i < 1 lets only row 0 finish: cancelled is set and rows 1 and 2 keep zero
    // figures.
    const SoilFigures f = ComputeSoilFigures(db, zor, QString(), listed, [](int i) { return i < 1; });
    EXPECT_TRUE(f.results.cancelled);
    EXPECT_GT(f.results.yields[0][1], 0);
    EXPECT_EQ(f.results.yields[1], CropValues{});
    EXPECT_EQ(f.results.yields[2], CropValues{});
}

}  // namespace
