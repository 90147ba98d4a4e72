#pragma once
// The ranges into which a break factor cuts a group: not at all, into a number of equal
// intervals, or with a given step. Bounds lie 0.0001 below whole numbers (the top of the last
// range 0.0001 above one), so whole-valued data fall clearly inside.
#include <QtGlobal>
#include <vector>

namespace velm::db { class Connection; }

namespace velm::model3 {

enum class BreakWay { None = 0, Intervals = 1, Step = 2 };

struct BreakRange {
    int groupNo = 0;
    double minValue = 0.0;
    double maxValue = 0.0;
};

// The whole number nearest to x, halves to the even neighbour.
double RoundHalfEven(double x);

// Ranges of a factor whose data lie in [min, max]. `amount` is the number of intervals (way 1,
// at least 2) or the step (way 2, above 0); throws ModelError otherwise.
std::vector<BreakRange> ComputeBreakRanges(double min, double max, BreakWay way, double amount);

// Replaces the break ranges of a factor in a group by `ranges` (Derive FALSE, Modeling FALSE,
// Break copied from the factor's row in the group), in one transaction. `replacedFactorId`,
// when not 0, is a break factor whose ranges the new ones take the place of.
void WriteBreakRanges(db::Connection& c, qint64 groupId, qint64 factorId, const std::vector<BreakRange>& ranges,
                      qint64 replacedFactorId = 0);

// The factor's range within the group (its factor row), or the range of its data over the
// type-3 plots when the row has none.
struct FactorRange {
    double min = 0.0;
    double max = 0.0;
    bool breaks = false;  // the factor's row in the group restricts its plots
};
FactorRange GroupFactorRange(const db::Connection& c, qint64 groupId, qint64 factorId);

}  // namespace velm::model3
