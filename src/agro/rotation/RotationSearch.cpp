#include "RotationSearch.h"

#include "REZDll/RezGP.h"
#include "SolverBridge.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace velm::agro {

namespace {

using Mask = std::uint32_t;  // one bit per candidate (at most 19)
constexpr double kInfinity = std::numeric_limits<double>::infinity();

Mask Bit(int t) { return Mask(1) << t; }

// A candidate set in a fixed order, cheapest first.
struct CandidateOrder {
    double weight[kSlotCount] = {};
    int order[kSlotCount] = {};
    int count = 0;

    void sort(int w) {
        count = w;
        for (int t = 0; t < w; ++t) order[t] = t;
        std::stable_sort(order, order + w, [this](int a, int b) { return weight[a] < weight[b]; });
    }
    // Weight of the cheapest candidate of `allowed` (not empty).
    double cheapest(Mask allowed) const {
        for (int k = 0; k < count; ++k)
            if (allowed & Bit(order[k])) return weight[order[k]];
        return kInfinity;
    }
};

// Values within this relative distance count as equal: a rotation replaces the best one only when
// it is better by more, so that rounding in the sums cannot choose among equal optima.
double Tolerance(double value) { return 1e-12 * std::max(1.0, std::fabs(value)); }

// Depth-first search over the fields 0..b-1 of the cycle. The cost of a rotation is the program's
// objective: sum of k over its fields plus max(0, sum of a), where k is the objective coefficient
// and a the fertility coefficient; a rotation with sum of a above -kFertilityLowerBound leaves z
// no value and is not allowed.
class RotationSearcher {
public:
    RotationSearcher(int b, const RotationRules& rules, const RotationCandidates& candidates)
        : b_(b), w_(candidates.count) {
        for (int t = 0; t < w_; ++t) {
            cost_.weight[t] = candidates.objective[t];
            // The bridge drops coefficients this small from the program; so does the search.
            fertility_.weight[t] = std::fabs(candidates.fertility[t]) > kNonZero ? candidates.fertility[t] : 0.0;
            both_.weight[t] = cost_.weight[t] + fertility_.weight[t];
        }
        cost_.sort(w_);
        fertility_.sort(w_);
        both_.sort(w_);
        // A row forbids candidate t in field i with candidate u in field i - m; on the cycle u
        // then stands b - m fields after t, and t m fields after u. A distance that is a multiple
        // of b names one field, where one crop per field already says as much.
        ForEachRuleRow(b, rules, candidates, [this](int t, int u, int m) {
            const int d = m % b_;
            if (d == 0) return;
            after_[b_ - d][t] |= Bit(u);
            after_[d][u] |= Bit(t);
        });
        for (int t = 0; t < w_; ++t) {
            Mask selfDistances = 0;
            for (int d = 1; d < b_; ++d)
                if (after_[d][t] & Bit(t)) selfDistances |= Mask(1) << d;
            capacity_[t] = CycleCapacity(b_, selfDistances);
        }
    }

    // Finds the best rotation; false when no rotation obeys the rules.
    bool run(int* fields, double& cost, double& fertility) {
        for (int f = 0; f < b_; ++f) allowed_[0][f] = Bit(w_) - 1;
        search(0, 0.0, 0.0);
        if (!found_) return false;
        std::copy(bestFields_, bestFields_ + b_, fields);
        cost = best_;
        fertility = bestFertility_;
        return true;
    }

private:
    // Fields 0..i-1 are set; allowed_[i][f] holds what fields i..b-1 may still take.
    void search(int i, double costSoFar, double fertilitySoFar) {
        const Mask* allowed = allowed_[i];
        for (int k = 0; k < w_; ++k) {
            const int u = cost_.order[k];
            if (!(allowed[i] & Bit(u))) continue;
            if (i == 0) chainsReady_ = false;  // the chains depend on field 0
            if (!narrow(i, u)) continue;
            field_[i] = u;
            ++count_[u];
            const double c = costSoFar + cost_.weight[u];
            const double a = fertilitySoFar + fertility_.weight[u];
            if (i + 1 == b_) {
                leaf();
            } else if (!prune(i, u, c, a)) {
                search(i + 1, c, a);
            }
            --count_[u];
        }
    }

