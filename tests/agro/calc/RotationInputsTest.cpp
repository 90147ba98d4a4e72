// Per-row and per-sub-zone inputs of the rotation search.
#include "AgroFixture.h"
#include "agro/calc/RotationInputs.h"
#include <gtest/gtest.h>
#include <optional>

using namespace velm::agro;
using agrotest::MakeMineralRow;
using agrotest::MakeReference;

// Each case changes a mineral row's soil code, suitability and signs. Shown behaviour: soils 791
// and 872 set flagA but 873 does not. Sign 3 in the first slot or 4 in the sixth sets flagB. Sign
// 5 raises suitability 1 to 2. Soil 931 alone also gives 2. A missing suitability counts as 1.
// Suitabilities 3 and 4 are not valued.
TEST(RotationInputs, FlagsAndSuitability) {
    struct Case {
        int pochva;
        std::optional<int> prigodn;
        std::array<int, 6> signs;
        bool flagA, flagB;
        int suitability;
        bool valued;
    };
    const AgroReference ref = MakeReference();
    const std::vector<Case> cases = {
        {341, 1, {}, false, false, 1, true},
        {791, 1, {}, true, false, 1, true},
        {872, 1, {}, true, false, 1, true},
        {873, 1, {}, false, false, 1, true},
        {931, 1, {}, false, false, 2, true},
        {341, std::nullopt, {}, false, false, 1, true},
        {341, 2, {}, false, false, 2, true},
        {341, 1, {3}, false, true, 1, true},
        {341, 1, {0, 0, 0, 0, 0, 4}, false, true, 1, true},
        {341, 1, {5}, false, false, 2, true},
        {341, 3, {}, false, false, 3, false},
        {931, 3, {}, false, false, 3, false},
        {341, 4, {5}, false, false, 4, false},
    };
    for (const Case& c : cases) {
        SoilRow row = MakeMineralRow();
        row.pochvaId = c.pochva;
        row.priznakPrigodnId = c.prigodn;
        row.priznId = c.signs;
        // Empty crop values are enough here, because these cases expect the flags and suitability
        // from the row and reference alone.
        const RowRotationInputs in = PrepareRowInputs(row, CropValues{}, ref);
        EXPECT_EQ(in.flagA, c.flagA) << c.pochva;
        EXPECT_EQ(in.flagB, c.flagB) << c.pochva;
        // A missing suitability prints as -1 in the failure message.
        EXPECT_EQ(in.suitability, c.suitability) << c.pochva << " " << c.prigodn.value_or(-1);
        EXPECT_EQ(in.valued, c.valued) << c.pochva;
    }
}

