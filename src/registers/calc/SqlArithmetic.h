#pragma once
// SQLite's arithmetic on REAL values, for value chains computed in C++ that must give the same
// figures as the registers' SQL to the last bit: a NULL operand, a division by zero or a NaN
// result is NULL; every rounding is the database's ROUND (half to even). Use it inside a
// db::NearestRounding: the rounding mode is not looked at per value.
#include "platform/db/SqlFunctions.h"
#include <cmath>
#include <optional>

namespace velm::registers::sqlreal {

using Num = std::optional<double>;

inline Num checked(double r) { return std::isnan(r) ? Num() : Num(r); }
inline Num add(Num a, Num b) { return a && b ? checked(*a + *b) : Num(); }
inline Num mul(Num a, Num b) { return a && b ? checked(*a * *b) : Num(); }
inline Num div(Num a, Num b) { return a && b && *b != 0.0 ? checked(*a / *b) : Num(); }
// ROUND to the decimals of `scale` (db::roundingScale), worked out once per chain.
inline Num roundAt(Num a, double scale) { return a ? Num(db::roundHalfEvenAtScale(*a, scale)) : Num(); }
// A comparison with NULL is not true.
inline bool less(Num a, Num b) { return a && b && *a < *b; }
inline bool nonZero(Num a) { return a && *a != 0.0; }

}  // namespace velm::registers::sqlreal
