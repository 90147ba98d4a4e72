/*
 * Cuts a factor's value span into numbered break ranges and stores them as non-derived
 * GroupFactors rows of a group. ComputeBreakRanges only computes the ranges. GroupFactorRange
 * reads the factor's first derived row in the group (Derive <> 0) for its bounds and Break flag,
 * and falls back to the bounds of the factor's data. WriteBreakRanges deletes the old non-derived
 * rows and copies that Break flag into every row it inserts.
 */
#include "BreakRanges.h"
#include "FactorLookups.h"
#include "ModelRecords.h"
#include "platform/db/Connection.h"
#include <cmath>

namespace velm::model3 {

double RoundHalfEven(double x) { return std::nearbyint(x); }  // the default rounding mode is to even

namespace {

// A value within 0.00001 of a whole number counts as whole, so 3.000001 does but 2.9999 does not.
bool isWhole(double x) { return std::fabs(x - RoundHalfEven(x)) < 0.00001; }

}  // namespace

std::vector<BreakRange> ComputeBreakRanges(double min, double max, BreakWay way, double amount) {
    // When both ends are whole, the span counts both end values: min 1, max 10 with 2 intervals
    // gives width (10 - 1 + 1) / 2 = 5.
    const double inc = isWhole(min) && isWhole(max) ? 1.0 : 0.0;
    int n = 1;
    double width = max - min;
    switch (way) {
    case BreakWay::None: break;
    case BreakWay::Intervals:
        if (!(amount >= 2.0) || !isWhole(amount)) throw ModelError(QStringLiteral("Количество интервалов должно быть целым числом не меньше 2."));
        n = static_cast<int>(RoundHalfEven(amount));
        width = (max - min + inc) / n;
        break;
    case BreakWay::Step:
        if (!(amount > 0.0)) throw ModelError(QStringLiteral("Шаг разбиения должен быть больше нуля."));
        width = amount;
        // Truncation puts any remainder into the last range: min 0, max 10, step 3 gives n = 11 /
        // 3 = 3, with tops 2.9999, 5.9999 and 10.0001.
        n = static_cast<int>((max - min + inc) / width);
        if (n > 100000) throw ModelError(QStringLiteral("Слишком мелкий шаг разбиения."));
        break;
    }
    // The inner bounds sit next to whole numbers; the outer ones reach past the data, so that
    // a minimum or maximum that is not whole (0.6, 24.4) still falls in the first or last range.
    const double first = (isWhole(min) ? RoundHalfEven(min) : std::floor(min)) - 0.0001;
    const double last = (isWhole(max) ? RoundHalfEven(max) : std::ceil(max)) + 0.0001;
    std::vector<BreakRange> ranges;
    double lo = min, hi = min + width;
    for (int i = 1; i <= n; ++i) {
        // A range's minimum equals the previous range's maximum, since both are RoundHalfEven of
        // the same running bound less 0.0001, so the ranges touch without gaps; min 1, max 10 and
        // 2 intervals give [0.9999, 5.9999] and [5.9999, 10.0001].
        ranges.push_back({i, i == 1 ? first : RoundHalfEven(lo) - 0.0001, i < n ? RoundHalfEven(hi) - 0.0001 : last});
        lo = hi;
        hi += width;
    }
    return ranges;
}

FactorRange GroupFactorRange(const db::Connection& c, qint64 groupId, qint64 factorId) {
    FactorRange r;
    db::Statement st = c.prepare(QStringLiteral(
        "SELECT MinValue, MaxValue, Break FROM GroupFactors WHERE GroupID = ?1 AND FactorID = ?2 AND Derive <> 0 ORDER BY ID LIMIT 1"));
    st.bind(1, groupId).bind(2, factorId);
    const bool found = st.step();
    r.breaks = found && st.int64(2) != 0;
    const bool numeric = IsFactorNumeric(c, factorId);
    if (found && !st.isNull(0)) r.min = st.real(0);
    else r.min = numeric ? Type3FactorMin(c, factorId).value_or(0.0) : FQValuesMinCode(c, factorId);
    if (found && !st.isNull(1)) r.max = st.real(1);
    else r.max = numeric ? Type3FactorMax(c, factorId).value_or(0.0) : FQValuesMaxCode(c, factorId);
    return r;
}

void WriteBreakRanges(db::Connection& c, qint64 groupId, qint64 factorId, const std::vector<BreakRange>& ranges, qint64 replacedFactorId) {
    const bool breaks = GroupFactorRange(c, groupId, factorId).breaks;
    db::Transaction transaction(c);
    for (qint64 old : {factorId, replacedFactorId})
        if (old != 0)
            c.exec(QStringLiteral("DELETE FROM GroupFactors WHERE GroupID = ?1 AND FactorID = ?2 AND Derive = 0"), {groupId, old});
    db::Statement insert = c.prepare(QStringLiteral(
        "INSERT INTO GroupFactors (GroupID, FactorID, GroupNo, MinValue, MaxValue, Derive, Break, Modeling) VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6, 0)"));
    for (const BreakRange& r : ranges) {
        insert.bind(1, groupId).bind(2, factorId).bind(3, r.groupNo).bind(4, r.minValue).bind(5, r.maxValue).bind(6, breaks ? 1 : 0);
        insert.exec();
        insert.reset();
    }
    transaction.commit();
}

}  // namespace velm::model3
