#pragma once
#include <QString>
#include <QVariantList>

namespace velm {

namespace db { class Connection; }

// The cost rules of calculation type 6 (the project variable TypeCost6).
enum Type6Rule { Type6OneValue = 0, Type6OneSpecificValue = 1, Type6PerPlot = 2, Type6ByAreaBands = 3 };

// The value expression of rule 3 from the survey-cost bands (MejCosts, by upper bound Do):
// "IIF(Area < ?1, ?2, IIF(Area < ?3, Area/10000.*?4, NULL))" with the bands' bounds (square
// metres) and costs bound as the numbered parameters, never written into the text. Empty when the
// table holds no band.
struct AreaBands {
    QString sql;
    QVariantList params;
    bool isEmpty() const { return sql.isEmpty(); }
};
AreaBands AreaBandExpression(const db::Connection& c);

// Re-values every plot of calculation type 6 by `rule` (with `value` for rules 0 and 1);
// returns the number of plots changed. A value or specific value that is no figure in range
// (ComputedFigure.h) is left empty. Rule 3 without bands throws.
int RewriteType6Costs(const db::Connection& c, int rule, double value);

// The question before the plots of calculation type 6 are re-valued by `rule`: what happens to
// their values (a value per plot clears them until each is entered).
QString Type6RewriteQuestion(int rule, qint64 plots);

// The number of plots of calculation type 6.
qint64 Type6PlotCount(const db::Connection& c);

}  // namespace velm
