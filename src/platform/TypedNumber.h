#pragma once
// A number typed by hand into an edit of a dialog, read as the grids read one: either decimal
// separator, blanks between digit groups allowed, whatever the locale.
#include <QString>
#include <optional>

namespace velm {

// The typed text as it is stored: trimmed, blanks between digit groups dropped, the decimal
// separator a point.
QString NormalizedTypedNumber(const QString& text);

// The number, or nothing when the text is not a finite number.
std::optional<double> ParseTypedNumber(const QString& text);

}  // namespace velm
