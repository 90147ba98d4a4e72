// The exact rotation search against the program solved through the solver library, against an
// enumeration of every rotation, and its one defined rotation among equal optima.
#include "BruteForceRotation.h"
#include "RotationTestData.h"

#include "agro/rotation/RotationSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <vector>

using namespace velm::agro;
using rotationtest::RandomCropData;
using rotationtest::Solver;

namespace {

bool RelativelyNear(double a, double b, double tolerance) {
    return std::fabs(a - b) <= tolerance * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

// A program as a test generates it: rules with random return periods, a structure of a few
// crops (sometimes none), random economics; some programs charge a humus deficit beyond the bound
// of z for some rotations, some have fertility coefficients below the bridge's threshold.
struct GeneratedProgram {
    int b = 0;
    RotationRules rules = RotationRules::Standard();
    RotationCropData data;
};

GeneratedProgram Generate(std::mt19937& random) {
    auto below = [&random](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    GeneratedProgram p;
    p.b = 1 + below(12);
    for (int s = 0; s < kSlotCount; ++s) {
        p.rules.iarrReturn[s] = below(9);
        if (below(6) == 0) p.rules.iarrGap[s] = 2 + below(5);
    }
    std::vector<int> crops;
    const int cropCount = below(10) == 0 ? 0 : below(15) == 0 ? 9 + below(6) : 1 + below(below(4) == 0 ? 8 : 3);
    while (int(crops.size()) < cropCount) {
        const int k = below(14);
        if (std::find(crops.begin(), crops.end(), k) == crops.end()) crops.push_back(k);
    }
    if (below(4) == 0 && std::find(crops.begin(), crops.end(), 0) == crops.end()) crops.push_back(0);
    if (below(4) == 0 && std::find(crops.begin(), crops.end(), 13) == crops.end()) crops.push_back(13);
    p.data = RandomCropData(crops, random());
    switch (below(8)) {
    case 0: p.data.manureCost = 3e4; break;  // deficits beyond the bound of z exclude rotations
    case 1:
        for (double& h : p.data.humus) h *= 1e-7;  // fertility coefficients dropped by the bridge
        break;
    default: break;
    }
    return p;
}

}  // namespace

TEST(RotationSearch, SameOptimumAsTheProgramSolvedThroughTheLibrary) {
    std::mt19937 random(20261212);
    int solved = 0, notSolved = 0, refused = 0;
    for (int n = 0; n < 400; ++n) {
        const GeneratedProgram p = Generate(random);
        SCOPED_TRACE("program " + std::to_string(n) + ", b = " + std::to_string(p.b));
        const RotationResult search = SearchRotation(p.b, p.rules, p.data);
        const RotationResult library = BuildRotationMip(p.b, p.rules, p.data, Solver());
        EXPECT_EQ(search.outcome.columns, library.outcome.columns);
        EXPECT_EQ(search.outcome.rows, library.outcome.rows);
        ASSERT_EQ(search.outcome.status == 0, library.outcome.status == 0)
            << "search " << search.outcome.status << ", library " << library.outcome.status;
        if (search.outcome.tooLarge()) EXPECT_EQ(search.outcome.status, library.outcome.status);
        EXPECT_TRUE(RelativelyNear(search.value, library.value, 1e-9)) << search.value << " " << library.value;
        EXPECT_TRUE(RelativelyNear(search.z, library.z, 1e-9)) << search.z << " " << library.z;
        EXPECT_EQ(CropShares(search.crops), CropShares(library.crops));
        for (int i = p.b; i < kMaxFields; ++i) EXPECT_EQ(search.crops[i], -1);
        refused += search.outcome.tooLarge();
        (search.outcome.status == 0 ? solved : notSolved) += 1;
    }
    // The generator reaches every kind of program.
    EXPECT_GT(solved, 100);
    EXPECT_GT(notSolved - refused, 20);
    EXPECT_GT(refused, 0);
}

TEST(RotationSearch, OptimumMatchesEveryRotationEnumerated) {
    std::mt19937 random(7);
    for (int n = 0; n < 300; ++n) {
        GeneratedProgram p = Generate(random);
        p.b = 1 + n % 6;
        SCOPED_TRACE("program " + std::to_string(n) + ", b = " + std::to_string(p.b));
        const std::vector<int> candidates = rotationtest::CandidateSlots(p.data.structure);
        if (std::pow(double(candidates.size()), p.b) > 200000) continue;
        if (std::fabs(p.data.humus[0]) < 1e-3) continue;  // the enumeration keeps tiny coefficients
        const rotationtest::BruteForceBest best = rotationtest::BestRotation(p.b, p.rules, p.data);
        const RotationResult search = SearchRotation(p.b, p.rules, p.data);
        ASSERT_EQ(search.outcome.status == 0, best.feasible);
        if (!best.feasible) continue;
        EXPECT_TRUE(RelativelyNear(search.value, best.value, 1e-12)) << search.value << " " << best.value;
        // The rotation returned obeys the rules and is worth its value.
        const std::vector<int> rotation(search.fieldSlots.begin(), search.fieldSlots.begin() + p.b);
        double value = 0.0;
        EXPECT_TRUE(rotationtest::RotationAllowed(rotation, candidates, p.rules, p.data, value));
        EXPECT_TRUE(RelativelyNear(value, search.value, 1e-12));
    }
}

TEST(RotationSearch, EqualOptimaGiveTheFirstRotationOfTheSearch) {
    // Rotations of the same crops in another order are worth exactly the same; so are crops with
    // equal economics. The search returns the first optimal rotation in its order: field 0 holds
    // the rotation's first candidate in slot order, and fields compare by the rank of their crop
    // among the candidates ordered by cost (the objective coefficient), ties by slot.
    std::mt19937 random(11);
    int withTies = 0;
    for (int n = 0; n < 200; ++n) {
        GeneratedProgram p = Generate(random);
        p.b = 2 + n % 5;
        if (n % 3 == 0) {  // two crops with the same economics
            p.data.structure[2] = p.data.structure[11] = 10.0;
            p.data.prices[11] = p.data.prices[2];
            p.data.yields[11] = p.data.yields[2];
            p.data.costs[11] = p.data.costs[2];
            p.data.humus[11] = p.data.humus[2];
        }
        SCOPED_TRACE("program " + std::to_string(n) + ", b = " + std::to_string(p.b));
        const RotationCandidates c = SelectRotationCandidates(p.b, p.data);
        const std::vector<int> candidateSlots(c.slotOf, c.slotOf + c.count);
        if (c.count == 0 || std::pow(double(c.count), p.b) > 100000) continue;
        if (std::fabs(p.data.humus[0]) < 1e-3) continue;
        std::vector<int> rank(c.count);
        {
            std::vector<int> order(c.count);
            for (int t = 0; t < c.count; ++t) order[t] = t;
            std::stable_sort(order.begin(), order.end(),
                             [&](int a, int b) { return c.objective[a] < c.objective[b]; });
            for (int k = 0; k < c.count; ++k) rank[order[k]] = k;
        }
        // Every rotation whose field 0 holds its first candidate, in the search's order.
        std::vector<int> index(p.b, 0);
        std::vector<std::vector<int>> optimal;
        double best = -1e300;
        for (;;) {
            if (*std::min_element(index.begin(), index.end()) == index[0]) {
                std::vector<int> rotation(p.b);
                for (int i = 0; i < p.b; ++i) rotation[i] = candidateSlots[index[i]];
                double value = 0.0;
                if (rotationtest::RotationAllowed(rotation, candidateSlots, p.rules, p.data, value)) {
                    if (value > best + 1e-9 * std::max(1.0, std::fabs(best))) {
                        best = value;
                        optimal.clear();
                    }
                    if (RelativelyNear(value, best, 1e-9)) optimal.push_back(index);
                }
            }
            int k = p.b - 1;
            while (k >= 0 && ++index[k] == c.count) index[k--] = 0;
            if (k < 0) break;
        }
        const RotationResult search = SearchRotation(p.b, p.rules, p.data);
        ASSERT_EQ(search.outcome.status == 0, !optimal.empty());
        if (optimal.empty()) continue;
        withTies += optimal.size() > 1;
        auto byRank = [&](const std::vector<int>& a, const std::vector<int>& b) {
            for (int i = 0; i < p.b; ++i)
                if (rank[a[i]] != rank[b[i]]) return rank[a[i]] < rank[b[i]];
            return false;
        };
        const std::vector<int> first = *std::min_element(optimal.begin(), optimal.end(), byRank);
        for (int i = 0; i < p.b; ++i) EXPECT_EQ(search.fieldSlots[i], candidateSlots[first[i]]) << "field " << i;
    }
    EXPECT_GT(withTies, 10);
}

TEST(RotationSearch, ProgramsAboveTheSizeLimitAreRefusedFromTheRowCount) {
    // Every crop of the reference rotation: 19 candidates, 253 rows per field.
    RotationCropData data = RandomCropData({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, 5);
    struct Case { int b; bool tooLarge; };
    for (const Case c : {Case{7, false}, Case{8, true}, Case{20, true}}) {
        SCOPED_TRACE(c.b);
        const RotationResult result = SearchRotation(c.b, RotationRules::Standard(), data);
        EXPECT_EQ(result.outcome.columns, 19 * c.b + 1);
        EXPECT_EQ(result.outcome.rows, 253 * c.b + 1 + c.b);
        EXPECT_EQ(result.outcome.tooLarge(), c.tooLarge);
        EXPECT_EQ(result.outcome.status == 0, !c.tooLarge);
        if (c.tooLarge) {
            EXPECT_EQ(result.outcome.status, result.outcome.rows) << "the library's status for a refusal";
            for (int i = 0; i < c.b; ++i) EXPECT_EQ(result.crops[i], kPerennialGrassCode);
            EXPECT_EQ(result.value, RentValue(data.prices[5], data.yields[5], data.costs[5], data.pp));
        }
    }
}

TEST(RotationSearch, LongCyclesWithFewCropsAreSolved) {
    // Lengths up to 20 with a handful of crops: the search works with any length.
    struct Case { std::vector<int> crops; int b; };
    const std::vector<Case> cases = {
        {{7}, 20},                 // silage maize may follow itself: a monoculture
        {{4, 7, 11}, 20},          // rye has a gap rule of 2
        {{0, 2, 13, 5}, 17},       // winter wheat, barley, fallow, perennial grasses
        {{1, 6}, 19},              // barley may not follow itself, annual grasses may
        {{10}, 20},                // flax alone: no rotation
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b);
        const RotationCropData data = RandomCropData(c.crops, 3);
        const RotationResult result = SearchRotation(c.b, RotationRules::Standard(), data);
        if (c.crops.size() == 1 && c.crops[0] == 10) {
            EXPECT_EQ(result.outcome.status, 3) << "no integer solution";
            continue;
        }
        ASSERT_EQ(result.outcome.status, 0);
        const std::vector<int> rotation(result.fieldSlots.begin(), result.fieldSlots.begin() + c.b);
        double value = 0.0;
        EXPECT_TRUE(rotationtest::RotationAllowed(rotation, rotationtest::CandidateSlots(data.structure),
                                                  RotationRules::Standard(), data, value));
        EXPECT_TRUE(RelativelyNear(value, result.value, 1e-12));
    }
}

TEST(RotationSearch, CycleCapacityIsTheLargestSpreadOfFields) {
    // Against every set of fields of the cycle.
    std::mt19937 random(3);
    for (int b = 1; b <= 12; ++b)
        for (int n = 0; n < 12; ++n) {
            std::uint32_t distances = 0;
            for (int d = 1; d < b; ++d)
                if (random() % 3 == 0) distances |= (1u << d) | (1u << (b - d));
            int best = 0;
            for (std::uint32_t set = 0; set < (1u << b); ++set) {
                bool spread = true;
                for (int f = 0; f < b && spread; ++f)
                    for (int g = f + 1; g < b && spread; ++g)
                        if ((set >> f & 1) && (set >> g & 1) && (distances >> (g - f) & 1)) spread = false;
                if (spread) best = std::max(best, std::popcount(set));
            }
            EXPECT_EQ(CycleCapacity(b, distances), best) << "b = " << b << ", distances " << distances;
        }
}
