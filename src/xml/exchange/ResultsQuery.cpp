#include "xml/exchange/ResultsQuery.h"

#include "registers/calc/MinCostRule.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"

namespace velm::xml::exchange {

QString ResultsQueryText(const db::Connection& connection, const registers::RegisterSettings& s)
{
    return ResultsQueryText(registers::MinCostRule::Read(connection, s), s, QString());
}

QString ResultsQueryText(const registers::MinCostRule& rule, const registers::RegisterSettings& s,
                         const QString& plotCondition)
{
    const registers::MinCostExpression minCost = rule.sql(registers::MinCostColumn(false));
    // Without a band the export would write values below the minimum the registers promise.
    if (minCost.bandsMissing)
        throw db::DbError(registers::MissingBandsMessage().toStdString());
    const QString sc = QString::number(s.lenSCCost);
    const QString c = QString::number(s.lenCost);
    // Types 2, 4, 7 (and 6 unless its rule is one specific value) carry a value, the others a
    // specific value.
    const QString byValue = s.typeCost6 == 1 ? QStringLiteral("CalcNo IN (2, 4, 7)") : QStringLiteral("CalcNo IN (2, 4, 6, 7)");
    const QString plots =
        QStringLiteral("SELECT ID, CadastralNo, CadastralNo2, Area, CalcNo, Cost, Servitut, ServitutPercent, "
                       "ROUND(AvSCCost, %1) AS AvSCCost, ROUND(IIF(%2, Cost / NULLIF(Area, 0), SCCost), %1) AS SCCost2 "
                       "FROM Parcels%3")
            .arg(sc, byValue, plotCondition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + plotCondition);
    const QString cost2 = QStringLiteral("SELECT *, ROUND(IIF(%1, Cost, SCCost2 * Area), %2) AS Cost2 FROM (%3)").arg(byValue, c, plots);
    const QString easement =
        QStringLiteral("SELECT *, ROUND(IIF(Servitut <> 0, Cost2 + Servitut, IIF(ServitutPercent <> 0, "
                       "Cost2 + Cost2 * ServitutPercent / 100., Cost2)), %1) AS ServitutCost FROM (%2)")
            .arg(c, cost2);
    const QString easementSpecific =
        QStringLiteral("SELECT *, ROUND(ServitutCost / NULLIF(Area, 0), %1) AS ServitutSCCost FROM (%2)").arg(sc, easement);
    const QString capped =
        QStringLiteral("SELECT *, ROUND(IIF(AvSCCost IS NULL, ServitutCost, IIF(AvSCCost < ServitutSCCost, "
                       "AvSCCost * Area, ServitutCost)), %1) AS ServitutCost2 FROM (%2)")
            .arg(c, easementSpecific);
    const QString total = QStringLiteral("SELECT *, ROUND(%1, %2) AS TotalCost FROM (%3)")
                              .arg(minCost.sql, c, capped);
    return QStringLiteral("SELECT CadastralNo, CadastralNo2, Area, TotalCost, ROUND(TotalCost / NULLIF(Area, 0), %1) "
                          "AS TotalSCCost FROM (%2) ORDER BY CadastralNo")
        .arg(sc, total);
}

int CountResultsWithoutValue(const db::Connection& connection, const registers::RegisterSettings& settings)
{
    return connection
        .scalar(QStringLiteral("SELECT COUNT(*) FROM (%1) WHERE TotalCost IS NULL OR TotalCost = 0")
                    .arg(ResultsQueryText(connection, settings)))
        .toInt();
}

}  // namespace velm::xml::exchange
