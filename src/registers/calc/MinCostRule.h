#pragma once
#include "RegisterSettings.h"
#include <QString>

namespace velm::db { class Connection; }

namespace velm::registers {

// The SQL expression that raises a plot's value to the minimum cost of land survey and
// registration of rights (the type-6 minimum), by the rule of the project (TypeCost6):
//   0 - a fixed minimum (EnterCost6);
//   1 - a minimum per square metre (EnterSCCost6 times the area);
//   2 - the area-weighted mean value of the type-6 plots;
//   3 - by area bands of the survey-cost table MejCosts (upper bound Do in hectares; PerGa:
//       the cost is per hectare).
// Only numbers read from the project go into the text, printed with "." and six decimals.
// A NULL value stays NULL; a band's per-hectare minimum is only read for a plot whose area
// falls in the band, so it is never NULL there.
struct MinCostExpression {
    QString sql;
    // Rule 3 without any band: the expression is the value itself (no minimum), and the
    // caller tells the user once that the survey-cost table must be filled.
    bool bandsMissing = false;
};

// `value` and `area` are SQL expressions (column names or longer texts, used as they are).
MinCostExpression MinCost6Expr(const db::Connection& c, const RegisterSettings& s, const QString& value,
                               const QString& area = QStringLiteral("Area"));

// The two columns the registers and statistics apply the rule to.
inline QString MinCostColumn(bool useServitutCost) {
    return useServitutCost ? QStringLiteral("ServitutCost") : QStringLiteral("ServitutCost2");
}

// The message shown when rule 3 finds no band.
QString MissingBandsMessage();

}  // namespace velm::registers
