#include "MinCostRule.h"
#include "platform/SqlText.h"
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

MinCostRule::Number MinCostRule::number(double v) {
    Number n;
    n.text = SqlFloat(v);
    n.value = n.text.toDouble();
    return n;
}

MinCostRule MinCostRule::Read(const db::Connection& c, const RegisterSettings& s) {
    MinCostRule rule;
    switch (s.typeCost6) {
    case 0:
        rule.minimum_ = number(s.enterCost6);
        break;
    case 1:
        rule.mode_ = Mode::PerSquareMetre;
        rule.minimum_ = number(s.enterSCCost6);
        break;
    case 2: {
        const QVariant mean =
            c.scalar(QStringLiteral("SELECT SUM(Cost * Area)/SUM(Area) FROM Parcels WHERE CalcNo = 6"));
        rule.minimum_ = number(mean.isNull() ? 0.0 : mean.toDouble());
        break;
    }
    default: {
        rule.mode_ = Mode::Bands;
        db::Statement rows = c.prepare(QStringLiteral("SELECT Do, Cost, PerGa FROM MejCosts ORDER BY Do"));
        while (rows.step())
            rule.bands_.push_back({number(rows.real(0) * 10000.0), number(rows.real(1)), rows.int64(2) != 0});
        break;
    }
    }
    return rule;
}

MinCostExpression MinCostRule::sql(const QString& value, const QString& area) const {
    switch (mode_) {
    case Mode::Fixed:
        return {raiseTo(value, minimum_.text), false};
    case Mode::PerSquareMetre:
        return {raiseToNullable(value, QStringLiteral("%1*%2").arg(area, minimum_.text)), false};
    case Mode::Bands:
        break;
    }
    if (bands_.empty()) return {value, true};
    QString expr;
    for (const Band& band : bands_) {
        const QString minimum =
            band.perHectare ? QStringLiteral("%1/10000.*%2").arg(area, band.cost.text) : band.cost.text;
        if (!expr.isEmpty()) expr += QStringLiteral(", ");
        expr += QStringLiteral("IIF(%1 < %2, %3").arg(area, band.upperArea.text, raiseTo(value, minimum));
    }
    return {expr + QStringLiteral(", ") + value + QString(int(bands_.size()), QLatin1Char(')')), false};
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
