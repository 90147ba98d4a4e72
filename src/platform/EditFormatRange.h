#pragma once
// How many integer digits typing takes for a column with a range: as many as the range holds, so
// that typing agrees with every load on the same ceiling.
#include "ValueRanges.h"
#include <QString>

namespace velm {

// The digits before the decimal separator of the largest figure the range holds, either sign:
// 16 for a value (below 10^16), 13 for an area (up to 3.1·10^12 m²), 4 for a percentage.
int IntegerDigitsOf(const ValueRange& range);

// An edit format ("+##########.####": a sign rule, integer and fraction digits) widened so that
// typing takes every integer digit the range holds, as every load does: a format that allows
// fewer gets the range's count; its sign rule and decimals stay. An empty format (no limit) stays.
QString EditFormatWithin(const QString& editFormat, const ValueRange& range);

}  // namespace velm
