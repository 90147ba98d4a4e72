#pragma once
// The floors' value chains in plain doubles: NaN stands for SQL's NULL; ROUND is the program's one
// rounding of a figure (RoundFigure), the rule the floors follow as the program does.
#include "platform/FigureText.h"
#include <sqlite3.h>
#include <cmath>

namespace velm::bench::plain {

inline const double kNull = std::nan("");

// The database's ROUND at the decimals of `scale` (ScaleOfDecimals).
inline double rnd(double x, const FigureScale& scale) { return RoundFigure(x, scale); }

inline double divide(double a, double b) { return std::isnan(a) || std::isnan(b) || b == 0.0 ? kNull : a / b; }
inline bool nonZero(double a) { return !std::isnan(a) && a != 0.0; }

inline double real(sqlite3_stmt* st, int i) {
    return sqlite3_column_type(st, i) == SQLITE_NULL ? kNull : sqlite3_column_double(st, i);
}

}  // namespace velm::bench::plain
