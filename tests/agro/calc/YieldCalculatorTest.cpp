// Normative yields, gross incomes and costs of soil rows, with the yield-data text and the
// error protocol of the run.
#include "AgroFixture.h"
#include "agro/calc/CalcText.h"
#include "agro/calc/YieldCalculator.h"
#include <gtest/gtest.h>

using namespace velm::agro;
using agrotest::MakeMineralRow;
using agrotest::MakeReference;

namespace {

// Base yield of the mineral row in sub-zone 1: 46.48 x AP 60 x K1 0.66 x K2 0.6625 x K3 0.79 x K4 1 x 0.1.
constexpr double kBase = 96.3328212;

// The C locale gives point decimals in the data text that the tests search for, such as "K5 =
// 0.81".
class YieldTest : public ::testing::Test {
protected:
    AgroReference ref = MakeReference();
    YieldCalculator calc{ref, QLocale::c()};
    SoilRow row = MakeMineralRow();

    // Runs with the default cancel callback and trace mode.
    YieldResults run(const std::vector<SoilRow>& rows) { return calc.calcYields(rows); }
};

// The tolerance is 1e-10 relative to the expected value when it exceeds 1, and absolute below
// that. Incomes near 49129 therefore get about 5e-6.
void ExpectNear(double actual, double expected, const char* what) {
    EXPECT_NEAR(actual, expected, 1e-10 * std::max(1.0, std::abs(expected))) << what;
}

}  // namespace

TEST_F(YieldTest, MineralSoilYieldsIncomesAndCosts) {
    const YieldResults r = run({row});
    ASSERT_EQ(r.rowCount(), 1);
    EXPECT_TRUE(r.errorText.isEmpty()) << r.errorText.toStdString();
    // Yield as a multiple of the base yield: cereals take it where the sub-zone sows them
    // (spring wheat has no share in sub-zone 1), the others through the sub-zone's ratios.
    const double ratio[17] = {0, 1, 1, 0, 1, 4, 1.2, 1.1, 5, 1.3, 0.25, 6, 0.7, 0.6, 0, 1.2 * 0.8, 1.2 * 0.256};
    // Per crop, yield = kBase x ratio. Income = yield x price, except crop 14, which has none.
    // Cost = 100 + k + (2 + k/10) x yield, or 0 when there is no yield. For wheat: 96.3328212 x
    // 510 = 49129.738812, and 101 + 2.1 x 96.3328212 = 303.29892452.
    for (int k = 1; k <= 16; ++k) {
        const double y = kBase * ratio[k];
        const double price = k <= 13 ? 500 + 10 * k : 560;  // hayfield and pasture at the price of grasses
        ExpectNear(r.yields[0][k], y, "yield");
        ExpectNear(r.income[0][k], k == 14 ? 0 : y * price, "income");
        // Crop 14 is skipped because its cost of 114 is per hectare only and does not follow the
        // yield formula. It is checked on its own below.
        if (k != 14) ExpectNear(r.expense[0][k], y == 0 ? 0 : 100 + k + (2 + k / 10.0) * y, "cost");
    }
    // Figures worked out by hand for winter wheat, potato, bare fallow and pasture.
    ExpectNear(r.yields[0][1], 96.3328212, "wheat yield");
    ExpectNear(r.income[0][1], 49129.738812, "wheat income");
    ExpectNear(r.expense[0][1], 303.29892452, "wheat cost");
    ExpectNear(r.yields[0][5], 385.3312848, "potato yield");
    ExpectNear(r.expense[0][14], 114, "bare fallow has its cost per hectare only");
    // Pasture: kBase x 0.3072 = 29.5934427, then x 560 = 16572.3278967.
    ExpectNear(r.income[0][16], 16572.3278966784, "pasture income");
    EXPECT_EQ(r.expense[0][3], 0) << "no yield, no cost";
}

