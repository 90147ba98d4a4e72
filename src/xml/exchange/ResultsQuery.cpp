/*
 * Builds the valuation-results query as a chain of nested selects, each layer adding one computed
 * column to the rows of the layer inside it. In order, the layers add the specific value, the
 * value, the easement value and its ranged form, the average cap, the total raised by the
 * minimum-cost rule, and the specific total, before the outer select adds the Unfit flag and
 * orders by CadastralNo. The rule's parameters come back with the text, and every caller binds
 * them itself. PrepareResultsQuery and CountResultsWithoutValue both start from ResultsQueryText,
 * so the rows each one sees are the same.
 */
#include "xml/exchange/ResultsQuery.h"

#include "registers/calc/MinCostRule.h"
#include "registers/calc/RegisterList.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"

namespace velm::xml::exchange {

db::Statement PrepareResultsQuery(const db::Connection& connection, const registers::RegisterSettings& s)
{
    // An empty condition adds no WHERE, so every plot is read.
    const ResultsQuerySql q = ResultsQueryText(registers::MinCostRule::Read(connection, s), s, QString());
    db::Statement st = connection.prepare(q.sql);
    registers::BindParams(st, q.params);
    return st;
}

ResultsQuerySql ResultsQueryText(const registers::MinCostRule& rule, const registers::RegisterSettings& s,
                                 const QString& plotCondition)
{
    const registers::MinCostExpression minCost = rule.sql(registers::MinCostColumn(false));
    // Without a band the export would write values below the minimum the registers promise.
    if (minCost.bandsMissing)
        throw db::DbError(registers::MissingBandsMessage().toStdString());
    // The decimal counts are pasted into ROUND as literal text, not as bound parameters.
    const QString sc = QString::number(s.lenSCCost);
    const QString c = QString::number(s.lenCost);
    // Types 2, 4, 7 (and 6 unless its rule is one specific value) carry a value, the others a
    // specific value.
    const QString byValue = s.typeCost6 == 1 ? QStringLiteral("CalcNo IN (2, 4, 7)") : QStringLiteral("CalcNo IN (2, 4, 6, 7)");
    // A non-empty condition becomes " WHERE " plus the condition, as with the single-plot text
    // built from "ID = :resultPlot". For the by-value types SCCost2 is Cost divided by Area, which
    // is NULL when Area is 0 through NULLIF; for the other types it is the stored SCCost.
    const QString plots =
        QStringLiteral("SELECT ID, CadastralNo, CadastralNo2, Area, CalcNo, Cost, Servitut, ServitutPercent, "
                       "ROUND(AvSCCost, %1) AS AvSCCost, ROUND(IIF(%2, Cost / NULLIF(Area, 0), SCCost), %1) AS SCCost2 "
                       "FROM Parcels%3")
            .arg(sc, byValue, plotCondition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + plotCondition);
    // For the by-value types Cost2 keeps Cost; for the others it is SCCost2 times Area, so a value
    // of 50 per unit over 20 units gives 1000.
    const QString cost2 = QStringLiteral("SELECT *, ROUND(IIF(%1, Cost, SCCost2 * Area), %2) AS Cost2 FROM (%3)").arg(byValue, c, plots);
    // A nonzero Servitut is added as an amount; otherwise a nonzero ServitutPercent is added as a
    // share, so 10 on 1000 gives 1100. The literal 100. keeps that division real. The raw column
    // is kept beside the ranged one for the Unfit test.
    const QString easement =
        QStringLiteral("SELECT *, in_value_range(ServitutCostRaw) AS ServitutCost FROM ("
                       "SELECT *, ROUND(IIF(Servitut <> 0, Cost2 + Servitut, IIF(ServitutPercent <> 0, "
                       "Cost2 + Cost2 * ServitutPercent / 100., Cost2)), %1) AS ServitutCostRaw FROM (%2))")
            .arg(c, cost2);
    const QString easementSpecific =
        QStringLiteral("SELECT *, in_value_range(ROUND(ServitutCost / NULLIF(Area, 0), %1)) AS ServitutSCCost FROM (%2)")
            .arg(sc, easement);
    // When AvSCCost is lower than the easement's specific value, the value becomes AvSCCost times
    // Area: 5 over 100 units gives 500 in place of a specific value of 8. A NULL AvSCCost leaves
    // the value unchanged.
    const QString capped =
        QStringLiteral("SELECT *, ROUND(IIF(AvSCCost IS NULL, ServitutCost, IIF(AvSCCost < ServitutSCCost, "
                       "AvSCCost * Area, ServitutCost)), %1) AS ServitutCost2 FROM (%2)")
            .arg(c, easementSpecific);
    // The rule's expression is pasted inside ROUND, so the raised total is rounded to the value's
    // decimals.
    const QString total = QStringLiteral("SELECT *, in_value_range(TotalCostRaw) AS TotalCost FROM ("
                                         "SELECT *, ROUND(%1, %2) AS TotalCostRaw FROM (%3))")
                              .arg(minCost.sql, c, capped);
    // The specific total derives from the ranged total, and it is NULL for an area of 0 or none.
    const QString specific =
        QStringLiteral("SELECT *, in_value_range(TotalSCCostRaw) AS TotalSCCost FROM ("
                       "SELECT *, ROUND(TotalCost / NULLIF(Area, 0), %1) AS TotalSCCostRaw FROM (%2))")
            .arg(sc, total);
    // A value computed (not NULL) that the range turned into none.
    return {QStringLiteral("SELECT CadastralNo, CadastralNo2, Area, TotalCost, TotalSCCost, "
                           "(ServitutCostRaw IS NOT NULL AND ServitutCost IS NULL) OR "
                           "(TotalCostRaw IS NOT NULL AND TotalCost IS NULL) OR "
                           "(TotalSCCostRaw IS NOT NULL AND TotalSCCost IS NULL) AS Unfit "
                           "FROM (%1) ORDER BY CadastralNo")
                .arg(specific),
            minCost.params};
}

int CountResultsWithoutValue(const db::Connection& connection, const registers::RegisterSettings& settings)
{
    const ResultsQuerySql q = ResultsQueryText(registers::MinCostRule::Read(connection, settings), settings, QString());
    // The plots flagged Unfit are excluded, so this counts only the plots that are written with no
    // value or with 0.
    db::Statement st = connection.prepare(
        QStringLiteral("SELECT COUNT(*) FROM (%1) WHERE NOT Unfit AND (TotalCost IS NULL OR TotalCost = 0)").arg(q.sql));
    registers::BindParams(st, q.params);
    // COUNT(*) always yields one row, so the 0 branch is reached only when the step fails to give
    // a row.
    return st.step() ? int(st.int64(0)) : 0;
}

}  // namespace velm::xml::exchange
