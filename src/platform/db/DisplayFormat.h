#pragma once
#include <QChar>
#include <QString>
#include <cmath>

namespace velm::db {

// The one rule for a figure shown or written as text anywhere (a grid cell, a field's text, a
// chart label, an exported workbook): a figure past every number, infinite or not a number (a
// project written by another program may hold one), is shown as no value, never as "inf" or
// "nan". The value chains leave such a plot without a value and the exports name it; messages
// name the figure in words (ShownFigure).
inline bool IsShownFigure(double v) { return std::isfinite(v); }

// A figure as general text: its shortest text (ShortestFigure: 930408284539.9949 keeps its 16
// digits), `decimalPoint` for the point, no group separators; empty for a figure that is not shown
// (IsShownFigure).
QString GeneralFigureText(double v, QChar decimalPoint);

// Formats a number with a display format of the form the field definitions use:
// up to three sections "positive;negative;zero" ("0.00;-0.00;#"), digit placeholders '0'
// (always shown) and '#' (shown when significant), '.' for the decimal point, ',' in the
// integer part for digit grouping, and literal text in quotes or as plain characters.
// A negative value formatted by a one-section format gets a leading '-'; an empty zero
// section falls back to the first one. The figure's shortest text is rounded to the placeholders
// (RoundFigure: halves to the even neighbour) or padded. A figure not shown (IsShownFigure) is empty; one of 10^16 and
// more in size, past what the program stores, is written in its general form (GeneralFigureText).
QString formatNumber(double value, const QString& format, QChar decimalPoint, QChar groupSeparator);

// Converts a date format written with d, m, y, h, n (minutes), s into the QDateTime form:
// "dd.mm.yyyy" -> "dd.MM.yyyy", "hh:nn" -> "hh:mm".
QString dateFormatToQt(const QString& format);

}  // namespace velm::db
