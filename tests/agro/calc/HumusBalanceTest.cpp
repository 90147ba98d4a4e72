// Humus balance of a soil row over a rotation and the cost of keeping its fertility.
#include "AgroFixture.h"
#include "agro/calc/HumusBalance.h"
#include <gtest/gtest.h>

using namespace velm::agro;
using agrotest::MakeMineralRow;
using agrotest::MakeReference;

namespace {

class HumusTest : public ::testing::Test {
protected:
    AgroReference ref = MakeReference();
    SoilRow row = MakeMineralRow();  // clay 30 % -> band 4, K = 0.9
    CropValues yields{};

    void SetUp() override {
        const std::pair<int, double> y[] = {{1, 30}, {2, 20}, {4, 18}, {5, 150}, {6, 40},
                                            {7, 25}, {9, 30}, {11, 300}, {12, 15}};
        for (const auto& [crop, value] : y) yields[crop] = value;
    }
};

}  // namespace

TEST_F(HumusTest, ChainOfTheReferenceRotation) {
    const HumusBalance hb = CalcHumusBalance(row, yields, ref, true);
    ASSERT_TRUE(hb.ok) << hb.error.toStdString();
    // Winter wheat, share 20 %, 30 c/ha (second yield band), columns 1..33 worked out by hand.
    const double wheat[33] = {0.2,      30,       30,      4.4,      21,     25.4,      2,       0.6,      0.8,
                              1,        0.6,      0.18,    0.0352,   0.21,   1.0252,    0.7,     0.71764,  0.2452,
                              0.3,      0.07356,  0,       0,        0.64408, 1.1,      0.708488, 0.9,     0.6376392,
                              0.6376392, 12.752784, 0.2,   5.08,     -7.672784, -1.5345568};
    for (int c = 0; c < 33; ++c) EXPECT_NEAR(hb.records[0][c], wheat[c], 1e-9) << "column " << c + 1;
    // Perennial grasses take 40 % of their nitrogen from the air.
    EXPECT_NEAR(hb.records[5][21], 0.44, 1e-12);
    EXPECT_NEAR(hb.cropBalance(6), -1.90044, 1e-9);
    // Bare fallow loses the sub-zone's mineralisation times K and forms nothing.
    EXPECT_NEAR(hb.records[13][28], 9.0, 1e-12);
    EXPECT_NEAR(hb.cropBalance(14), -9.0, 1e-12);
    EXPECT_NEAR(hb.records[13][32], -0.9, 1e-12);
    // Totals.
    EXPECT_NEAR(hb.total, -11.2584032, 1e-9);
    EXPECT_EQ(hb.g1t, 0.5);
    EXPECT_NEAR(hb.manureNeed, 22.5168064, 1e-9);
    EXPECT_EQ(hb.manurePrice, 300);
    EXPECT_NEAR(hb.fertilityCost, 6755.04192, 1e-7);
    // Spring wheat has a yield but no share: its record stays empty, as do hayfield and pasture.
    yields[3] = 50;
    const HumusBalance again = CalcHumusBalance(row, yields, ref, true);
    for (int c = 0; c < 33; ++c) {
        EXPECT_EQ(again.records[2][c], 0) << "column " << c + 1;
        EXPECT_EQ(again.records[14][c], 0);
        EXPECT_EQ(again.records[15][c], 0);
    }
}

TEST_F(HumusTest, OwnRotationAndSurplus) {
    row.vp = {};
    row.vp[1] = 100;
    HumusBalance hb = CalcHumusBalance(row, yields, ref, false);
    ASSERT_TRUE(hb.ok);
    EXPECT_NEAR(hb.total, -7.672784, 1e-9);
    EXPECT_NEAR(hb.manureNeed, 15.345568, 1e-9);
    EXPECT_NEAR(hb.fertilityCost, 4603.6704, 1e-7);

    // Annual grasses that form much humus: a surplus earns nothing.
    ref.crops[6].g31 = 5;
    row.vp = {};
    row.vp[7] = 100;
    hb = CalcHumusBalance(row, yields, ref, false);
    ASSERT_TRUE(hb.ok);
    EXPECT_GT(hb.cropBalance(7), 0);
    EXPECT_EQ(hb.total, 0);
    EXPECT_EQ(hb.manureNeed, 0);
    EXPECT_EQ(hb.fertilityCost, 0);
}

