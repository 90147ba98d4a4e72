#pragma once
// The floors' value chains in plain doubles: NaN stands for SQL's NULL, and the rounding mode is
// set to nearest once by the caller (std::fesetround), not per value.
#include <sqlite3.h>
#include <cmath>

namespace velm::bench::plain {

inline const double kNull = std::nan("");

// Half to even at a scale of 10^digits, as the database's ROUND.
inline double rnd(double x, double scale) {
    if (!std::isfinite(x)) return x;
    const double scaled = x * scale;
    if (!std::isfinite(scaled)) return x;
    return std::nearbyint(scaled) / scale;
}

inline double divide(double a, double b) { return std::isnan(a) || std::isnan(b) || b == 0.0 ? kNull : a / b; }
inline bool nonZero(double a) { return !std::isnan(a) && a != 0.0; }

inline double real(sqlite3_stmt* st, int i) {
    return sqlite3_column_type(st, i) == SQLITE_NULL ? kNull : sqlite3_column_double(st, i);
}

}  // namespace velm::bench::plain
