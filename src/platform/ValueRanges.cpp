#include "ValueRanges.h"
#include "FigureLimits.h"
#include "FigureText.h"
#include "TypedNumber.h"
#include "EditFormatRange.h"
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace velm {

namespace {

struct ColumnRule {
    const char* table;
    const char* column;
    ValueRange range;
};

// A value or a specific value: never negative, below what the results document holds.
constexpr ValueRange kValue{0, kValueCeiling, false, true};
// An amount in roubles added to a value: as large as a value either way.
constexpr ValueRange kRoubles{-kValueCeiling, kValueCeiling, true, true};
// A percentage added to a value: the value goes down to 0 at most.
constexpr ValueRange kPercent{-100, kLargestPercent};
// An area: at least what the lists for rating write, at most more than a region.
constexpr ValueRange kArea{0.01, kLargestArea};
// The area of the buildings on a plot: none is 0.
constexpr ValueRange kBuildingArea{0, kLargestArea};

const ColumnRule kRules[] = {
    {"RegPochvy", "HeightG", {1, 160, false, false, true}},
    {"RegPochvy", "PercentGl", {1, 80, false, false, true}},
    {"RegPochvy", "PercentG", {0, 100}},
    {"RegPochvy", "ZI", kValue},
    {"RegPochvy", "ZO", kValue},
    // A land user's soil row, in hectares. No area at all (0 or too small) is refused at the store
    // with the row's own request for its area, so the range asks only for a sign and a ceiling.
    {"ZorPochvy", "Area", {0, kLargestArea / 1e4, false, false, false, true}},
    // The regional cost sets (руб./га), every column of them.
    {"RegZatraty", "*", kValue},
    {"VegetableCosts", "CenaV", kValue},
    {"VegetableCosts", "CenaS", kValue},
    // A negative value would reach the registers and the results file as 0 руб. without a word.
    {"Parcels", "Cost", kValue},
    {"Parcels", "SCCost", kValue},
    {"Parcels", "CurCost", kValue},
    {"Parcels", "AvSCCost", kValue},
    // The specific values are the value divided by the area.
    {"Parcels", "Area", kArea},
    // The area of the buildings on a plot, summed from the building-data file.
    {"Parcels", "InnerArea", kBuildingArea},
    // The plot's adjustment ("Поправка"), in roubles and in percent.
    {"Parcels", "Servitut", kRoubles},
    {"Parcels", "ServitutPercent", kPercent},
    // The indexation of a type-7 plot's value in force, in roubles and in percent.
    {"Type7", "Index", kRoubles},
    {"Type7", "IndexPercent", kPercent},
    {"Analogs", "Area", kArea},
    {"Analogs", "Cost", kValue},
    // The price per square metre is what the models are fitted to.
    {"Analogs", "SCCost", kValue},
};

constexpr ValueRange kShare{0, 100};
}  // namespace

bool ValueRange::contains(double v) const {
    // A figure a load computes may overflow; no stored figure is infinite.
    if (!std::isfinite(v)) return false;
    if (!keepsTiny && v != 0 && std::fabs(v) < kSmallestFigure) return false;
    return (loOpen ? v > lo : v >= lo) && (hiOpen ? v < hi : v <= hi);
}

QString ValueRange::refusal(double v) const {
    if (contains(v)) return {};
    if (!std::isfinite(v)) return QStringLiteral("не является конечным числом");
    const bool below = loOpen ? !(v > lo) : v < lo;
    if (method)
        return QStringLiteral("выходит за рамки расчетного диапазона (от %1 до %2)").arg(ShownBound(lo), ShownBound(hi));
    if (below) {
        if (lo == 0) return loOpen ? QStringLiteral("должно быть больше нуля") : QStringLiteral("не может быть отрицательным");
        return (loOpen ? QStringLiteral("должно быть больше %1") : QStringLiteral("должно быть не меньше %1")).arg(ShownBound(lo));
    }
    const bool above = hiOpen ? !(v < hi) : v > hi;
    if (above)
        return (hiOpen ? QStringLiteral("должно быть меньше %1") : QStringLiteral("должно быть не больше %1")).arg(ShownBound(hi));
    // Inside the bounds, yet so close to 0 that nothing of it would be kept.
    return QStringLiteral("отлично от нуля, но меньше %1 по модулю").arg(ShownBound(kSmallestFigure));
}


const ValueRange* ColumnRange(const QString& table, const QString& column) {
    for (const ColumnRule& r : kRules)
        if (table == QLatin1String(r.table) &&
            (column == QLatin1String(r.column) || (qstrcmp(r.column, "*") == 0 && column != QLatin1String("ID"))))
            return &r.range;
    return nullptr;
}

const ValueRange* ListColumnRange(const QString& table, const QString& column) {
    if (table != QLatin1String("Type5")) return nullptr;
    if (column == QLatin1String("BorderPerimetrs")) return &kShare;
    if (column == QLatin1String("BorderSCCosts")) return &kValue;
    return nullptr;
}

QStringList ListItems(const QString& list) {
    static const QRegularExpression separators(QStringLiteral("[;\\r\\n]"));
    QStringList items;
    for (const QString& raw : list.split(separators)) {
        qsizetype from = 0, to = raw.size();
        while (from < to && raw.at(from).unicode() <= 32) ++from;
        while (to > from && raw.at(to - 1).unicode() <= 32) --to;
        if (to > from) items << raw.mid(from, to - from);
    }
    return items;
}

QString ListRefusal(const ValueRange& range, const QString& list) {
    for (const QString& item : ListItems(list)) {
        const auto v = ReadFigure(item);
        if (!v) return NotAFigure(item);
        if (const QString why = FigureRefusal(range, item, *v); !why.isEmpty()) return why;
    }
    return {};
}

QString NotAFigure(const QString& text, const QString& shown) {
    const QString& quoted = shown.isEmpty() ? text : shown;
    if (MoreDigitsThanKept(text)) return MoreDigitsThanKeptReason(quoted);
    return QStringLiteral("содержит неверные данные \"%1\"").arg(quoted);
}

QString MoreDigitsThanKeptReason(const QString& shown) {
    return QStringLiteral("в числе \"%1\" больше значащих цифр, чем сохраняет число").arg(shown);
}

QString FigureRefusal(const ValueRange& range, const QString& written, double value) {
    const QString why = range.refusal(value);
    return why.isEmpty() ? why : QStringLiteral("значение \"%1\" %2").arg(written, why);
}

QString ShownFigure(double v) {
    if (std::isnan(v)) return QStringLiteral("(не число)");
    if (std::isinf(v)) return v > 0 ? QStringLiteral("(больше любого числа)") : QStringLiteral("(меньше любого числа)");
    return ShortestFigure(v);
}

QString ShownBound(double v) { return QLocale::c().toString(v, 'f', QLocale::FloatingPointShortest); }

int IntegerDigitsOf(const ValueRange& range) {
    const auto top = [](double bound, bool open) {
        const double v = std::fabs(open ? std::nextafter(bound, 0.0) : bound);
        return std::isfinite(v) ? std::floor(v) : 0.0;
    };
    const double largest = std::max(top(range.lo, range.loOpen), top(range.hi, range.hiOpen));
    return largest < 1 ? 1 : int(std::floor(std::log10(largest))) + 1;
}

QString EditFormatWithin(const QString& editFormat, const ValueRange& range) {
    if (editFormat.isEmpty()) return editFormat;
    const qsizetype first = editFormat.indexOf(QLatin1Char('#'));
    if (first < 0) return editFormat;
    const qsizetype dot = editFormat.indexOf(QLatin1Char('.'), first);
    const qsizetype end = dot < 0 ? editFormat.size() : dot;
    const int digits = IntegerDigitsOf(range);
    if (end - first >= digits) return editFormat;
    return editFormat.left(first) + QString(digits, QLatin1Char('#')) + editFormat.mid(end);
}

}  // namespace velm
