#include "ValueRanges.h"
#include "FigureLimits.h"
#include "FigureText.h"
#include "TypedNumber.h"
#include "EditFormatRange.h"
#include "CountWords.h"
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace velm {

namespace {

struct ColumnRule {
    const char* table;
    const char* column;
    ValueRange range;
};

// A value or a specific value: never negative, below what the results document holds, with the
// four decimals it keeps.
constexpr ValueRange kValue{0, kValueCeiling, false, true, false, false, kPublishedDecimals};
// A price given in roubles and kopecks: an analog's market price, a soil variety's costs per
// hectare (their fields are edited with two decimals).
constexpr ValueRange kKopecks{0, kValueCeiling, false, true, false, false, 2};
// An amount in roubles added to a value: as large as a value either way.
constexpr ValueRange kRoubles{-kValueCeiling, kValueCeiling, true, true, false, false, kPublishedDecimals};
// A percentage added to a value: the value goes down to 0 at most.
constexpr ValueRange kPercent{-100, kLargestPercent, false, false, false, false, kPublishedDecimals};
// An area: at least what the lists for rating write, at most more than a region; in hundredths of
// a square metre.
constexpr ValueRange kArea{0.01, kLargestArea, false, false, false, false, 2};
// The area of the buildings on a plot: none is 0.
constexpr ValueRange kBuildingArea{0, kLargestArea, false, false, false, false, 2};

const ColumnRule kRules[] = {
    {"RegPochvy", "HeightG", {1, 160, false, false, true}},
    {"RegPochvy", "PercentGl", {1, 80, false, false, true}},
    {"RegPochvy", "PercentG", {0, 100, false, false, false, false, 1}},
    {"RegPochvy", "ZI", kKopecks},
    {"RegPochvy", "ZO", kKopecks},
    // A land user's soil row, in hectares. No area at all (0 or too small) is refused at the store
    // with the row's own request for its area, so the range asks only for a sign and a ceiling.
    {"ZorPochvy", "Area", {0, kLargestArea / 1e4, false, false, false, true, 6}},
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
    {"Analogs", "Cost", kKopecks},
    // The price per square metre is what the models are fitted to.
    {"Analogs", "SCCost", kValue},
};

constexpr ValueRange kShare{0, 100};

// The money type: four decimals, and what its fixed point holds.
constexpr ValueRange kMoney{-922337203685477.0, 922337203685477.0, false, false, false, false, kPublishedDecimals};
}  // namespace

bool ValueRange::contains(double v) const {
    // A figure a load computes may overflow; no stored figure is infinite.
    if (!std::isfinite(v)) return false;
    if (!keepsTiny && v != 0 && std::fabs(v) < kSmallestFigure) return false;
    return (loOpen ? v > lo : v >= lo) && (hiOpen ? v < hi : v <= hi);
}

namespace {

// Why `v` cannot be stored in a column of `range`: past a bound first; then, for a figure given,
// more decimals than the column keeps (a figure other than 0 closer to it than kSmallestFigure has
// more than four, and is told so where the column keeps four); then too close to 0.
QString refusalOf(const ValueRange& range, double v, bool given) {
    const bool moreDecimals = given && range.decimals >= 0 && FigureDecimals(v) > range.decimals;
    if (range.contains(v)) return moreDecimals ? DecimalsRule(range.decimals) : QString();
    if (!std::isfinite(v)) return QStringLiteral("не является конечным числом");
    const bool below = range.loOpen ? !(v > range.lo) : v < range.lo;
    if (range.method)
        return QStringLiteral("выходит за рамки расчетного диапазона (от %1 до %2)").arg(ShownBound(range.lo), ShownBound(range.hi));
    if (below) {
        if (range.lo == 0)
            return range.loOpen ? QStringLiteral("должно быть больше нуля") : QStringLiteral("не может быть отрицательным");
        return (range.loOpen ? QStringLiteral("должно быть больше %1") : QStringLiteral("должно быть не меньше %1"))
            .arg(ShownBound(range.lo));
    }
    const bool above = range.hiOpen ? !(v < range.hi) : v > range.hi;
    if (above)
        return (range.hiOpen ? QStringLiteral("должно быть меньше %1") : QStringLiteral("должно быть не больше %1"))
            .arg(ShownBound(range.hi));
    if (moreDecimals) return DecimalsRule(range.decimals);
    // Inside the bounds, yet so close to 0 that nothing of it would be kept.
    return QStringLiteral("отлично от нуля, но меньше %1 по модулю").arg(ShownBound(kSmallestFigure));
}

}  // namespace

QString ValueRange::refusal(double v) const { return refusalOf(*this, v, false); }

QString ValueRange::givenRefusal(double v) const { return refusalOf(*this, v, true); }

int FigureDecimals(double v) {
    if (!std::isfinite(v) || v == 0) return 0;
    // "d.ddde-XX": the digits after the first one, moved by the power of ten.
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific);
    if (error != std::errc()) return 0;
    const char* e = std::find(text, end, 'e');
    int digits = 0;
    for (const char* p = text; p != e; ++p) digits += *p >= '0' && *p <= '9';
    int power = 0;
    std::from_chars(e + 1 + (e[1] == '+'), end, power);
    return std::max(0, digits - 1 - power);
}

QString DecimalsRule(int decimals) {
    return QStringLiteral("должно иметь не более %1 после десятичного разделителя")
        .arg(CountWords(decimals, "цифры", "цифр", "цифр"));
}

const ValueRange& MoneyRange() { return kMoney; }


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
    const QString why = range.givenRefusal(value);
    return why.isEmpty() ? why : QStringLiteral("значение \"%1\" %2").arg(written, why);
}

QString FieldFigureRefusal(const QString& written, const QString& field, const QString& why) {
    return QStringLiteral("\"%1\": значение поля \"%2\" %3").arg(written, field, why);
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
    // Counted on its digits: the logarithm of 9999999999999998 rounds to 16, one digit too many.
    return largest < 1 ? 1 : int(QString::number(largest, 'f', 0).size());
}

QString EditFormatWithin(const QString& editFormat, const ValueRange& range) {
    const int digits = IntegerDigitsOf(range);
    // A field without a format takes what its range holds, with the range's sign rule.
    if (editFormat.isEmpty()) {
        if (range.decimals < 0) return editFormat;
        const QString sign = range.lo >= 0 ? QStringLiteral("+") : QString();
        return sign + QString(digits, QLatin1Char('#')) +
               (range.decimals > 0 ? QLatin1Char('.') + QString(range.decimals, QLatin1Char('#')) : QString());
    }
    const qsizetype first = editFormat.indexOf(QLatin1Char('#'));
    if (first < 0) return editFormat;
    const qsizetype dot = editFormat.indexOf(QLatin1Char('.'), first);
    const qsizetype end = dot < 0 ? editFormat.size() : dot;
    const QString whole = end - first >= digits ? editFormat.mid(first, end - first) : QString(digits, QLatin1Char('#'));
    QString fraction = editFormat.mid(end);
    if (range.decimals >= 0)
        fraction = range.decimals > 0 ? QLatin1Char('.') + QString(range.decimals, QLatin1Char('#')) : QString();
    return editFormat.left(first) + whole + fraction;
}

}  // namespace velm