    // Candidate u in field i: the fields after it lose what u forbids; false when one is left
    // without a candidate. Field 0 holds the first candidate of the rotation in slot order, which
    // each rotation of the cycle can be turned to.
    bool narrow(int i, int u) {
        const Mask* from = allowed_[i];
        Mask* to = allowed_[i + 1];
        const Mask notBefore = i == 0 ? ~(Bit(u) - 1) : ~Mask(0);
        for (int f = i + 1; f < b_; ++f) {
            to[f] = from[f] & ~after_[f - i][u] & notBefore;
            if (!to[f]) return false;
        }
        return true;
    }

    // A rotation with every field set: its cost from the counts, so that rotations of the same
    // crops cost exactly the same.
    void leaf() {
        double c = 0.0, a = 0.0;
        for (int t = 0; t < w_; ++t) {
            c += count_[t] * cost_.weight[t];
            a += count_[t] * fertility_.weight[t];
        }
        if (a > -kFertilityLowerBound) return;
        const double total = c + std::max(0.0, a);
        if (found_ && !(total < best_ - Tolerance(best_))) return;
        found_ = true;
        best_ = total;
        bestFertility_ = a;
        std::copy(field_, field_ + b_, bestFields_);
    }

    // Whether no rotation completing fields 0..i (u in field i) can be allowed and better than the
    // best so far.
    bool prune(int i, int u, double c, double a) {
        const int remaining = b_ - 1 - i;
        const Mask* allowed = allowed_[i + 1];
        double cheapestCost = 0.0, cheapestBoth = 0.0, leastFertility = 0.0;
        Mask any = 0;
        for (int f = i + 1; f < b_; ++f) {
            cheapestCost += cost_.cheapest(allowed[f]);
            cheapestBoth += both_.cheapest(allowed[f]);
            leastFertility += fertility_.cheapest(allowed[f]);
            any |= allowed[f];
        }
        if (a + leastFertility > -kFertilityLowerBound) return true;
        const double limit = found_ ? best_ - Tolerance(best_) : kInfinity;
        if (std::max(c + cheapestCost, c + a + cheapestBoth) >= limit) return true;
        if (!chainsReady_) {
            startCycle(field_[0]);
            chainsReady_ = true;
        }
        const double chainCost = chainCost_[remaining][u], chainBoth = chainBoth_[remaining][u];
        if (chainCost == kInfinity) return true;
        if (!found_) return byCapacity(cost_, any, remaining) == kInfinity;
        double bound = std::max(c + std::max(cheapestCost, chainCost), c + a + std::max(cheapestBoth, chainBoth));
        if (bound >= limit) return true;
        bound = std::max(c + byCapacity(cost_, any, remaining), c + a + byCapacity(both_, any, remaining));
        return bound >= limit;
    }

    // Least weight of `remaining` fields when each candidate of `any` fills at most as many more
    // fields as its capacity leaves: the cheapest first.
    double byCapacity(const CandidateOrder& order, Mask any, int remaining) const {
        double sum = 0.0;
        for (int k = 0; k < w_ && remaining > 0; ++k) {
            const int t = order.order[k];
            if (!(any & Bit(t))) continue;
            const int take = std::min(remaining, capacity_[t] - count_[t]);
            if (take <= 0) continue;
            sum += take * order.weight[t];
            remaining -= take;
        }
        return remaining > 0 ? kInfinity : sum;
    }

    // Chain bounds for a cycle whose field 0 holds t0: chain[r][u] is the least weight of r more
    // fields after a field holding u, each of the candidates t0 and later, each allowed after the
    // one before it, and the last one allowed before field 0.
    void startCycle(int t0) {
        fillChain(cost_, t0, chainCost_);
        fillChain(both_, t0, chainBoth_);
    }

    void fillChain(const CandidateOrder& order, int t0, double (*chain)[kSlotCount]) const {
        for (int u = t0; u < w_; ++u) chain[0][u] = b_ == 1 || !(after_[1][u] & Bit(t0)) ? 0.0 : kInfinity;
        for (int r = 1; r < b_; ++r)
            for (int u = t0; u < w_; ++u) {
                double least = kInfinity;
                for (int v = t0; v < w_; ++v)
                    if (!(after_[1][u] & Bit(v))) least = std::min(least, order.weight[v] + chain[r - 1][v]);
                chain[r][u] = least;
            }
    }

