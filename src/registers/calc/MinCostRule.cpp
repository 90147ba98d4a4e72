#include "MinCostRule.h"
#include "platform/FigureText.h"
#include "platform/ComputedFigure.h"
#include "platform/db/Connection.h"
#include <cmath>

namespace velm::registers {

QString MissingBandsMessage() {
    return QStringLiteral("Заполните таблицу \"Стоимость межевания\"!!!");
}

namespace {

// The value, raised to the minimum when below it. A minimum that is never NULL allows SQLite's
// two-argument max(), which reads the value once (the value can be a long expression); NULL
// values stay NULL either way.
QString raiseTo(const QString& value, const QString& minimum) {
    return QStringLiteral("max(%1, %2)").arg(value, minimum);
}

// The same where the minimum can be NULL (it reads the area): a NULL minimum keeps the value.
QString raiseToNullable(const QString& value, const QString& minimum) {
    return QStringLiteral("IIF(%1 < %2, %2, %1)").arg(value, minimum);
}

}  // namespace

MinCostRule::Number MinCostRule::number(const QString& name, double v) {
    // Six decimals, as the rule's numbers always were, rounded as every figure is. Only an area
    // bound can be past every number (a band without an upper end).
    if (!std::isfinite(v)) return {name, v};
    return {name, RoundFigure(v, 6)};
}

QString MinCostRule::param(const Number& n, QVariantMap& params) const {
    params.insert(n.name, n.value);
    return QLatin1Char(':') + n.name;
}

namespace {

// The area-weighted mean value of the type-6 plots: SUM(Cost * Area) / SUM(Area) over every
// type-6 plot, so that a plot without a value adds nothing to the weighted sum and its area to the
// divisor (it pulls the mean down, as the method describes the rule). A value that is not a figure
// in range (not finite, negative, 10^16 or more) is left out of both sums and its plot is named in
// `leftOut`. The database sums first; where its sums overflow (areas past any region), they are
// summed again in a wider type, which cannot.
std::optional<double> type6Mean(const db::Connection& c, QStringList& leftOut) {
    db::Statement bad = c.prepare(QStringLiteral(
        "SELECT CadastralNo FROM Parcels WHERE CalcNo = 6 AND Cost IS NOT NULL AND in_value_range(Cost) IS NULL "
        "ORDER BY CadastralNo"));
    while (bad.step()) leftOut << bad.text(0);
    const QString kept =
        QStringLiteral(" FROM Parcels WHERE CalcNo = 6 AND (Cost IS NULL OR in_value_range(Cost) IS NOT NULL)");
    const QVariant mean = c.scalar(QStringLiteral("SELECT SUM(Cost * Area)/SUM(Area)") + kept);
    if (!mean.isNull() && std::isfinite(mean.toDouble())) return mean.toDouble();
    long double weighted = 0, area = 0;
    db::Statement rows = c.prepare(QStringLiteral("SELECT Cost, Area") + kept + QStringLiteral(" AND Area IS NOT NULL"));
    while (rows.step()) {
        if (!rows.isNull(0)) weighted += static_cast<long double>(rows.real(0)) * rows.real(1);
        area += rows.real(1);
    }
    if (area == 0) return std::nullopt;
    return static_cast<double>(weighted / area);
}

}  // namespace

MinCostRule MinCostRule::Read(const db::Connection& c, const RegisterSettings& s) {
    MinCostRule rule;
    const auto checked = [&rule](const QString& name, double v, const QString& what) {
        if (const QString why = ValueRangeFault(v); !why.isEmpty()) {
            rule.fault_ = QStringLiteral("Минимальная стоимость 6 ВР (%1): значение %2; минимум не применяется.").arg(what, why);
            v = 0;
        }
        return number(name, v);
    };
    switch (s.typeCost6) {
    case 0:
        rule.minimum_ = checked(QStringLiteral("minCost6"), s.enterCost6, QStringLiteral("стоимость"));
        break;
    case 1:
        rule.mode_ = Mode::PerSquareMetre;
        rule.minimum_ = checked(QStringLiteral("minCost6"), s.enterSCCost6, QStringLiteral("удельная стоимость"));
        break;
    case 2: {
        const std::optional<double> mean = type6Mean(c, rule.leftOut_);
        rule.minimum_ = checked(QStringLiteral("minCost6"), mean.value_or(0.0), QStringLiteral("средняя стоимость участков"));
        break;
    }
    default: {
        rule.mode_ = Mode::Bands;
        db::Statement rows = c.prepare(QStringLiteral("SELECT Do, Cost, PerGa FROM MejCosts ORDER BY Do"));
        while (rows.step()) {
            const QString n = QString::number(rule.bands_.size() + 1);
            rule.bands_.push_back({number(QStringLiteral("minCost6Area") + n, rows.real(0) * 10000.0), checked(QStringLiteral("minCost6Band") + n, rows.real(1),
                                                  QStringLiteral("таблица \"Стоимость межевания\"")),
                                   rows.int64(2) != 0});
        }
        break;
    }
    }
    return rule;
}

MinCostExpression MinCostRule::sql(const QString& value, const QString& area) const {
    MinCostExpression e;
    switch (mode_) {
    case Mode::Fixed:
        e.sql = raiseTo(value, param(minimum_, e.params));
        return e;
    case Mode::PerSquareMetre:
        e.sql = raiseToNullable(value, QStringLiteral("%1*%2").arg(area, param(minimum_, e.params)));
        return e;
    case Mode::Bands:
        break;
    }
    if (bands_.empty()) {
        e.sql = value;
        e.bandsMissing = true;
        return e;
    }
    QString expr;
    for (const Band& band : bands_) {
        const QString cost = param(band.cost, e.params);
        const QString minimum = band.perHectare ? QStringLiteral("%1/10000.*%2").arg(area, cost) : cost;
        if (!expr.isEmpty()) expr += QStringLiteral(", ");
        expr += QStringLiteral("IIF(%1 < %2, %3").arg(area, param(band.upperArea, e.params), raiseTo(value, minimum));
    }
    e.sql = expr + QStringLiteral(", ") + value + QString(int(bands_.size()), QLatin1Char(')'));
    return e;
}

std::optional<double> MinCostRule::apply(std::optional<double> value, std::optional<double> area) const {
    const double raised = apply(value ? *value : std::nan(""), area ? *area : std::nan(""));
    if (std::isnan(raised)) return std::nullopt;
    return raised;
}

double MinCostRule::apply(double value, double area) const {
    if (std::isnan(value)) return value;
    switch (mode_) {
    case Mode::Fixed:
        return std::max(value, minimum_.value);
    case Mode::PerSquareMetre: {
        // A NaN minimum (no area, or infinity times zero) is NULL: the value stays.
        const double minimum = area * minimum_.value;
        return value < minimum ? minimum : value;
    }
    case Mode::Bands:
        break;
    }
    if (std::isnan(area)) return value;  // no band holds a plot without an area
    for (const Band& band : bands_) {
        if (!(area < band.upperArea.value)) continue;
        if (!band.perHectare) return std::max(value, band.cost.value);
        const double minimum = area / 10000.0 * band.cost.value;
        if (std::isnan(minimum)) return minimum;  // max() with a NULL argument
        return std::max(value, minimum);
    }
    return value;
}

MinCostExpression MinCost6Expr(const db::Connection& c, const RegisterSettings& s, const QString& value,
                               const QString& area) {
    return MinCostRule::Read(c, s).sql(value, area);
}

}  // namespace velm::registers
