#pragma once
#include <QString>

namespace velm {

// Formats a number with a display format of up to three sections "positive;negative;zero":
// '0' a digit always shown, '#' a digit shown when significant, '.' the decimal point (shown as
// the locale's separator), ',' thousands grouping, any other character literal. The negative
// section shows the absolute value (its own '-' is a literal); an absent or empty negative or
// zero section falls back to the first section ("0.00;-0.00;#" shows a zero as nothing).
QString FormatFloat(const QString& format, double value, QChar decimalPoint = QChar(), QChar groupSeparator = QChar());

}  // namespace velm