// Here 24.64 x 60 x 1 x 0.9 x 0.1 = 133.056, and each crop multiplies that by its K5. Wheat:
// 133.056 x 0.81 = 107.77536. Perennial grasses use 1.032. Hayfield comes out at 0.8 of the
// grasses' yield: 137.313792 x 0.8 = 109.8510336.
TEST_F(YieldTest, PeatSoilUsesK4K5K6) {
    row.pochvaId = 671;
    row.priznId = {48};
    const YieldResults r = run({row});
    EXPECT_TRUE(r.errorText.isEmpty()) << r.errorText.toStdString();
    // 24.64 x AP 60 x K4 1 x K5 x K6 0.9 x 0.1; barley takes K5 of wheat, hayfield that of grasses.
    ExpectNear(r.yields[0][1], 107.77536, "wheat");
    ExpectNear(r.yields[0][2], 107.77536, "barley");
    ExpectNear(r.yields[0][6], 137.313792, "perennial grasses");
    ExpectNear(r.yields[0][15], 109.8510336, "hayfield");
    EXPECT_TRUE(r.dataText.contains(QStringLiteral("Торфяная почва\r\nАгроподзона: 1\r\nАП: 60\r\nK6 = 0.9\r\n")));
    EXPECT_TRUE(r.dataText.contains(QStringLiteral("K5 = 0.81\r\n")));
}

// With suitability 2, crops 1 to 13 get no yield, income or cost. Hayfield and pasture keep their
// mineral-soil yields, and bare fallow keeps its per-hectare cost.
TEST_F(YieldTest, GrasslandOnlyGetsHayfieldAndPasture) {
    row.priznakPrigodnId = 2;
    const YieldResults r = run({row});
    for (int k = 1; k <= 13; ++k) {
        EXPECT_EQ(r.yields[0][k], 0) << k;
        EXPECT_EQ(r.income[0][k], 0) << k;
        EXPECT_EQ(r.expense[0][k], 0) << k;
    }
    ExpectNear(r.yields[0][15], kBase * 1.2 * 0.8, "hayfield");
    ExpectNear(r.yields[0][16], kBase * 1.2 * 0.256, "pasture");
    EXPECT_EQ(r.expense[0][14], 114) << "bare fallow keeps its cost";
}

// Each case runs a broken row followed by a sound one. The protocol must hold the case's line
// once, or twice when a reference fault stops both rows. Every value of the broken row must stay
// 0. When only the row is at fault, the second row still gets kBase.
TEST_F(YieldTest, StoppedRowsWriteOneProtocolLineAndKeepZeros) {
    struct Case {
        const char* what;
        std::function<void(SoilRow&, AgroReference&)> change;
        QString line;
        bool everyRow = false;  // a fault of the reference data stops every row
    };
    const QString prefix = QStringLiteral("Почва с кодом П-1: ");
    const std::vector<Case> cases = {
        {"not valued by type 1", [](SoilRow& r, AgroReference&) { r.priznakPrigodnId = 3; },
         prefix + QStringLiteral("По 1 ВР расчитываются почвы, пригодные для выращивания сельскохозяйственных "
                                 "культур. Измените пригодность почвы в землепользовании: СПК Заря")},
        {"no sub-zones", [](SoilRow&, AgroReference& a) { a.subZones.clear(); },
         QStringLiteral("Не заполнена таблица климатических агроподзон."), true},
        {"unknown sub-zone", [](SoilRow& r, AgroReference&) { r.agroZoneNo = 7; },
         prefix + QStringLiteral("агроклиматическая подзона № 7 отсутствует в таблице агроклиматических подзон.")},
        {"no agro-climatic potential", [](SoilRow&, AgroReference& a) { a.subZones[0].ap = 0; },
         QStringLiteral("Введите данные в таблицу агроклиматических подзон!!!"), true},
        {"peat without decomposition sign", [](SoilRow& r, AgroReference&) { r.pochvaId = 671; },
         prefix + QStringLiteral("содержит дополнительный признак, отсутствующий в таблице \"Приложение 7\" или не "
                                 "указана степень разложения торфа.")},
        {"low humus on a peat lithology",
         [](SoilRow& r, AgroReference&) {
             r.percentG = 0.7;
             r.litologyId = 17;
         },
         prefix + QStringLiteral("указано литологическое строение для торфяных почв.")},
        {"negative thickness coefficient in the table",
         [](SoilRow&, AgroReference& a) { a.tables["KoefK2"] = agrotest::Table("KoefK2", {"VAll"}, std::vector<std::vector<double>>(160, {-1.0})); },
         prefix + QStringLiteral("мощность гумусового горизонта выходит за рамки расчетного диапазона (от 1 до 160 см)."),
         true},
        {"K4 table without the key row",
         [](SoilRow& r, AgroReference&) {
             r.pochvaId = 342;
             r.litologyId = 4;
         },
         prefix + QStringLiteral("В таблице T5_7 нет строки с ключом PochvaID = 342, LitologyID = 4. "
                                 "Ошибка при определении К4 по таблице №7")},
        {"soil code 0 has no prefix",
         [](SoilRow& r, AgroReference&) {
             // A row whose code is "0" writes its line without the "Почва с кодом" prefix, just as
             // WriteCalcLine does for that code.
             r.code = QStringLiteral("0");
             r.priznakPrigodnId = 4;
         },
         QStringLiteral("По 1 ВР расчитываются почвы, пригодные для выращивания сельскохозяйственных культур. "
                        "Измените пригодность почвы в землепользовании: СПК Заря")},
    };
    for (const Case& c : cases) {
        AgroReference a = MakeReference();
        SoilRow bad = MakeMineralRow();
        c.change(bad, a);
        YieldCalculator yc(a, QLocale::c());
        const YieldResults r = yc.calcYields({bad, MakeMineralRow()});
        // repeated(2) expects the same line once per row when the fault lies in the shared
        // reference.
        EXPECT_EQ(r.errorText, (c.line + QStringLiteral("\r\n")).repeated(c.everyRow ? 2 : 1)) << c.what;
        for (int k = 0; k <= 16; ++k) {
            EXPECT_EQ(r.yields[0][k], 0) << c.what << " crop " << k;
            EXPECT_EQ(r.income[0][k], 0) << c.what << " crop " << k;
            EXPECT_EQ(r.expense[0][k], 0) << c.what << " crop " << k;
        }
        if (!c.everyRow) ExpectNear(r.yields[1][1], kBase, c.what);  // the run goes on with the next row
    }
}

