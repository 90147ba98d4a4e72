#pragma once
// The one check of a figure the program computes (a minimum, an adjusted or indexed value, a
// valuation, a run's result) before it is stored, shown or published: finite, not negative and
// below the ceiling the results document holds (FigureLimits.h). A figure outside gets no place:
// the caller leaves the plot without a value and says so, naming the plot.
#include "platform/FigureLimits.h"
#include <QString>
#include <cmath>

struct sqlite3;

namespace velm {

// Finite, at least 0 and below kValueCeiling.
inline bool ValueInRange(double v) { return v >= 0.0 && v < kValueCeiling; }

// Why a computed value cannot be kept, in the user's words (never "inf" or "nan"); empty when it
// can. Follows "значение ...".
QString ValueRangeFault(double v);

// A computed figure as a message or a protocol line quotes it: rounded to `decimals`, its column's
// (ValueRange::decimals; -1: its shortest text), halves to even, as the documents write it; a figure
// past any number in words. 0.1 - 0.3 at 4 decimals is "-0.2000", never its binary
// -0.19999999999999998.
QString QuotedComputedFigure(double v, int decimals);

// Registers on a connection the SQL function in_value_range(x): x when it is a number within the
// range above, NULL otherwise (and for NULL). The value chains of the registers and the exports
// pass every computed value through it, as their C++ twins pass it through ValueInRange.
void RegisterValueRangeFunction(sqlite3* db);

}  // namespace velm
