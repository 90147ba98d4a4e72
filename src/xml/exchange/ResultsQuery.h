#pragma once
// The query of the valuation results: every plot with its final value and specific value,
// rounded and capped as the project's settings say, in the order of its normal number.

#include "registers/calc/MinCostRule.h"
#include "registers/calc/RegisterSettings.h"

#include <QString>

namespace velm::db { class Connection; }

namespace velm::xml::exchange {

// Columns: CadastralNo, CadastralNo2, Area, TotalCost, TotalSCCost. A plot of area 0 (or none)
// gets no specific value instead of a division by zero. The total is raised to the type-6
// minimum by the registers' own rule (registers::MinCost6Expr), so that a plot's exported
// value is the one its register shows. DbError with the survey-cost message when the band
// rule is chosen and the survey-cost table has no band.
QString ResultsQueryText(const db::Connection& connection, const registers::RegisterSettings& settings);
// The same with the minimum-cost rule read already, over the plots `plotCondition` selects (a
// condition over Parcels' columns, or empty for every plot).
QString ResultsQueryText(const registers::MinCostRule& rule, const registers::RegisterSettings& settings,
                         const QString& plotCondition);

// The plots the results file would carry with the value 0 (no value calculated), counted by the
// export's own query so that a question before the export and its end message agree.
int CountResultsWithoutValue(const db::Connection& connection, const registers::RegisterSettings& settings);

}  // namespace velm::xml::exchange
