#include "ValueRanges.h"
#include <QLocale>
#include <cmath>
#include <limits>

namespace velm {

namespace {
constexpr double kNoBound = std::numeric_limits<double>::infinity();

struct ColumnRule {
    const char* table;
    const char* column;
    ValueRange range;
};

const ColumnRule kRules[] = {
    {"RegPochvy", "HeightG", {1, 160}},
    {"RegPochvy", "PercentGl", {1, 80}},
    {"VegetableCosts", "CenaV", {0, kNoBound}},
    {"VegetableCosts", "CenaS", {0, kNoBound}},
    // A negative value would reach the registers and the results file as 0 руб. without a word.
    {"Parcels", "Cost", {0, kNoBound}},
    {"Parcels", "SCCost", {0, kNoBound}},
    // The specific values are the value divided by the area.
    {"Parcels", "Area", {0, kNoBound, true}},
    // The area of the buildings on a plot, summed from the building-data file.
    {"Parcels", "InnerArea", {0, kNoBound}},
    {"Analogs", "Area", {0, kNoBound}},
    {"Analogs", "Cost", {0, kNoBound}},
    // The price per square metre is what the models are fitted to.
    {"Analogs", "SCCost", {0, kNoBound}},
};
}  // namespace

bool ValueRange::contains(double v) const {
    // A figure a load computes may overflow; no stored figure is infinite.
    if (!std::isfinite(v)) return false;
    return (loOpen ? v > lo : v >= lo) && v <= hi;
}

QString ValueRange::refusal(double v) const {
    if (contains(v)) return {};
    if (!std::isfinite(v)) return QStringLiteral("не является конечным числом");
    if (std::isinf(hi))
        return loOpen && lo == 0 ? QStringLiteral("должно быть больше нуля") : QStringLiteral("не может быть отрицательным");
    return QStringLiteral("выходит за рамки расчетного диапазона (от %1 до %2)").arg(lo).arg(hi);
}

const ValueRange* ColumnRange(const QString& table, const QString& column) {
    for (const ColumnRule& r : kRules)
        if (table == QLatin1String(r.table) && column == QLatin1String(r.column)) return &r.range;
    return nullptr;
}

QString ShownFigure(double v) { return QLocale::c().toString(v, 'g', 15); }

}  // namespace velm
