#include "MinCostRule.h"
#include "platform/SqlText.h"
#include "platform/db/Connection.h"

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

MinCostExpression byAreaBands(const db::Connection& c, const QString& value, const QString& area) {
    db::Statement rows = c.prepare(QStringLiteral("SELECT Do, Cost, PerGa FROM MejCosts ORDER BY Do"));
    QString expr;
    int open = 0;
    while (rows.step()) {
        const double upperHa = rows.real(0);
        const double cost = rows.real(1);
        const bool perHectare = rows.int64(2) != 0;
        const QString minimum = perHectare ? QStringLiteral("%1/10000.*%2").arg(area, SqlFloat(cost)) : SqlFloat(cost);
        if (!expr.isEmpty()) expr += QStringLiteral(", ");
        expr += QStringLiteral("IIF(%1 < %2, %3").arg(area, SqlFloat(upperHa * 10000.0), raiseTo(value, minimum));
        ++open;
    }
    if (open == 0) return {value, true};
    return {expr + QStringLiteral(", ") + value + QString(open, QLatin1Char(')')), false};
}

}  // namespace

MinCostExpression MinCost6Expr(const db::Connection& c, const RegisterSettings& s, const QString& value,
                               const QString& area) {
    switch (s.typeCost6) {
    case 1: {
        const QString minimum = QStringLiteral("%1*%2").arg(area, SqlFloat(s.enterSCCost6));
        return {raiseToNullable(value, minimum), false};
    }
    case 0:
        return {raiseTo(value, SqlFloat(s.enterCost6)), false};
    case 2: {
        const QVariant mean =
            c.scalar(QStringLiteral("SELECT SUM(Cost * Area)/SUM(Area) FROM Parcels WHERE CalcNo = 6"));
        return {raiseTo(value, SqlFloat(mean.isNull() ? 0.0 : mean.toDouble())), false};
    }
    default:
        return byAreaBands(c, value, area);
    }
}

}  // namespace velm::registers
