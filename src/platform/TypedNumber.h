#pragma once
// How a figure is read from its text, whichever way it comes in: a cell of a workbook (a text cell,
// or the number a number cell holds as the file writes it), an item of a list of neighbours, a
// figure of a list for rating, a number typed by hand into an edit of a dialog.
#include <QString>
#include <optional>
#include <string_view>

namespace velm {

// The one reader of a figure written as a decimal: an optional sign, digits with at most one
// decimal point, an optional exponent ("e" or "E", an optional sign, digits), nothing before or
// after. No hexadecimal, no "inf" or "nan", nothing read from the front of a longer text, and no
// figure the double would round to 0 (digits other than 0 written) or to infinity: nothing then.
// A figure the double holds only as a denormal (4.9e-324) is read as it is; the ranges refuse it
// with its text (ValueRanges.h).
// Nor is a figure read that the double does not hold as written: the double nearest to it,
// printed with as many significant digits as the text writes (zeros before the first digit and
// after the last other than 0 not counted), must give the text's digits and power of ten back.
// "9007199254740993" would be stored as 9007199254740992 and "9999999999999999" as 10^16: neither
// is read; "123456789012345.6", "0.1" and "0.30000000000000004" (how a table program writes
// 0.1 + 0.2) are. Any figure of at most 15 significant digits is held, but near the smallest
// doubles (denormals).
std::optional<double> ReadDecimal(std::string_view text);

// Whether ReadDecimal refuses `text` for that alone: it is a decimal of its form that a double
// holds only with other digits.
bool MoreDigitsThanKept(std::string_view text);

// The same for a text as a person or a table program writes it: blanks and control characters
// around it are ignored, blanks (also no-break and thin spaces) may stand between the digit
// groups of the whole part, and a decimal comma reads as a point.
std::optional<double> ReadFigure(const QString& text);
// The same question as above for a text as ReadFigure reads it.
bool MoreDigitsThanKept(const QString& text);

// The number typed text as it is stored: trimmed, blanks between digit groups dropped, the decimal
// separator a point.
QString NormalizedTypedNumber(const QString& text);

// The number typed, or nothing when the text is no figure: in the user's locale (with its group
// separators) or as ReadFigure reads it, either decimal separator. A figure the double does not
// hold as written is no figure here either (ReadDecimal).
std::optional<double> ParseTypedNumber(const QString& text);

}  // namespace velm
