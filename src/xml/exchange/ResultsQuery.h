#pragma once
// The query of the valuation results: every plot with its final value and specific value,
// rounded and capped as the project's settings say, in the order of its normal number.

#include "registers/calc/MinCostRule.h"
#include "registers/calc/RegisterSettings.h"

#include "platform/db/Statement.h"

#include <QString>
#include <QVariantMap>

namespace velm::db { class Connection; }

namespace velm::xml::exchange {

// Columns: CadastralNo, CadastralNo2, Area, TotalCost, TotalSCCost, Unfit. A plot of area 0 (or
// none) gets no specific value instead of a division by zero. The total is raised to the type-6
// minimum by the registers' own rule (registers::MinCost6Expr), so that a plot's exported
// value is the one its register shows. Every computed value is a figure in range or none; Unfit
// is 1 for a plot whose adjusted value, total or specific total was computed but is no figure in
// range (it has none), 0 otherwise, as registers::RegisterPlotTotals::outOfRange says. DbError with the survey-cost message when the
// band rule is chosen and the survey-cost table has no band.
struct ResultsQuerySql {
    QString sql;
    QVariantMap params;  // named parameters of sql, without the colon
};
// The query of every plot, prepared with its parameters bound.
db::Statement PrepareResultsQuery(const db::Connection& connection, const registers::RegisterSettings& settings);
// The text with the minimum-cost rule read already, over the plots `plotCondition` selects (a
// condition over Parcels' columns, or empty for every plot).
ResultsQuerySql ResultsQueryText(const registers::MinCostRule& rule, const registers::RegisterSettings& settings,
                                 const QString& plotCondition);

// The plots the results file would carry with the value 0 (no value calculated), counted by the
// export's own query so that a question before the export and its end message agree. The plots
// whose value does not fit are not among them: they are left out of the file.
int CountResultsWithoutValue(const db::Connection& connection, const registers::RegisterSettings& settings);

}  // namespace velm::xml::exchange
