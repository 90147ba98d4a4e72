#pragma once
// How a stored figure is written as text into what the program makes (the results document and the
// other XML documents, a grid's cell, a message or a protocol line): from the shortest text that
// reads back as the double, never from its exact binary value, whose digits past the shortest
// (123456789012345.6 is held as 123456789012345.59375) are no digits of the figure as it was given
// or computed. With decimals asked for, that text is rounded to them, or padded with zeros.
#include <QString>
#include <string>

namespace velm {

// The shortest digits that read back as `value`, laid out as printf's "%g" lays out a figure of
// at least 15 digits: without an exponent from 10^-4 on and below 10^15, or below 10 to the power
// of its digits' count ("0.1", "4000000000000", "123456789012345.6", "9999999999999998"), else
// with one ("1e+16", "5e-324", "1e-05"); "inf", "-inf" or "nan" for a figure past any number,
// which a caller names in words (ShownFigure, ValueRanges.h).
QString ShortestFigure(double value);

// How a tie (a last digit of 5 and nothing after it) is rounded.
enum class Halves { ToEven, AwayFromZero };

// Appends `value` with exactly `decimals` (at least 0) digits after the point (none, and no point,
// for 0): its shortest text rounded decimally to them, ties as `halves` says, or padded with
// zeros; "." as the point, "-" for a figure below 0 that does not round to 0, no group
// separators, no exponent. Returns whether a digit other than 0 was written. A value that is not
// finite writes nothing and returns false.
bool AppendFixedFigure(std::string& out, double value, int decimals, Halves halves);

// The same as a text.
QString FixedFigure(double value, int decimals, Halves halves);

}  // namespace velm
