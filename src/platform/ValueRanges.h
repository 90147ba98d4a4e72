#pragma once
// The ranges some stored figures must lie in, one rule each whichever way a figure comes in:
// typed, pasted or given to group modification in a window, or loaded from a workbook. The
// clay content and the humus horizon of a soil variety lie where the method's coefficients are
// given for them; a price, a plot's value and an analog's area, price and price per square metre
// are never negative; a plot has an area. No stored figure is infinite. A figure a load computes
// (a value indexed from the value in force) is held to the range of the column it is stored in.
#include <QString>

namespace velm {

struct ValueRange {
    double lo = 0;
    double hi = 0;       // infinity: no upper bound
    bool loOpen = false;  // the lower bound itself lies outside

    bool contains(double v) const;
    // Why `v` cannot be stored, to follow "значение ..." ("выходит за рамки расчетного диапазона
    // (от 1 до 80)", "не может быть отрицательным", "должно быть больше нуля", "не является конечным
    // числом"); empty when it can.
    QString refusal(double v) const;
};

// The range of a column of a project table (`table`.`column`), or null when it takes any number.
const ValueRange* ColumnRange(const QString& table, const QString& column);

// A figure as the protocol and the messages show it: up to 15 significant digits, a point.
QString ShownFigure(double v);

}  // namespace velm