// The output arrays start at 7. A row refused for its suitability must still reset all 17 slots,
// slot 0 included, to 0.
TEST_F(YieldTest, RowStoppedBeforeTheCropLoopClearsEarlierFigures) {
    row.priznakPrigodnId = 3;
    CropValues y, inc, exp;
    y.fill(7);
    inc.fill(7);
    exp.fill(7);
    QString data, errors;
    calc.calcSoilYields(row, y, inc, exp, &data, &errors);
    for (int k = 0; k <= 16; ++k) {
        EXPECT_EQ(y[k], 0);
        EXPECT_EQ(inc[k], 0);
        EXPECT_EQ(exp[k], 0);
    }
}

TEST_F(YieldTest, CoefficientsAreCachedPerSoilVarietyAndSubZone) {
    // Two varieties that share a soil code but differ in humus: each gets its own K1.
    SoilRow other = row;
    other.regPochvaId = 2;
    other.percentG = 4.04;  // h = 40 -> KoefK1 record 31 -> 0.81
    const YieldResults r = run({row, other, row});
    ExpectNear(r.yields[0][1], kBase, "first variety");
    ExpectNear(r.yields[1][1], kBase * 0.81 / 0.66, "second variety with the same code");
    ExpectNear(r.yields[2][1], kBase, "first variety again");

    // Consecutive rows of one variety and sub-zone trace K4 only for the first.
    SoilRow wet = row;
    wet.pochvaId = 342;
    wet.litologyId = 3;
    const YieldResults w = run({wet, wet});
    // All 10 detailed 5.7 trace hits come from the first row. "K4 (окончательно)" appears 30
    // times: 15 crops (every crop but fallow) in each of the two rows.
    EXPECT_EQ(w.dataText.count(QStringLiteral("Переувлажнение (Табл. 5.7)")), 10);
    EXPECT_EQ(w.dataText.count(QStringLiteral("K4 (окончательно) = ")), 30);
    ExpectNear(w.yields[1][5], w.yields[0][5], "cached potato yield");

    // A row that failed while computing leaves nothing cached: its twin fails the same way.
    SoilRow broken = row;
    broken.pochvaId = 342;
    broken.litologyId = 4;
    const YieldResults b = run({broken, broken});
    // Both rows report the error, so a failed computation leaves nothing cached for its twin to
    // reuse.
    EXPECT_EQ(b.errorText.count(QStringLiteral("Ошибка при определении К4 по таблице №7")), 2);
}

