#pragma once
// The ranges every stored figure a user or a file can give must lie in, one rule each whichever way
// a figure comes in: typed, pasted or given to group modification in a window, loaded from a
// workbook, from a list for rating or from a building-data file. Each has a floor and a ceiling:
// - a value or a specific value (руб., руб./м²) is never negative and lies below 10^16, which the
//   results document holds (FigureLimits.h);
// - an area is at least 0.01 m², the smallest the lists for rating write (two decimals of a square
//   metre), and at most kLargestArea, more than the largest region has;
// - an adjustment or an indexation in percent lies within −100 % (the value goes to 0, never
//   below) and kLargestPercent; one in roubles lies within ±10^16, as a value does (whether it
//   takes a particular plot's value below zero is asked where that value is computed);
// - a share of a neighbour's perimeter lies within 0–100 %;
// - the clay content and the humus horizon of a soil variety lie where the method's coefficients
//   are given for them.
// A figure other than 0 yet closer to it than kSmallestFigure (0.0001, the last decimal the
// results document keeps) is refused as well, denormal figures such as 4.9e-324 among them: none
// becomes 0 without a word. No stored figure is infinite. A figure a load computes (a value indexed
// from the value in force, the sum of a plot's buildings) is held to the range of the column it is
// stored in.
// A figure given has at most as many decimals as its column keeps: the edit format of its field
// (a value's "+##########.####" four, an area's "+##########.##" two), and for a money column the
// four its type holds. More is refused, as typing refuses the key, not rounded: a figure is stored
// as given or not at all. A figure the program computes is held to the range alone and stored as
// computed; a message quoting it rounds it to the column's decimals (ComputedFigure.h).
#include <QString>
#include <QStringList>

namespace velm {

// More than the area of the largest region (3,083,523 km²), in m².
inline constexpr double kLargestArea = 3.1e12;
// The largest adjustment or indexation in percent: a value made eleven times as large.
inline constexpr double kLargestPercent = 1000;
// The smallest figure other than 0 that is stored.
inline constexpr double kSmallestFigure = 0.0001;

struct ValueRange {
    double lo = 0;
    double hi = 0;
    bool loOpen = false;  // the lower bound itself lies outside
    bool hiOpen = false;  // the upper bound itself lies outside
    bool method = false;  // the bounds are the method's (its coefficients are given within them)
    // Figures closer to 0 than kSmallestFigure are kept: the column has a finer unit (a soil row's
    // hectares, whose own check at the store asks for an area above 0.000001 ha).
    bool keepsTiny = false;
    // The decimals a figure given may have (its shortest text, trailing zeros not counted); -1:
    // any number of them.
    int decimals = -1;

    bool contains(double v) const;
    // Why `v` cannot be stored, to follow "значение ..." ("выходит за рамки расчетного диапазона
    // (от 1 до 80)", "не может быть отрицательным", "должно быть больше нуля", "должно быть меньше
    // 10000000000000000", "не является конечным числом"); empty when it can. This is the rule of
    // a figure computed; a figure given is held to givenRefusal.
    QString refusal(double v) const;
    // The same for a figure a user or a file gives: its bounds, then its decimals ("должно иметь
    // не более 4 цифр после десятичного разделителя", which a figure closer to 0 than
    // kSmallestFigure is told where the column keeps four).
    QString givenRefusal(double v) const;
};

// The decimals of `v` as its shortest text writes them ("0.1" one, "1e-05" five, "1500" none);
// 0 for a figure past any number.
int FigureDecimals(double v);

// Why a figure given with more than `decimals` decimals is refused, to follow "значение ...".
QString DecimalsRule(int decimals);

// The money columns of a project table without a range of their own (the price of a tonne of
// manure, a cost list's price): the four decimals and the bounds of the money type every field of
// it takes typed.
const ValueRange& MoneyRange();

// The range of a column of a project table (`table`.`column`), or null when it takes any number.
const ValueRange* ColumnRange(const QString& table, const QString& column);

// The range of each item of a list column: the shares of a type-5 plot's neighbours in its
// perimeter (Type5.BorderPerimetrs, in %) and the neighbours' specific values (Type5.BorderSCCosts).
// The items are separated by ";" or line breaks; each is a figure, read as every figure is
// (ReadFigure, TypedNumber.h).
const ValueRange* ListColumnRange(const QString& table, const QString& column);

// The items of such a list: separated by ";" or line breaks, each without leading and trailing
// blanks and control characters, empty items dropped.
QStringList ListItems(const QString& list);

// Why a list of figures cannot be stored into a list column of range `range`: the first item that
// is no figure ("содержит неверные данные "0x10"") or whose figure the range refuses, quoted as
// written ("значение "500" должно быть не больше 100"). Empty when every item can be.
QString ListRefusal(const ValueRange& range, const QString& list);

// Why the figure a text writes cannot be stored into a column of range `range`, quoting the text as
// it was written: "значение "-250" должно быть не меньше -100". Empty when the figure can be stored.
// The figure is one given (ValueRange::givenRefusal).
QString FigureRefusal(const ValueRange& range, const QString& written, double value);

// The reason of a refusal of a figure typed, pasted or given to group modification for a field
// named `field`, quoting the figure as written: ""1.23456": значение поля "КС (руб.)" должно иметь
// не более 4 цифр после десятичного разделителя". Every way into a field says it in these words.
QString FieldFigureRefusal(const QString& written, const QString& field, const QString& why);

// Why a text the reader of figures refuses (ReadFigure, TypedNumber.h) is stored as no figure,
// quoting `shown` (the text as written, or as a protocol line cuts it; the text itself when not
// given): "в числе "9007199254740993" больше значащих цифр, чем сохраняет число" when it writes a
// figure that the double holds only with other digits (MoreDigitsThanKept), else "содержит неверные
// данные "abc"".
QString NotAFigure(const QString& text, const QString& shown = {});
// The first of those reasons alone.
QString MoreDigitsThanKeptReason(const QString& shown);

// A figure as the protocol and the messages show it: the shortest text that reads back as the
// figure (ShortestFigure, FigureText.h), a point; a figure past any number is named in words.
QString ShownFigure(double v);

// A bound as the messages write it: every digit, no exponent ("10000000000000000", "0.01").
QString ShownBound(double v);

}  // namespace velm