    const int b_;
    const int w_;
    CandidateOrder cost_, fertility_, both_;
    Mask after_[kMaxFields][kSlotCount] = {};  // [d][t]: candidates not allowed d fields after t
    int capacity_[kSlotCount] = {};
    double chainCost_[kMaxFields][kSlotCount] = {};
    double chainBoth_[kMaxFields][kSlotCount] = {};
    bool chainsReady_ = false;

    Mask allowed_[kMaxFields + 1][kMaxFields] = {};
    int field_[kMaxFields] = {};
    int count_[kSlotCount] = {};
    bool found_ = false;
    double best_ = kInfinity;
    double bestFertility_ = 0.0;
    int bestFields_[kMaxFields] = {};
};

bool AllFinite(const RotationCandidates& candidates) {
    for (int t = 0; t < candidates.count; ++t) {
        if (!std::isfinite(candidates.objective[t])) return false;
        // A coefficient that is not a number is dropped by the bridge; an infinite one is not.
        if (std::isinf(candidates.fertility[t])) return false;
    }
    return true;
}

// Largest set of fields of a cycle of b with no two at a forbidden distance; field 0 belongs to
// it (any set can be turned so), the others are tried in order.
int LargestSpread(int b, std::uint32_t distances) {
    int best = 0;
    auto blocked = [&](int field) {
        std::uint32_t mask = 0;
        for (int d = 1; d < b; ++d)
            if (distances & (std::uint32_t(1) << d)) mask |= std::uint32_t(1) << ((field + d) % b);
        return mask;
    };
    std::uint32_t blockedBy[kMaxFields] = {};
    for (int f = 0; f < b; ++f) blockedBy[f] = blocked(f);
    auto spread = [&](auto&& self, int next, int taken, std::uint32_t free) -> void {
        best = std::max(best, taken);
        for (int f = next; f < b; ++f) {
            if (!(free & (std::uint32_t(1) << f))) continue;
            const std::uint32_t later = free & ~((std::uint32_t(2) << f) - 1);
            if (taken + 1 + std::popcount(later) <= best) return;
            self(self, f + 1, taken + 1, later & ~blockedBy[f]);
        }
    };
    const std::uint32_t all = (std::uint32_t(1) << b) - 1;
    spread(spread, 1, 1, all & ~std::uint32_t(1) & ~blockedBy[0]);
    return best;
}

}  // namespace

int CycleCapacity(int b, std::uint32_t distances) {
    if (b <= 1) return b;
    thread_local std::unordered_map<std::uint64_t, int> known;
    const std::uint64_t key = (std::uint64_t(b) << 32) | distances;
    const auto found = known.find(key);
    if (found != known.end()) return found->second;
    const int capacity = distances ? LargestSpread(b, distances) : b;
    known.emplace(key, capacity);
    return capacity;
}

RotationResult SearchRotation(int b, const RotationRules& rules, const RotationCropData& data) {
    const RotationCandidates candidates = SelectRotationCandidates(b, data);
    RotationProgramOutcome outcome = RotationProgramSize(b, rules, candidates);
    if (outcome.tooLarge()) {
        outcome.status = outcome.rows;  // as the library refuses it
        return PerennialGrassFallback(b, data, outcome);
    }
    if (candidates.count == 0) {
        outcome.status = REZ_INFEASIBLE;  // no crop can fill a field
        return PerennialGrassFallback(b, data, outcome);
    }
    if (!AllFinite(candidates)) {
        outcome.status = REZ_LOAD_REFUSED;
        return PerennialGrassFallback(b, data, outcome);
    }

    RotationSearcher searcher(b, rules, candidates);
    int fields[kMaxFields];
    double cost = 0.0, fertility = 0.0;
    if (!searcher.run(fields, cost, fertility)) {
        outcome.status = REZ_NO_INTEGER_SOLUTION;
        return PerennialGrassFallback(b, data, outcome);
    }
    RotationResult result;
    result.outcome = outcome;
    result.fieldSlots.fill(-1);
    for (int i = 0; i < b; ++i) result.fieldSlots[i] = candidates.slotOf[fields[i]];
    CropCodeOf(result.crops, result.fieldSlots);
    result.value = -cost;
    result.z = std::min(0.0, -fertility);
    return result;
}

}  // namespace velm::agro