// The header written once per row (blank line, heading with the code, 1-based row number, soil
// data, K2, K3) comes before a block per crop. Each crop block gives its name, final K4 and K1.
// The text ends with pasture.
TEST_F(YieldTest, DataTextOfARow) {
    const YieldResults r = run({row});
    const QString head = QStringLiteral(
        "\r\n"
        "Почва с кодом П-1: Данные для расчета урожайности культур ****************\r\n"
        "Номер строки: 1\r\n"
        "Тип почвы: 341\r\n"
        "Код литологического строения: 1\r\n"
        "Гумусовая почва\r\n"
        "Агроподзона: 1\r\n"
        "АП: 60\r\n"
        "K2 = 0.6625\r\n"
        "K3 = 0.79\r\n"
        "\r\n      Пшеница озимая\r\n"
        "K4 (окончательно) = 1\r\n"
        "K1 = 0.66\r\n"
        "\r\n      Ячмень\r\n"
        "K4 (окончательно) = 1\r\n"
        "K1 = 0.66\r\n");
    EXPECT_TRUE(r.dataText.startsWith(head)) << r.dataText.left(600).toStdString();
    EXPECT_TRUE(r.dataText.endsWith(QStringLiteral("\r\n      Пастбище\r\nK4 (окончательно) = 1\r\nK1 = 0.66\r\n")));
    EXPECT_FALSE(r.dataText.contains(QStringLiteral("Чистый пар"))) << "bare fallow writes no data line";
}

TEST_F(YieldTest, CancelLeavesTheRestAtZero) {
    // The callback i < 1 lets only row 0 finish; row 1 keeps zeros and cancelled is set.
    const YieldResults r = calc.calcYields({row, row}, [](int i) { return i < 1; });
    EXPECT_TRUE(r.cancelled);
    ExpectNear(r.yields[0][1], kBase, "first row");
    EXPECT_EQ(r.yields[1][1], 0);
}

TEST_F(YieldTest, SoilCoefficients) {
    struct K1Case {
        int h, lit, crop;
        double expected;
    };
    // A result of -1 means no coefficient, as at h 9 with lithology 17 or 1. Humus above 8 % or
    // below 0.5 % is held at those limits, so heights 80 and 95 give the same 1.21.
    for (const K1Case& c : std::vector<K1Case>{
             {10, 1, 1, 0.51},   // humus 0.96 % -> KoefK1 record 1
             {80, 1, 5, 1.21},
             {95, 1, 5, 1.21},   // held to 8 %
             {9, 3, 1, 0.35},    // humus 0.94 % -> KoefK11 record 5, column V1
             {9, 3, 5, 0.45},
             {9, 3, 11, 0.45},   // sugar beet reads V5
             {9, 3, 8, 0.0},
             {9, 12, 1, 0.25},   // VAll
             {9, 17, 1, -1},
             {9, 1, 1, -1},
             {2, 3, 6, 0.46},    // held to 0.5 %
         })
        EXPECT_NEAR(calc.calcK1(c.h, c.lit, c.crop), c.expected, 1e-12) << c.h << "/" << c.lit << "/" << c.crop;
    // K2 ranges from 0.6025 at 0 to 1.0 at 200, and K3 from 0.703 at 0 to 0.94 at 95. K5 of crop
    // 14 is 0.
    EXPECT_NEAR(calc.calcK2(0), 0.6025, 1e-12);
    EXPECT_NEAR(calc.calcK2(200), 1.0, 1e-12);
    EXPECT_NEAR(calc.calcK3(0), 0.703, 1e-12);
    EXPECT_NEAR(calc.calcK3(95), 0.94, 1e-12);
    EXPECT_NEAR(calc.calcK5(13), 0.93, 1e-12);
    EXPECT_EQ(calc.calcK5(14), 0);
    SoilRow peat = row;
    peat.pochvaId = 852;
    peat.priznId = {12, 50};
    EXPECT_NEAR(calc.calcK6(peat), 0.7, 1e-12) << "852 counts as 87";
    peat.pochvaId = 671;
    EXPECT_EQ(calc.calcK6(peat), -1) << "no coefficient for (67, 50)";
    peat.priznId = {};
    EXPECT_EQ(calc.calcK6(peat), -1) << "no degree of decomposition";

    // Humus 0.96 % and 0.94 % through the whole row.
    row.percentG = 0.96;
    // Checked through a whole row, humus 0.96 % gives the same K1 0.51 as the h 10 case. Humus
    // 0.94 % with lithology 8 gives the same 0.35 as lithology 3 at h 9.
    EXPECT_TRUE(run({row}).dataText.contains(QStringLiteral("K1 = 0.51\r\n")));
    row.percentG = 0.94;
    row.litologyId = 8;
    EXPECT_TRUE(run({row}).dataText.contains(QStringLiteral("K1 = 0.35\r\n")));
}

