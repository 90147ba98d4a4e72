// Economic indicators of a soil row: incomes, costs, fertility cost, profit and land rent per
// crop, the rent of the rotation and the rent summary.
#include "AgroFixture.h"
#include "agro/calc/EconomicIndicators.h"
#include <gtest/gtest.h>

using namespace velm::agro;
using agrotest::MakeMineralRow;
using agrotest::MakeReference;

namespace {

class EcoTest : public ::testing::Test {
protected:
    AgroReference ref = MakeReference();
    SoilRow row = MakeMineralRow();  // ZI 40, ZO 20; clay band K 0.9
    CropValues yields{}, income{};

    void SetUp() override {
        // The row's own rotation: winter wheat and bare fallow, half each.
        row.vp[1] = 50;
        row.vp[14] = 50;
        yields[1] = 30;
        income[1] = 15300;
        yields[2] = 20;  // barley is not in the rotation
        income[2] = 10400;
        yields[15] = 20;
        income[15] = 11200;
        yields[16] = 8;
        income[16] = 4480;
    }
    EcoIndicators calc(bool byRotation) {
        return CalcEcoIndicators(row, yields, income, ref, 20, 2, byRotation, QLocale::c());
    }
};

void ExpectRow(const EcoRow& actual, const EcoRow& expected, const char* what) {
    for (int c = 0; c < EcoColumnCount; ++c) EXPECT_NEAR(actual[c], expected[c], 1e-9) << what << ", column " << c;
}

}  // namespace

TEST_F(EcoTest, ByRotation) {
    const EcoIndicators e = calc(true);
    ASSERT_TRUE(e.ok) << e.error.toStdString();
    // Fertility of the rotation: balance -8.336392 c/ha -> 16.672784 t of manure -> 5001.8352 roubles.
    EXPECT_NEAR(e.humus.fertilityCost, 5001.8352, 1e-7);
    // Wheat, weight 0.5: manure 7.6728 t x 300 = 2301.84, plus (ZO + ZI) x 0.5.
    ExpectRow(e.rows[1], {30, 510, 7650, 82, 2331.84, 482.768, 4753.392}, "wheat");
    ExpectRow(e.rows[2], {0, 0, 0, 0, 0, 0, 0}, "barley is not in the rotation");
    // Bare fallow, weight 0.5: cost per hectare only; manure 9 t x 300 plus (ZO + ZI) x 0.5.
    ExpectRow(e.rows[14], {0, 0, 0, 57, 2730, 557.4, -3344.4}, "bare fallow");
    // Hayfield at the price of grasses, half the drainage and liming; pasture without them.
    ExpectRow(e.rows[15], {20, 560, 11200, 185, 30, 43, 10942}, "hayfield");
    ExpectRow(e.rows[16], {8, 560, 4480, 144.8, 0, 28.96, 4306.24}, "pasture");
    EXPECT_NEAR(e.footerRent, 1408.99, 1e-9);
    EXPECT_EQ(e.footerText, QStringLiteral("1408.99"));
}

TEST_F(EcoTest, WithoutRotationEveryCropCountsWhole) {
    const EcoIndicators e = calc(false);
    ASSERT_TRUE(e.ok);
    ExpectRow(e.rows[1], {30, 510, 15300, 164, 4663.68, 965.536, 9506.784}, "wheat");
    ExpectRow(e.rows[2], {0, 0, 0, 0, 0, 0, 0}, "barley has no share");
    ExpectRow(e.rows[14], {0, 0, 0, 114, 5460, 1114.8, -6688.8}, "bare fallow");
    ExpectRow(e.rows[15], {20, 560, 11200, 185, 30, 43, 10942}, "hayfield");
    EXPECT_TRUE(e.footerText.isEmpty());

    // A crop that gains humus shows no negative manure cost.
    ref.crops[0].g31 = 5;
    const EcoIndicators gain = calc(false);
    EXPECT_NEAR(gain.rows[1][EcoFertility], 60, 1e-9);
}

TEST_F(EcoTest, RotationWithoutHumusLossChargesOnlyDrainageAndLiming) {
    ref.crops[0].g31 = 5;  // wheat forms more humus than the rotation loses
    const EcoIndicators e = calc(true);
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.humus.fertilityCost, 0);
    EXPECT_NEAR(e.rows[1][EcoFertility], 30, 1e-9);
    EXPECT_NEAR(e.rows[14][EcoFertility], 2730, 1e-9) << "bare fallow keeps its manure cost";
}

TEST_F(EcoTest, NoRentOverTheRotationShowsTheBetterGrassland) {
    row.vp = {};
    const EcoIndicators e = calc(true);
    ASSERT_TRUE(e.ok);
    EXPECT_NEAR(e.footerRent, 10942, 1e-9);
    EXPECT_EQ(e.footerText, QStringLiteral("10942"));
}

TEST_F(EcoTest, MissingManureFiguresRefuse) {
    ref.subZones[0].g1t = 0;
    const EcoIndicators e = calc(true);
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.error, QStringLiteral("Введите данные в таблицу агроклиматических подзон (гумус в 1 т навоза)!!!"));
}

TEST_F(EcoTest, RentSummary) {
    const RentSummary s = CalcRentSummary(calc(true), 20, QLocale::c());
    EXPECT_NEAR(s.income, 7650, 1e-9);
    EXPECT_NEAR(s.costs, 139, 1e-9);
    EXPECT_NEAR(s.fertility, 5001.8352, 1e-7);
    EXPECT_NEAR(s.profit, 1028.16704, 1e-7);
    EXPECT_NEAR(s.rent, 1480.99776, 1e-7);
    EXPECT_EQ(s.text, QStringLiteral("Удельный валовой доход: 7650\r\n"
                                     "Затраты на возделывание: 139\r\n"
                                     "Затраты на плодородие  : 5001.84\r\n"
                                     "Прибыль предпринимателя: 1028.17\r\n") +
                          QString(69, QLatin1Char('-')) +
                          QStringLiteral("\r\nУдельный показатель земельной ренты: 1481"));
}
