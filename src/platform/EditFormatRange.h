#pragma once
// How many integer and fraction digits typing takes for a column with a range: as many as the range
// holds, so that typing agrees with every load on the same ceiling and decimals.
#include "ValueRanges.h"
#include <QString>

namespace velm {

// The digits before the decimal separator of the largest figure the range holds, either sign:
// 16 for a value (below 10^16), 13 for an area (up to 3.1·10^12 m²), 4 for a percentage.
int IntegerDigitsOf(const ValueRange& range);

// An edit format ("+##########.####": a sign rule, integer and fraction digits) made to agree with
// the range, so that typing takes what every load takes: a format that allows fewer integer digits
// than the range holds gets the range's count, and its fraction the range's decimals; its sign rule
// stays. An empty format takes the range's digits, decimals and sign rule ("+" when the range
// holds no figure below 0) when the range has decimals, and stays empty (no limit) otherwise.
QString EditFormatWithin(const QString& editFormat, const ValueRange& range);

}  // namespace velm
