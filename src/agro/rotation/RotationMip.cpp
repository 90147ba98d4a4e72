/*
 * Turns the rotation of b fields into a 0-1 program and reads the solver's answer back.
 * SelectRotationCandidates keeps the slots whose reference share is not negligible and spreads
 * cost, price, yield and humus from each slot's crop. BuildRotationMip gives each candidate one
 * binary column per field plus a continuous fertility column z, and requires exactly one candidate
 * per field. Through ForEachRuleRow it also forbids the pairs of candidates the rules exclude at
 * given cyclic distances. A solved program is decoded from candidates to slots to crop codes; any
 * other status falls back to perennial grass on every field.
 */
#include "RotationMip.h"

#include "SolverBridge.h"

#include <cmath>
#include <functional>
#include <vector>

namespace velm::agro {

namespace {

// A slot with a share of 0.001 or less is not offered, and the negated comparisons below reject a
// NaN share as well.
constexpr double kShareThreshold = 0.001;
constexpr int kSecondWheatSlot = 1;
// Slot 1 survives only together with slot 0, and candidates follow slot order, so second winter
// wheat can only be candidate 1.
constexpr int kSecondWheatCandidate = 1;
constexpr int kFirstWheatSlot = 0;
constexpr int kFallowSlot = 18;
constexpr int kNoRuleGap = 100;
constexpr int kSolverSizeLimit = 2000;

// Crop code of each slot.
constexpr int kSlotCrop[kSlotCount] = {0, 0, 1, 2, 3, 4, 5, 5, 5, 5, 5, 6, 7, 8, 9, 10, 11, 12, 13};

// The field m places before field i around the cycle: b = 5, i = 1, m = 2 gives ((-1 % 5) + 5) % 5
// = 4.
int FieldBefore(int i, int m, int b) { return ((i - m) % b + b) % b; }

// For each field the first candidate whose value is 1, else -1.
void DecodeRotation(const std::vector<int>& integerValues, int b, int w, FieldCodes& candidates) {
    candidates.fill(-1);
    // Values are laid out b per candidate, t x b + i, the same layout as column(t, i) in
    // BuildRotationMip.
    for (int i = 0; i < b; ++i)
        for (int t = 0; t < w; ++t)
            if (integerValues[std::size_t(t) * b + i] == 1) {
                candidates[i] = t;
                break;
            }
}

void CandidateToSlot(const FieldCodes& candidates, int b, const int* candidateSlots, FieldCodes& fieldSlots) {
    for (int i = 0; i < b; ++i) fieldSlots[i] = candidates[i] < 0 ? -1 : candidateSlots[candidates[i]];
}

// Dense "<=" block of the program, one row per rule; see BuildRotationMip.
class RuleRows {
public:
    // Row-major and zero-filled; a row that is never written reads 0 <= 1 and binds nothing.
    RuleRows(int rows, int columns) : columns_(columns), block_(std::size_t(rows) * columns, 0.0) {}
    void notBoth(int columnA, int columnB) {
        // Rows are filled in order from the first, so calls must not exceed the rows reserved;
        // row() writes any row directly, as the fertility row does.
        double* row = &block_[std::size_t(next_++) * columns_];
        row[columnA] = 1.0;  // set, not added: a row naming one column twice only says x <= 1
        row[columnB] = 1.0;
    }
    double* row(int r) { return &block_[std::size_t(r) * columns_]; }
    const double* data() const { return block_.data(); }

private:
    int columns_;
    int next_ = 0;
    std::vector<double> block_;
};

}  // namespace

bool RotationProgramOutcome::tooLarge() const { return columns + rows > kSolverSizeLimit; }

void SpreadCropVector(SlotVector& destination, const CropVector& source) {
    for (int s = 0; s < kSlotCount; ++s) destination[s] = source[kSlotCrop[s]];
}

SlotVector SlotCosts(const CropVector& costs) {
    SlotVector slotCosts;
    SpreadCropVector(slotCosts, costs);
    // A three-year stand of perennial grasses costs 3 x C over its three years, a two-year stand
    // 2 x C over its two, spread by the weight of each year.
    const double grass = costs[kPerennialGrassCode];
    const double perThreeYear = 1.0 / 4.3, perTwoYear = 1.0 / 3.3;
    // Each stand's weights sum to its years times the divisor: 6.9 + 3 + 3 = 3 x 4.3 and 4.6 + 2 =
    // 2 x 3.3. With C = 430 the three-year slots cost 690, 300 and 300, together 1290.
    slotCosts[6] = grass * 6.9 * perThreeYear;
    slotCosts[7] = grass * 3.0 * perThreeYear;
    slotCosts[8] = grass * 3.0 * perThreeYear;
    slotCosts[9] = grass * 4.6 * perTwoYear;
    slotCosts[10] = grass * 2.0 * perTwoYear;
    return slotCosts;
}

// Rows reserved per field. Return and gap rows are counted without the b + 1 limit that
// ForEachRuleRow applies, so the reserve can exceed the rows written; the extra rows stay zero.
int CountRotationRows(const RotationRules& rules, const int* candidateSlots, int w) {
    int q = 0;
    bool secondWheat = false;
    for (int t = 0; t < w; ++t) {
        const int s = candidateSlots[t];
        secondWheat = secondWheat || s == kSecondWheatSlot;
        for (int u = 0; u < w; ++u)
            if (rules.iarrPredecessor[s][candidateSlots[u]] == 0) ++q;
        if (rules.iarrReturn[s] > 1) q += rules.iarrReturn[s] - 1;
        if (rules.iarrGap[s] > 1 && rules.iarrGap[s] < kNoRuleGap) ++q;
    }
    if (secondWheat) q += w - 1;
    return q;
}

int CropCodeOfSlot(int slot) { return slot < 0 || slot >= kSlotCount ? -1 : kSlotCrop[slot]; }

void CropCodeOf(FieldCodes& crops, const FieldCodes& fieldSlots) {
    for (int i = 0; i < kMaxFields; ++i) crops[i] = CropCodeOfSlot(fieldSlots[i]);
}

// Only leading fields with a code count, and the first -1 ends them: {0, 0, 5, -1, ...} gives 3
// fields, 66.67 percent to code 0 and 33.33 to code 5. A code at or above kCropCount adds to the
// count but to no share.
CropVector CropShares(const FieldCodes& crops) {
    CropVector shares{};
    int counted = 0;
    while (counted < kMaxFields && crops[counted] >= 0) ++counted;
    for (int i = 0; i < counted; ++i)
        if (crops[i] < kCropCount) shares[crops[i]] += 1.0;
    for (double& share : shares) share = counted ? 100.0 * share / counted : 0.0;
    return shares;
}

// Computed in long double and returned as double: price 10, yield 30, cost 200 and pp 10 give 300
// - 1.1 x 200 = 80.
double RentValue(double price, double yield, double cost, double pp) {
    const long double rent = static_cast<long double>(price) * yield -
                             (1.0L + 0.01L * pp) * static_cast<long double>(cost);
    return static_cast<double>(rent);
}

RotationCandidates SelectRotationCandidates(int b, const RotationCropData& data) {
    SlotVector price, yield, humus, share;
    SpreadCropVector(price, data.prices);
    SpreadCropVector(yield, data.yields);
    SpreadCropVector(humus, data.humus);
    SpreadCropVector(share, data.structure);
    const SlotVector cost = SlotCosts(data.costs);

    // A second winter wheat needs bare fallow before it, so it is offered only with both.
    if (!(std::fabs(share[kFallowSlot]) > kShareThreshold) || !(std::fabs(share[kFirstWheatSlot]) > kShareThreshold))
        share[kSecondWheatSlot] = 0.0;
    RotationCandidates candidates;
    const double markup = 1.0 + 0.01 * data.pp;
    for (int s = 0; s < kSlotCount; ++s) {
        if (!(std::fabs(share[s]) > kShareThreshold)) continue;
        const int t = candidates.count++;
        candidates.slotOf[t] = s;
        candidates.objective[t] = -(price[s] * yield[s] - markup * cost[s]) / b;
        candidates.fertility[t] = -data.manureCost * markup * humus[s] / b;
    }
    candidates.secondWheat = candidates.count > 1 && candidates.slotOf[1] == kSecondWheatSlot;
    return candidates;
}

// row(t, u, m) means candidate t on a field and candidate u m fields before it may not both be
// chosen. A zero predecessor entry bans u right before t. A return r bans t again 2 to r fields
// back, and a gap g bans t exactly g back; each applies only when that distance fits within b
// fields.
void ForEachRuleRow(int b, const RotationRules& rules, const RotationCandidates& candidates,
                    const std::function<void(int t, int u, int m)>& row) {
    const int w = candidates.count;
    for (int t = 0; t < w; ++t) {
        const int s = candidates.slotOf[t];
        for (int u = 0; u < w; ++u)
            if (rules.iarrPredecessor[s][candidates.slotOf[u]] == 0) row(t, u, 1);
        const int r = rules.iarrReturn[s];
        if (r > 1 && r < b + 1)
            for (int m = 2; m <= r; ++m) row(t, t, m);
        const int g = rules.iarrGap[s];
        if (g > 1 && g < b + 1) row(t, t, g);
    }
    // A second winter wheat needs the last candidate, bare fallow, two fields before it.
    if (candidates.secondWheat)
        for (int l = 0; l <= w - 2; ++l) row(kSecondWheatCandidate, l, 2);
}

RotationProgramOutcome RotationProgramSize(int b, const RotationRules& rules, const RotationCandidates& candidates) {
    RotationProgramOutcome size;
    size.columns = candidates.count * b + 1;
    size.rows = CountRotationRows(rules, candidates.slotOf, candidates.count) * b + 1 + b;
    return size;
}

// The value is one field's perennial-grass rent, which equals the mean over b identical fields; no
// slots are set and z is 0.
RotationResult PerennialGrassFallback(int b, const RotationCropData& data, const RotationProgramOutcome& outcome) {
    RotationResult result;
    result.fieldSlots.fill(-1);
    result.crops.fill(-1);
    for (int i = 0; i < b; ++i) result.crops[i] = kPerennialGrassCode;
    result.z = 0.0;
    result.value = RentValue(data.prices[kPerennialGrassCode], data.yields[kPerennialGrassCode],
                             data.costs[kPerennialGrassCode], data.pp);
    result.outcome = outcome;
    return result;
}

RotationResult BuildRotationMip(int b, const RotationRules& rules, const RotationCropData& data,
                                SolverLibrary& library) {
    const RotationCandidates candidates = SelectRotationCandidates(b, data);
    const int w = candidates.count;
    const int* candidateSlots = candidates.slotOf;

    // x(t, i) sits at t x b + i, with z last; only the first n - 1 columns are integer, so z stays
    // continuous.
    const int n = w * b + 1;
    const int zColumn = w * b;
    auto column = [b](int t, int i) { return t * b + i; };

    std::vector<double> objective(n, 0.0);
    for (int t = 0; t < w; ++t)
        for (int i = 0; i < b; ++i) objective[column(t, i)] = candidates.objective[t];
    // Minimising the sum of -rent/b times x, minus z, yields -(mean rent + z).
    objective[zColumn] = -1.0;

    const int q = CountRotationRows(rules, candidateSlots, w);
    const int lessRows = q * b + 1;
    RuleRows rows(lessRows, n);
    for (int i = 0; i < b; ++i)
        ForEachRuleRow(b, rules, candidates, [&](int t, int u, int m) {
            rows.notBoth(column(t, i), column(u, FieldBefore(i, m, b)));
        });
    // Fertility: z <= (1 + PP/100) x M x mean humus balance, and z <= 0 by its bound, so a
    // deficit of humus is charged and a surplus earns nothing.
    double* fertility = rows.row(lessRows - 1);
    for (int t = 0; t < w; ++t)
        for (int i = 0; i < b; ++i) fertility[column(t, i)] = candidates.fertility[t];
    fertility[zColumn] = 1.0;
    std::vector<double> lessRhs(lessRows, 1.0);
    lessRhs[lessRows - 1] = 0.0;

    std::vector<double> equal(std::size_t(b) * n, 0.0);
    for (int i = 0; i < b; ++i)
        for (int t = 0; t < w; ++t) equal[std::size_t(i) * n + column(t, i)] = 1.0;
    std::vector<double> equalRhs(b, 1.0);

    std::vector<double> lower(n, 0.0), upper(n, 1.0);
    // z runs from kFertilityLowerBound up to 0; each x lies in 0 to 1 and is integer, so it is
    // binary.
    lower[zColumn] = kFertilityLowerBound;
    upper[zColumn] = 0.0;

    MipProgram program;
    program.columns = n;
    program.integerColumns = n - 1;
    program.objective = objective.data();
    program.lessRows = lessRows;
    program.lessBlock = rows.data();
    program.lessRhs = lessRhs.data();
    program.equalRows = b;
    program.equalBlock = equal.data();
    program.equalRhs = equalRhs.data();
    program.lower = lower.data();
    program.upper = upper.data();
    MipSolution solution;
    const int status = SolveMip(program, solution, library);

    RotationProgramOutcome outcome;
    outcome.status = status;
    outcome.columns = n;
    outcome.rows = lessRows + b;
    // Any non-zero status is a refusal; the sizes go with it so the tally can count too-large
    // programs.
    if (status != 0) return PerennialGrassFallback(b, data, outcome);

    RotationResult result;
    result.outcome = outcome;
    result.fieldSlots.fill(-1);
    FieldCodes fieldCandidates;
    DecodeRotation(solution.integerValues, b, w, fieldCandidates);
    CandidateToSlot(fieldCandidates, b, candidateSlots, result.fieldSlots);
    CropCodeOf(result.crops, result.fieldSlots);
    // The objective was -(mean rent + z), so the value is the mean rent less the humus charge: a
    // mean rent of 1000 with z = -50 gives 950.
    result.value = -solution.objective;
    result.z = solution.continuousValues.empty() ? 0.0 : solution.continuousValues[0];
    return result;
}

}  // namespace velm::agro