TEST_F(HumusTest, YieldBandsAreChosenByTheYieldAsPrinted) {
    row.vp = {};
    row.vp[1] = 100;
    struct Case {
        double yield;
        double byProduct;  // column 3: a1 x Y + b1 of the band chosen
    };
    for (const Case& c : std::vector<Case>{
             {25, 27},                      // equal to the upper bound: first band
             {25.0000004, 27.0000004},      // printed with six digits as 25: still the first band
             {26, 26.4},                    // second band
             {0.5, 2.5},
             {0, 0},                        // equal to the lower bound of the first band: no band
             {150, 0},                      // above every band
         }) {
        yields[1] = c.yield;
        const HumusBalance hb = CalcHumusBalance(row, yields, ref, false);
        EXPECT_NEAR(hb.records[0][2], c.byProduct, 1e-9) << "yield " << c.yield;
    }
}

TEST_F(HumusTest, AYieldOutsideEveryBandIsNamedInsteadOfBalancedFromZeros) {
    row.vp = {};
    row.vp[1] = 60;
    row.vp[14] = 40;  // bare fallow needs no band
    struct Case {
        double share;  // of winter wheat in the rotation, percent
        double yield;
        bool refused;
    };
    for (const Case& c : std::vector<Case>{
             {60, 25, false},       // equal to the upper bound of the first band
             {60, 150, true},       // above every band
             {60, 0, false},        // no yield: nothing to balance
             {0, 150, false},       // not in the rotation
         }) {
        row.vp[1] = c.share;
        yields[1] = c.yield;
        const QString missing = MissingYieldBand(row, yields, ref, false);
        EXPECT_EQ(!missing.isEmpty(), c.refused) << "yield " << c.yield << " share " << c.share;
        if (c.refused) {
            EXPECT_TRUE(missing.contains(QStringLiteral("Uravnenia"))) << missing.toStdString();
            EXPECT_TRUE(missing.contains(QStringLiteral("культуры № 1 для урожайности 150")));
        }
    }
    // The reference rotation is checked with its own shares.
    yields[1] = 150;
    EXPECT_FALSE(MissingYieldBand(row, yields, ref, true).isEmpty()) << "winter wheat is in the sub-zone's rotation";
}

TEST_F(HumusTest, MissingManureFiguresRefuseTheTotals) {
    ref.subZones[0].g1t = 0;
    HumusBalance hb = CalcHumusBalance(row, yields, ref, true);
    EXPECT_FALSE(hb.ok);
    EXPECT_EQ(hb.error, QStringLiteral("Введите данные в таблицу агроклиматических подзон (гумус в 1 т навоза)!!!"));
    EXPECT_NEAR(hb.cropBalance(1), -7.672784, 1e-9) << "the crop balances are still there";

    ref = MakeReference();
    ref.subZones[0].cena1t = 0;
    hb = CalcHumusBalance(row, yields, ref, true);
    EXPECT_FALSE(hb.ok);
    EXPECT_EQ(hb.error, QStringLiteral("Введите данные в таблицу агроклиматических подзон (цена 1 т навоза)!!!"));
    EXPECT_EQ(hb.fertilityCost, 0);
}

TEST(HumusClay, Bands) {
    const std::pair<int, int> cases[] = {{0, 1}, {10, 1}, {11, 2}, {19, 2}, {20, 3}, {29, 3}, {30, 4}, {39, 4}, {40, 5}, {80, 5}};
    for (const auto& [clay, band] : cases) EXPECT_EQ(ClayBand(clay), band) << clay;
}
