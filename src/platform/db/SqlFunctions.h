#pragma once
#include <QString>
#include <cfenv>
#include <cmath>
#include <sqlite3.h>

namespace velm::db {

// Registers on a connection the functions and collation that the project's SQL relies on:
//  - LIKE (2 and 3 arguments): '%' and '_' wildcards, case folded for every alphabet
//    (SQLite's own LIKE folds ASCII only, so "ё" and "Ё" would differ);
//  - UPPER/LOWER: full Unicode case mapping;
//  - ROUND(x[, n]): halves go to the even neighbour, as the original engine rounded;
//  - collation NOCASE: Unicode case-insensitive comparison, used by text columns and indexes.
void registerSqlFunctions(sqlite3* db);

// The pattern matcher behind LIKE, exposed for tests and for client-side filters.
bool likeMatch(const QString& pattern, const QString& text, QChar escape = QChar());

// Half-to-even rounding to `digits` decimals.
double roundHalfEven(double value, int digits);

// Holds the floating-point rounding mode at to-nearest for a loop that rounds many values with
// roundHalfEvenNearest, and gives the caller's mode back at its end.
class NearestRounding {
public:
    NearestRounding() : old_(std::fegetround()) {
        if (old_ != FE_TONEAREST) std::fesetround(FE_TONEAREST);
    }
    ~NearestRounding() {
        if (old_ != FE_TONEAREST) std::fesetround(old_);
    }
    NearestRounding(const NearestRounding&) = delete;
    NearestRounding& operator=(const NearestRounding&) = delete;

private:
    int old_;
};

// The scale of `digits` decimals that the rounding multiplies by (10^digits).
inline double roundingScale(int digits) {
    static constexpr double kScales[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    return digits >= 0 && digits <= 8 ? kScales[digits] : std::pow(10.0, digits);
}

// roundHalfEvenNearest with the scale of its decimals worked out once (roundingScale), for
// loops that round many values to the same decimals.
inline double roundHalfEvenAtScale(double value, double scale) {
    if (!std::isfinite(value)) return value;
    const double scaled = value * scale;
    if (!std::isfinite(scaled)) return value;
    return std::nearbyint(scaled) / scale;
}

// roundHalfEven inside the scope of a NearestRounding: the same result, without looking at the
// rounding mode for every value.
inline double roundHalfEvenNearest(double value, int digits) {
    return roundHalfEvenAtScale(value, roundingScale(digits));
}

}  // namespace velm::db
