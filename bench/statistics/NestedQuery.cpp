/*
 * Builds SQL for the grouped statistics in which each step of the value chain is its own SELECT
 * layer, rounded in SQL. valueLayers gives the ordered layers, and baseSelect gives the innermost
 * SELECT with a literal %1 where the first layer's columns go. LayeredSelect nests the two.
 * grouped and NestedReferenceQuery wrap the result in a GROUP BY on the first eleven characters of
 * KLADR.
 */
#include "NestedQuery.h"
#include "registers/calc/CostColumns.h"
#include "registers/calc/MinCostRule.h"
#include "registers/statistics/DistrictStatistics.h"
#include <QStringList>

namespace velm::bench {

using namespace velm::registers;

namespace {

// E.g. round("Cost", 2) gives "ROUND(Cost, 2)".
QString round(const QString& expr, int digits) {
    return QStringLiteral("ROUND(%1, %2)").arg(expr).arg(digits);
}

// OnSpecificValue raises the rounded SCCost2 by the percent and multiplies by Area; OnValue raises
// Cost2 directly.
enum class Percent { OnSpecificValue, OnValue };

// The chain of value columns of the statistics, ending in TotalCost and TotalSCCost. The
// grouped statistics apply a percent adjustment to the rounded specific value times the area;
// the reference means of the caps apply it to the value itself.
CostLayers valueLayers(const RegisterSettings& s, const QString& minCost, Percent percent) {
    // sd is the digits for specific values (per area), vd the digits for values.
    const int sd = s.lenSCCost, vd = s.lenCost;
    // Plots whose CalcNo is in this set take Cost/Area as their specific value, the rest their
    // SCCost; typeCost6 == 1 drops 6 from the set.
    const QString byValue = s.typeCost6 == 1 ? QStringLiteral("Parcels.CalcNo IN (2, 4, 7)")
                                             : QStringLiteral("Parcels.CalcNo IN (2, 4, 6, 7)");
    // Layers above the first read aliased columns, so the prefix is stripped, giving "CalcNo IN
    // (2, 4, 7)".
    const QString byValueOuter = QString(byValue).replace(QStringLiteral("Parcels."), QString());
    // A non-zero Servitut is added to Cost2; otherwise a non-zero percent raises the value, e.g.
    // SCCost2 12.3456 with 10 percent and sd 4 gives ROUND(13.58016, 4) = 13.5802, times Area.
    const QString servitut =
        percent == Percent::OnValue
            ? QStringLiteral("IIF(Servitut <> 0, Cost2 + Servitut, IIF(ServitutPercent <> 0, Cost2 + Cost2*ServitutPercent/100., Cost2))")
            : QStringLiteral("IIF(Servitut <> 0, Cost2 + Servitut, IIF(ServitutPercent <> 0, Area*%1, Cost2))")
                  .arg(round(QStringLiteral("SCCost2 + SCCost2*ServitutPercent/100."), sd));
    // The fifth layer holds both capped columns because both compare AvSCCost with ServitutSCCost
    // of the layer before; a cap below the adjusted specific value turns the value into
    // AvSCCost*Area.
    return {
        {{QStringLiteral("SCCost2"),
          round(QStringLiteral("IIF(%1, Parcels.Cost/Parcels.Area, Parcels.SCCost)").arg(byValue), sd)}},
        {{QStringLiteral("Cost2"), round(QStringLiteral("IIF(%1, Cost, SCCost2*Area)").arg(byValueOuter), vd)}},
        {{QStringLiteral("ServitutCost"), round(servitut, vd)}},
        {{QStringLiteral("ServitutSCCost"), round(QStringLiteral("ServitutCost/Area"), sd)}},
        {{QStringLiteral("ServitutSCCost2"),
          round(QStringLiteral("IIF(AvSCCost IS NULL, ServitutSCCost, IIF(AvSCCost < ServitutSCCost, AvSCCost, ServitutSCCost))"), sd)},
         {QStringLiteral("ServitutCost2"),
          round(QStringLiteral("IIF(AvSCCost IS NULL, ServitutCost, IIF(AvSCCost < ServitutSCCost, AvSCCost*Area, ServitutCost))"), vd)}},
        {{QStringLiteral("TotalCost"), round(minCost, vd)}},
        {{QStringLiteral("TotalSCCost"), round(QStringLiteral("TotalCost/Area"), sd)}},
    };
}

// The plots with the columns the chain reads, their slot and the first layer.
QString baseSelect(const QString& slot, const QString& from) {
    // The multi-argument arg replaces all markers in one pass, so the %1 it inserts for %3
    // survives for LayeredSelect.
    return QStringLiteral(
               "SELECT Parcels.Area AS Area, Parcels.KLADR AS KLADR, Parcels.CalcNo AS CalcNo, Parcels.Cost AS Cost, "
               "Parcels.Servitut AS Servitut, Parcels.ServitutPercent AS ServitutPercent, "
               "Parcels.AvSCCost AS AvSCCost, %1 AS Slot, %3 FROM %2")
        .arg(slot, from, QStringLiteral("%1"));
}

QString grouped(const db::Connection& c, const RegisterSettings& s, bool beforeCap, const QString& slot,
                const QString& from) {
    // The settings' minimum-cost rule becomes the SQL of the TotalCost layer.
    const MinCostExpression minCost = MinCost6Expr(c, s, MinCostColumn(beforeCap));
    const QString values = LayeredSelect(baseSelect(slot, from), valueLayers(s, minCost.sql, Percent::OnSpecificValue));
    // TOTAL sums as floating point and gives 0.0 when every value is NULL; COUNT(*) counts every
    // plot of the group.
    return QStringLiteral(
                "SELECT SUBSTR(KLADR, 1, 11) AS Code, Slot, COUNT(*), TOTAL(Area), TOTAL(TotalCost), "
                "MIN(TotalSCCost), MAX(TotalSCCost) FROM (%1) GROUP BY Code, Slot")
                .arg(values);
}

// E.g. {"01:087", "01:182"} becomes "'01:087', '01:182'".
QString quotedList(const QStringList& codes) {
    QStringList quoted;
    for (const QString& code : codes) quoted << QLatin1Char('\'') + code + QLatin1Char('\'');
    return quoted.join(QStringLiteral(", "));
}

// The LEFT JOIN keeps plots without a matching segment; their SegmentNo is NULL.
const QString kWithSegments = QStringLiteral("Parcels LEFT JOIN Segments ON Parcels.SegmentID = Segments.ID");

}  // namespace

QString NestedSegmentQuery(const db::Connection& c, const RegisterSettings& s, bool withoutCorrection) {
    // withoutCorrection is passed on as beforeCap.
    return grouped(c, s, withoutCorrection, QStringLiteral("Segments.SegmentNo"), kWithSegments);
}

QString NestedCalcTypeQuery(const db::Connection& c, const RegisterSettings& s) {
    return grouped(c, s, false, QStringLiteral("Parcels.CalcNo"), QStringLiteral("Parcels"));
}

QString NestedSubgroupQuery(const db::Connection& c, const RegisterSettings& s, int slot, const QString& where) {
    // Every row of one subgroup shares a constant slot; where is appended after the join as a
    // whole clause.
    return grouped(c, s, false, QString::number(slot),
                   QStringLiteral("Type3 LEFT JOIN Parcels ON Type3.ParcelID = Parcels.ID ") + where);
}

// The reference sums round on the value itself (OnValue) and group by code alone, with NULL for
// slot, minimum and maximum.
QString NestedReferenceQuery(const db::Connection& c, const RegisterSettings& s) {
    // The use codes are the program's own constants.
    const MinCostExpression minCost = MinCost6Expr(c, s, MinCostColumn(true));
    // Only plots whose segment's CodeCalcVRI is one of the reference use codes.
    const QString from = kWithSegments + QStringLiteral(" WHERE Segments.CodeCalcVRI IN (%1)").arg(quotedList(ReferenceUseCodes()));
    const QString values = LayeredSelect(baseSelect(QStringLiteral("NULL"), from), valueLayers(s, minCost.sql, Percent::OnValue));
    return QStringLiteral(
               "SELECT SUBSTR(KLADR, 1, 11) AS Code, NULL, COUNT(*), TOTAL(Area), TOTAL(TotalCost), NULL, NULL "
               "FROM (%1) GROUP BY Code")
        .arg(values);
}

}  // namespace velm::bench
