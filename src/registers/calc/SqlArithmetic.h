#pragma once
// SQLite's arithmetic on REAL values in plain doubles, for value chains computed in C++ that must
// give the same figures as the registers' SQL to the last bit. NaN stands for NULL: SQLite holds
// no NaN value and makes every NaN result NULL, so a NULL operand (NaN) gives NULL (NaN) through
// +, - and *, and so does infinity minus infinity; a division by zero is NULL; a comparison with
// NULL is not true. Every rounding is the database's ROUND (RoundFigure, half to even).
#include "platform/ComputedFigure.h"
#include "platform/db/SqlFunctions.h"
#include <limits>

namespace velm::registers::sqlreal {

inline constexpr double kNull = std::numeric_limits<double>::quiet_NaN();

inline double div(double a, double b) { return b == 0.0 ? kNull : a / b; }
// ROUND to the decimals of `scale` (db::roundingScale), worked out once per chain.
inline double roundAt(double a, const FigureScale& scale) { return db::roundHalfEvenAtScale(a, scale); }
// x <> 0 is true: neither zero nor NULL.
inline bool nonZero(double a) { return a < 0.0 || a > 0.0; }
// IIF(x < 0.000001, 0, x): negative and tiny values shown as 0 (a NULL stays NULL).
inline double clampTiny(double x) { return x < 0.000001 ? 0.0 : x; }
// in_value_range(x): a figure in range stays, anything else is NULL.
inline double inValueRange(double x) { return ValueInRange(x) ? x : kNull; }

}  // namespace velm::registers::sqlreal
