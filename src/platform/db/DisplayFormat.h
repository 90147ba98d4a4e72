#pragma once
#include <QChar>
#include <QString>

namespace velm::db {

// Formats a number with a display format of the form the field definitions use:
// up to three sections "positive;negative;zero" ("0.00;-0.00;#"), digit placeholders '0'
// (always shown) and '#' (shown when significant), '.' for the decimal point, ',' in the
// integer part for digit grouping, and literal text in quotes or as plain characters.
// A negative value formatted by a one-section format gets a leading '-'; an empty zero
// section falls back to the first one. Halves round away from zero.
QString formatNumber(double value, const QString& format, QChar decimalPoint, QChar groupSeparator);

// Converts a date format written with d, m, y, h, n (minutes), s into the QDateTime form:
// "dd.mm.yyyy" -> "dd.MM.yyyy", "hh:nn" -> "hh:mm".
QString dateFormatToQt(const QString& format);

}  // namespace velm::db