TEST(CalcText, LinesAndNumbers) {
    QString t;
    // The code "0" writes the bare text without the prefix. A null target string receives nothing.
    WriteCalcLine(QStringLiteral("12-а"), QStringLiteral("x"), &t);
    WriteCalcLine(QStringLiteral("0"), QStringLiteral("y"), &t);
    WriteCalcLine(QStringLiteral("1"), QStringLiteral("z"), nullptr);
    EXPECT_EQ(t, QStringLiteral("Почва с кодом 12-а: x\r\ny\r\n"));
    // FormatGeneral uses the locale's decimal separator and at most 15 significant digits. It
    // prints -0 as "0", keeps 2e15 in plain digits, and writes -1.5e-7 with a capital E.
    EXPECT_EQ(FormatGeneral(0.6625, QLocale(QLocale::Russian)), QStringLiteral("0,6625"));
    EXPECT_EQ(FormatGeneral(12345678, QLocale(QLocale::Russian)), QStringLiteral("12345678"));
    EXPECT_EQ(FormatGeneral(1.0 / 3, QLocale::c()), QStringLiteral("0.333333333333333"));
    EXPECT_EQ(FormatGeneral(-0.0, QLocale::c()), QStringLiteral("0"));
    EXPECT_EQ(FormatGeneral(2e15, QLocale::c()), QStringLiteral("2000000000000000"));
    EXPECT_EQ(FormatGeneral(-1.5e-7, QLocale::c()), QStringLiteral("-1.5E-7"));
}

TEST(CalcText, CropAndLandUseDisplayTexts) {
    EXPECT_EQ(CropDisplayText(1), QStringLiteral("Пшеница озимая"));
    EXPECT_EQ(CropDisplayText(14), QStringLiteral("Чистый пар"));
    EXPECT_EQ(CropDisplayText(0), QString());
    EXPECT_EQ(CropDisplayText(15), QStringLiteral("?????"));
    EXPECT_EQ(CropName(16), QStringLiteral("Пастбище"));
    EXPECT_EQ(LandUseDisplayText(1), QStringLiteral("Пашня"));
    EXPECT_EQ(LandUseDisplayText(3), QStringLiteral("Пастбище"));
    EXPECT_EQ(LandUseDisplayText(0), QStringLiteral("?????"));
}

// A valuation run drops the yield-data text (kilobytes per row over a district): the yields, the
// incomes, the costs and the error protocol stay those of a run that keeps it.
TEST_F(YieldTest, ARunWithoutTheDataTextGivesTheSameFigures) {
    // deep changes humus thickness and variety, notValued adds a protocol line, and sameVariety
    // repeats the first row so it is served from the cache. Each of these paths is compared with
    // the data text kept and dropped.
    SoilRow deep = row, notValued = row, sameVariety = row;
    deep.heightG = 60;
    deep.regPochvaId += 1;
    notValued.priznakPrigodnId = 3;
    notValued.regPochvaId += 2;
    const std::vector<SoilRow> rows = {row, deep, notValued, sameVariety};
    const YieldResults kept = calc.calcYields(rows);
    const YieldResults dropped = calc.calcYields(rows, {}, YieldTrace::Dropped);
    EXPECT_FALSE(kept.dataText.isEmpty());
    EXPECT_TRUE(dropped.dataText.isEmpty());
    EXPECT_EQ(dropped.yields, kept.yields);
    EXPECT_EQ(dropped.income, kept.income);
    EXPECT_EQ(dropped.expense, kept.expense);
    EXPECT_EQ(dropped.errorText, kept.errorText);
    EXPECT_FALSE(dropped.errorText.isEmpty());
    EXPECT_EQ(dropped.missingCoefficient, kept.missingCoefficient);
}