// The two rows differ only in sub-zone, and the yields are given per row by crop number. The
// rotation arrays are zero-based, so crop 1 lands at index 0 and crop 15 at index 14.
TEST(RotationInputs, RowsAndSubZones) {
    const AgroReference ref = MakeReference();
    SoilRow a = MakeMineralRow();
    SoilRow b = MakeMineralRow();
    b.agroZoneNo = 2;
    YieldResults y;
    y.yields.assign(2, CropValues{});
    y.yields[0][1] = 30;
    y.yields[0][15] = 20;
    y.yields[1][1] = 10;

    const RotationInputs in = BuildRotationInputs({a, b}, y, ref);
    ASSERT_TRUE(in.ok()) << in.error.toStdString();
    ASSERT_EQ(in.rows.size(), 2u);
    const RowRotationInputs& r = in.rows[0];
    EXPECT_EQ(r.yields[0], 30);
    EXPECT_EQ(r.yields[14], 20);
    // For crop 1 the cost is 101 + 2.1 x 30 = 164, the same per-hectare plus per-centner formula
    // the yield test uses.
    EXPECT_NEAR(r.costs[0], 101 + 2.1 * 30, 1e-9);
    EXPECT_NEAR(r.costs[13], 114, 1e-12) << "bare fallow: cost per hectare";
    // Crop 16 has yield 0 here yet still gets its cost of 116. The yield calculator instead gives
    // 0 cost to a crop with no yield.
    EXPECT_NEAR(r.costs[15], 116, 1e-12) << "every crop gets its cost per hectare";
    // Humus of the sub-zone's reference rotation; wheat at 30 c/ha as worked out by hand.
    EXPECT_NEAR(r.humus[0], -7.672784, 1e-9);
    // Crop 14 (bare fallow) has a fixed humus figure of -9. Crop 15 at index 14 gets 0 even though
    // its yield is 20.
    EXPECT_NEAR(r.humus[13], -9.0, 1e-12);
    EXPECT_EQ(r.humus[14], 0);
    EXPECT_EQ(r.zi, 40);
    EXPECT_EQ(r.zo, 20);
    // subZoneIndex is the row's position in in.subZones. Sub-zone number 2 ends up at index 1.
    EXPECT_EQ(r.subZoneIndex, 0);
    EXPECT_EQ(in.rows[1].subZoneIndex, 1);
    EXPECT_EQ(in.rows[1].agroZoneNo, 2);

    // There is one entry per sub-zone used. prices[13], for crop 14, stays 0, and structure[14] is
    // 0 for crop 15.
    ASSERT_EQ(in.subZones.size(), 2u);
    EXPECT_EQ(in.subZones[0].manureCost, 600);
    EXPECT_EQ(in.subZones[1].manureCost, 625);
    EXPECT_EQ(in.subZones[0].structure[0], 20);
    EXPECT_EQ(in.subZones[0].structure[13], 10);
    EXPECT_EQ(in.subZones[0].structure[14], 0);
    EXPECT_EQ(in.subZones[1].prices[0], 410);
    EXPECT_EQ(in.subZones[1].prices[12], 530);
    EXPECT_EQ(in.subZones[1].prices[13], 0);
}

// Each case spoils one item of the reference or the row. BuildRotationInputs must then report not
// ok, with the exact message naming the sub-zone or soil code concerned.
TEST(RotationInputs, IncompleteDataRefusesTheRun) {
    struct Case {
        const char* what;
        std::function<void(AgroReference&, SoilRow&)> change;
        QString error;
    };
    const std::vector<Case> cases = {
        {"fourteen price rows", [](AgroReference& r, SoilRow&) { r.prices.set(2, 5, 1); },
         QStringLiteral("Не заданы цены на продукцию!!! Подзоны: 2.")},
        {"a price row of crop 14", [](AgroReference& r, SoilRow&) { r.prices.set(1, 14, 1); },
         QStringLiteral("Не заданы цены на продукцию!!! Подзоны: 1.")},
        {"no prices of a new sub-zone",
         [](AgroReference& r, SoilRow&) {
             // A copy of sub-zone 1 renumbered 3 carries all other data, so the only thing it
             // lacks is its price rows.
             SubZone z = r.subZones[0];
             z.no = 3;
             r.subZones.push_back(z);
         },
         QStringLiteral("Не заданы цены на продукцию!!! Подзоны: 3.")},
        {"no humus of manure", [](AgroReference& r, SoilRow&) { r.subZones[1].g1t = 0; },
         QStringLiteral("Введите данные в таблицу агроклиматических подзон (гумус в 1 т навоза)!!! Подзона № 2.")},
        {"no manure price", [](AgroReference& r, SoilRow&) { r.subZones[0].cena1t = 0; },
         QStringLiteral("Введите данные в таблицу агроклиматических подзон (цена 1 т навоза)!!! Подзона № 1.")},
        {"row of an unknown sub-zone", [](AgroReference&, SoilRow& s) { s.agroZoneNo = 9; },
         QStringLiteral("Агроклиматическая подзона почвенной разности отсутствует в таблице агроклиматических "
                        "подзон:\r\nПочва с кодом П-1: подзона № 9")},
    };
    // A new reference and row per case keeps one case's change out of the next. A single empty
    // yield record matches the single row.
    for (const Case& c : cases) {
        AgroReference ref = MakeReference();
        SoilRow row = MakeMineralRow();
        c.change(ref, row);
        YieldResults y;
        y.yields.assign(1, CropValues{});
        const RotationInputs in = BuildRotationInputs({row}, y, ref);
        EXPECT_FALSE(in.ok()) << c.what;
        EXPECT_EQ(in.error, c.error) << c.what;
    }
}
