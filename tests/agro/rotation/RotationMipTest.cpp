// The rotation program against an enumeration of every rotation, and its small operations.
#include "BruteForceRotation.h"
#include "RotationTestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace velm::agro;
using rotationtest::BestRotation;
using rotationtest::RandomCropData;
using rotationtest::Solver;

namespace {

// The fields 0..b-1 of a result as rotation, checked to be a complete rotation.
std::vector<int> RotationSlots(const RotationResult& result, int b) {
    std::vector<int> rotation(result.fieldSlots.begin(), result.fieldSlots.begin() + b);
    for (int i = b; i < kMaxFields; ++i) {
        EXPECT_EQ(result.fieldSlots[i], -1);
        EXPECT_EQ(result.crops[i], -1);
    }
    return rotation;
}

}  // namespace

TEST(RotationMip, SlotsAndCropCodes) {
    CropVector costs{};
    for (int k = 0; k < kCropCount; ++k) costs[k] = 100.0 * (k + 1);
    SlotVector spread;
    SpreadCropVector(spread, costs);
    EXPECT_EQ(spread[0], 100.0);
    EXPECT_EQ(spread[1], 100.0);
    EXPECT_EQ(spread[5], 500.0);
    for (int s = 6; s <= 10; ++s) EXPECT_EQ(spread[s], 600.0);
    EXPECT_EQ(spread[18], 1400.0);

    // Perennial grasses: a three-year stand costs 3 x C, a two-year stand 2 x C.
    const SlotVector slotCosts = SlotCosts(costs);
    EXPECT_NEAR(slotCosts[6] + slotCosts[7] + slotCosts[8], 3 * 600.0, 1e-9);
    EXPECT_NEAR(slotCosts[9] + slotCosts[10], 2 * 600.0, 1e-9);
    EXPECT_NEAR(slotCosts[6], 600.0 * 6.9 / 4.3, 1e-9);
    EXPECT_EQ(slotCosts[11], 700.0);

    const int expected[kSlotCount] = {0, 0, 1, 2, 3, 4, 5, 5, 5, 5, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    for (int s = 0; s < kSlotCount; ++s) EXPECT_EQ(CropCodeOfSlot(s), expected[s]);
    EXPECT_EQ(CropCodeOfSlot(-1), -1);
}

TEST(RotationMip, RowCountWithEveryCandidateIs253) {
    int all[kSlotCount];
    for (int s = 0; s < kSlotCount; ++s) all[s] = s;
    EXPECT_EQ(CountRotationRows(RotationRules::Standard(), all, kSlotCount), 253);
}

TEST(RotationMip, SharesAndRent) {
    FieldCodes crops;
    crops.fill(-1);
    EXPECT_EQ(CropShares(crops), CropVector{});  // no field: no shares, no division by zero
    crops[0] = 0;
    crops[1] = 13;
    crops[2] = 0;
    crops[3] = 5;
    crops[5] = 7;  // after the first empty field: not counted
    const CropVector shares = CropShares(crops);
    EXPECT_DOUBLE_EQ(shares[0], 50.0);
    EXPECT_DOUBLE_EQ(shares[13], 25.0);
    EXPECT_DOUBLE_EQ(shares[5], 25.0);
    EXPECT_DOUBLE_EQ(shares[7], 0.0);

    EXPECT_DOUBLE_EQ(RentValue(800, 30, 10000, 15), 800 * 30 - 1.15 * 10000);
}

TEST(RotationMip, OptimumMatchesEveryRotationEnumerated) {
    struct Case { std::vector<int> crops; int minB, maxB; };
    const std::vector<Case> cases = {
        {{0, 1, 2, 13}, 1, 5},        // winter wheat twice with fallow: slot 1 is a candidate
        {{0, 4, 7, 11}, 2, 5},        // potato with its return rule of 5 longer than b
        {{3, 12, 8}, 1, 6},           // soy with a gap of 2, spring wheat after itself
        {{5, 1}, 2, 4},               // perennial grasses as five rotation
        {{0, 13, 10, 15}, 2, 5},      // sugar beet and flax return rules, second wheat
        {{6, 7, 9, 11}, 3, 5},
    };
    unsigned seed = 1;
    int compared = 0;
    for (const Case& c : cases) {
        for (int variant = 0; variant < 3; ++variant, ++seed) {
            const RotationCropData data = RandomCropData(c.crops, seed);
            for (int b = c.minB; b <= c.maxB; ++b) {
                SCOPED_TRACE(testing::Message() << "seed " << seed << " b " << b);
                const auto best = BestRotation(b, RotationRules::Standard(), data);
                const RotationResult result = BuildRotationMip(b, RotationRules::Standard(), data, Solver());
                if (!best.feasible) {
                    EXPECT_NE(result.outcome.status, 0);
                    continue;
                }
                ASSERT_EQ(result.outcome.status, 0);
                ++compared;
                EXPECT_NEAR(result.value, best.value, 1e-6 * std::max(1.0, std::fabs(best.value)));
                // The rotation returned is itself allowed and worth the value returned.
                double value = 0;
                const auto candidates = rotationtest::CandidateSlots(data.structure);
                EXPECT_TRUE(rotationtest::RotationAllowed(RotationSlots(result, b), candidates,
                                                          RotationRules::Standard(), data, value));
                EXPECT_NEAR(value, result.value, 1e-6 * std::max(1.0, std::fabs(value)));
                for (int i = 0; i < b; ++i) EXPECT_EQ(result.crops[i], CropCodeOfSlot(result.fieldSlots[i]));
            }
        }
    }
    EXPECT_GE(compared, 50);  // most of the cases have rotations to compare
}

TEST(RotationMip, SecondWinterWheatFollowsFallowTwoFieldsEarlier) {
    // Winter wheat pays far more than anything else, so the optimum takes it twice wherever
    // fallow two fields earlier allows.
    RotationCropData data = RandomCropData({0, 1, 13}, 7);
    data.prices[0] = 5000;
    for (int b : {4, 8}) {  // F W W2 B is the only way round with these crops
        const RotationResult result = BuildRotationMip(b, RotationRules::Standard(), data, Solver());
        ASSERT_EQ(result.outcome.status, 0);
        bool sawSecondWheat = false;
        for (int i = 0; i < b; ++i)
            if (result.fieldSlots[i] == 1) {
                sawSecondWheat = true;
                EXPECT_EQ(result.fieldSlots[((i - 2) % b + b) % b], 18) << "b " << b;
            }
        EXPECT_TRUE(sawSecondWheat) << "b " << b;
    }
}

TEST(RotationMip, ShareOfExactlyOneThousandthMakesNoCandidate) {
    RotationCropData data = RandomCropData({7}, 3);  // silage maize may follow itself
    data.structure[1] = 0.001;
    const RotationResult result = BuildRotationMip(3, RotationRules::Standard(), data, Solver());
    ASSERT_EQ(result.outcome.status, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(result.crops[i], 7);
    EXPECT_EQ(result.outcome.columns, 3 + 1);
}

TEST(RotationMip, FertilityChargesADeficitOnly) {
    struct Case { double humus; double z; };
    for (const Case c : {Case{4.0, 0.0}, Case{-2.0, -1.15 * 50.0 * 2.0}}) {
        SCOPED_TRACE(c.humus);
        RotationCropData data = RandomCropData({7}, 4);
        data.humus[7] = c.humus;
        data.manureCost = 50.0;
        const RotationResult result = BuildRotationMip(4, RotationRules::Standard(), data, Solver());
        ASSERT_EQ(result.outcome.status, 0);
        EXPECT_NEAR(result.z, c.z, 1e-6);
        EXPECT_NEAR(result.value, RentValue(data.prices[7], data.yields[7], data.costs[7], 15) + c.z, 1e-6);
    }
}

TEST(RotationMip, UnsolvedProgramsTakePerennialGrasses) {
    RotationCropData none = RandomCropData({}, 5);  // no candidate: the equality rows cannot hold
    RotationCropData all = RandomCropData({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, 6);
    struct Case { const char* name; RotationCropData* data; int b; bool tooLarge; };
    for (const Case& c : {Case{"no candidate", &none, 4, false}, Case{"19 candidates, 8 fields", &all, 8, true}}) {
        SCOPED_TRACE(c.name);
        const RotationResult result = BuildRotationMip(c.b, RotationRules::Standard(), *c.data, Solver());
        EXPECT_NE(result.outcome.status, 0);
        EXPECT_EQ(result.outcome.tooLarge(), c.tooLarge);
        for (int i = 0; i < kMaxFields; ++i) EXPECT_EQ(result.crops[i], i < c.b ? kPerennialGrassCode : -1);
        EXPECT_EQ(result.z, 0.0);
        EXPECT_DOUBLE_EQ(result.value, RentValue(c.data->prices[5], c.data->yields[5], c.data->costs[5], 15));
    }
    // 19 candidates and 7 fields: 253 x 7 + 1 + 7 rows and 134 columns, inside the limit.
    const RotationResult seven = BuildRotationMip(7, RotationRules::Standard(), all, Solver());
    EXPECT_EQ(seven.outcome.rows + seven.outcome.columns, 253 * 7 + 1 + 7 + 134);
    EXPECT_FALSE(seven.outcome.tooLarge());
}
