/*
 * Finds the true best rotation by brute force so the optimiser can be checked against it.
 * BestRotation steps through every assignment of candidate slots to b fields, w^b in all.
 * RotationAllowed tests each one against the predecessor, return, gap and second-wheat rules and
 * scores it. The score is the mean rent per field plus any negative fertility charge.
 * CandidateSlots must run first, because both the enumeration and the second-wheat rule use its
 * list.
 */
#include "BruteForceRotation.h"

#include <algorithm>
#include <cmath>

using namespace velm::agro;

namespace rotationtest {

namespace {
// Crop code of each of the 19 rotation.
constexpr int kCropOfSlot[19] = {0, 0, 1, 2, 3, 4, 5, 5, 5, 5, 5, 6, 7, 8, 9, 10, 11, 12, 13};

// Slots 6 to 10 all map to crop 5 and take its cost scaled by the fixed ratios below. Every other
// slot takes its crop's cost unchanged.
double SlotCost(int slot, const CropVector& costs) {
    const double c = costs[kCropOfSlot[slot]];
    switch (slot) {
    case 6: return c * 6.9 / 4.3;
    case 7:
    case 8: return c * 3.0 / 4.3;
    case 9: return c * 4.6 / 3.3;
    case 10: return c * 2.0 / 3.3;
    default: return c;
    }
}

// Gives the field m places before i on a cycle of b, always in 0..b-1. For example, Back(0, 2, 3)
// is ((-2 % 3) + 3) % 3 = 1.
int Back(int i, int m, int b) { return ((i - m) % b + b) % b; }
}  // namespace

std::vector<int> CandidateSlots(const CropVector& structure) {
    std::vector<int> rotation;
    // Slot 1 is offered only when crops 0 and 13 both have a share.
    const bool secondWheat = structure[0] > 0.001 && structure[13] > 0.001;
    for (int s = 0; s < 19; ++s) {
        if (s == 1 && !secondWheat) continue;
        if (std::fabs(structure[kCropOfSlot[s]]) > 0.001) rotation.push_back(s);
    }
    return rotation;
}

bool RotationAllowed(const std::vector<int>& rotation, const std::vector<int>& candidates,
                     const RotationRules& rules, const RotationCropData& data, double& value) {
    const int b = int(rotation.size());
    const double markup = 1.0 + data.pp / 100.0;
    double rent = 0.0, humus = 0.0;
    for (int i = 0; i < b; ++i) {
        const int s = rotation[i];
        // A rule on a field and itself (the distance is a multiple of b) says nothing.
        auto differs = [&](int m) { return Back(i, m, b) != i; };
        if (differs(1) && rules.iarrPredecessor[s][rotation[Back(i, 1, b)]] == 0) return false;
        const int r = rules.iarrReturn[s];
        if (r > 1 && r <= b)
            for (int m = 2; m <= r; ++m)
                if (differs(m) && rotation[Back(i, m, b)] == s) return false;
        const int g = rules.iarrGap[s];
        if (g > 1 && g <= b && differs(g) && rotation[Back(i, g, b)] == s) return false;
        // The field two places back must hold the last candidate. Candidates are pushed in
        // ascending slot order, so that is the highest-numbered one.
        if (s == 1 && differs(2) && rotation[Back(i, 2, b)] != candidates.back()) return false;
        const int crop = kCropOfSlot[s];
        rent += data.prices[crop] * data.yields[crop] - markup * SlotCost(s, data.costs);
        humus += data.humus[crop];
    }
    // Positive humus earns no bonus: std::min below keeps only a deficit.
    const double fertility = markup * data.manureCost * humus / b;
    if (fertility < -100000.0) return false;  // beyond the bound of the fertility column
    value = rent / b + std::min(0.0, fertility);
    return true;
}

BruteForceBest BestRotation(int b, const RotationRules& rules, const RotationCropData& data) {
    BruteForceBest best;
    const std::vector<int> candidates = CandidateSlots(data.structure);
    const int w = int(candidates.size());
    // With no candidates nothing is enumerated, and the result stays infeasible.
    if (w == 0) return best;
    std::vector<int> index(b, 0), rotation(b);
    for (;;) {
        for (int i = 0; i < b; ++i) rotation[i] = candidates[index[i]];
        double value = 0.0;
        if (RotationAllowed(rotation, candidates, rules, data, value) && (!best.feasible || value > best.value)) {
            best.feasible = true;
            best.value = value;
        }
        int k = 0;
        while (k < b && ++index[k] == w) index[k++] = 0;
        if (k == b) break;
    }
    return best;
}

}  // namespace rotationtest
