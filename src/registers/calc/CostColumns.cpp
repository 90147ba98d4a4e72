/*
 * Builds the SQL of a plot's value chain as layers of named expressions. LayeredSelect wraps each
 * layer around the one before it, so a layer reads the columns of earlier layers by name.
 * CostColumns picks the first one or two layers by cost family, that is, by which of the value
 * (Cost2) and specific value (SCCost2) comes from Parcels and which is derived. It then adds the
 * servitude adjustment, the minimum with AvSCCost, and the total built from minCost. Values are
 * rounded to lenCost digits and specific values to lenSCCost digits.
 */
#include "CostColumns.h"
#include <QStringList>

namespace velm::registers {

namespace {

const QString kArea = QStringLiteral("Parcels.Area");

QString round(const QString& expr, int digits) {
    return QStringLiteral("ROUND(%1, %2)").arg(expr).arg(digits);
}

// The stored value or specific value of a row, with the types of the value family listed.
QString valueTypes(bool withType6) {
    return withType6 ? QStringLiteral("Parcels.CalcNo IN (2, 4, 6, 7)") : QStringLiteral("Parcels.CalcNo IN (2, 4, 7)");
}

// A computed value that is not a figure in range (see ComputedFigure.h) is none.
QString inRange(const QString& expr) {
    return QStringLiteral("in_value_range(%1)").arg(expr);
}

// Anything below 0.000001, negatives included, becomes 0: -5 and 0.0000005 both give 0.
QString clampTiny(const QString& expr) {
    return QStringLiteral("IIF(%1 < 0.000001, 0, %1)").arg(expr);
}

}  // namespace

// Type 1 gives Type1, types 3 and 5 give SpecificValue, and type 6 gives SpecificValue only when
// typeCost6 is 1; every other type, 2, 4 and 7 among them, gives Value.
CostFamily FamilyOfType(int calcType, int typeCost6) {
    switch (calcType) {
    case 1:
        return CostFamily::Type1;
    case 3:  // the models and reference plots store the specific value
    case 5:
        return CostFamily::SpecificValue;
    case 6:
        return typeCost6 == 1 ? CostFamily::SpecificValue : CostFamily::Value;
    default:
        return CostFamily::Value;
    }
}

CostLayers CostColumns(CostFamily family, const RegisterSettings& s, const QString& minCost, bool rawCurrentSpecific) {
    const int sd = s.lenSCCost, vd = s.lenCost;
    const QString cur = round(QStringLiteral("Parcels.CurCost"), vd);
    // CurSCCost divides either the raw CurCost or the rounded one: with vd 2, a CurCost of
    // 1234.567 is divided as 1234.57 unless rawCurrentSpecific is set.
    std::vector<CostColumn> first = {
        {QStringLiteral("AvSCCost"), round(QStringLiteral("Parcels.AvSCCost"), sd)},
        {QStringLiteral("CurCost"), cur},
        {QStringLiteral("CurSCCost"), round((rawCurrentSpecific ? QStringLiteral("Parcels.CurCost") : cur) + "/" + kArea, sd)},
    };
    CostColumn second;
    QString servCost;
    switch (family) {
    case CostFamily::AllParcels: {
        // The family is chosen per row by Parcels.CalcNo, which only the first layer reads: the
        // value stands there too, with the specific value written out.
        const bool type6ByValue = s.typeCost6 != 1;
        // Types of the value family divide the clamped Cost by Area, and the rest take the clamped
        // SCCost; type 6 counts as the value family whenever typeCost6 is not 1, as in
        // FamilyOfType.
        const QString sc2 = round(QStringLiteral("IIF(%1, %2/%3, %4)")
                                      .arg(valueTypes(type6ByValue), clampTiny(QStringLiteral("Parcels.Cost")), kArea,
                                           clampTiny(QStringLiteral("Parcels.SCCost"))),
                                  sd);
        first.push_back({QStringLiteral("SCCost2"), sc2});
        // In both branches the other types multiply the rounded sc2 by Area, so the value agrees
        // with the specific value shown.
        first.push_back({QStringLiteral("Cost2"),
                         type6ByValue ? round(QStringLiteral("IIF(%1, %2, %3 * %4)")
                                                  .arg(valueTypes(true), clampTiny(QStringLiteral("Parcels.Cost")),
                                                       clampTiny(sc2), kArea),
                                              vd)
                                      : round(QStringLiteral("IIF(%1, Parcels.Cost, %2 * %3)").arg(valueTypes(false), sc2, kArea),
                                              vd)});
        // On the list of every type the percent adjustment applies to the value itself.
        servCost = round(QStringLiteral("IIF(Servitut <> 0, Cost2 + Servitut, "
                                        "IIF(ServitutPercent <> 0, Cost2 + Cost2 * ServitutPercent/100., Cost2))"),
                         vd);
        break;
    }
    case CostFamily::Type1:
    case CostFamily::SpecificValue:
        first.push_back({QStringLiteral("SCCost2"),
                         round(family == CostFamily::Type1 ? clampTiny(QStringLiteral("Parcels.SCCost"))
                                                           : QStringLiteral("Parcels.SCCost"),
                               sd)});
        // Cost2 must wait for a second layer, because it reads SCCost2 by name and a layer sees
        // only the columns of earlier layers.
        second = {QStringLiteral("Cost2"), round(QStringLiteral("SCCost2 * Area"), vd)};
        break;
    case CostFamily::Value:
        first.push_back({QStringLiteral("Cost2"), round(QStringLiteral("Parcels.Cost"), vd)});
        second = {QStringLiteral("SCCost2"), round(QStringLiteral("Cost2/Area"), sd)};
        break;
    }
    // With SCCost2 10.00, ServitutPercent 5 and sd 2, the adjusted specific value is 10.50, and an
    // Area of 100 gives 1050; a nonzero Servitut is added to Cost2 instead.
    if (servCost.isEmpty()) {
        // A percent adjustment rounds the adjusted specific value first, then multiplies.
        servCost = round(QStringLiteral("IIF(Servitut <> 0, Cost2 + Servitut, IIF(ServitutPercent <> 0, Area*%1, Cost2))")
                             .arg(round(QStringLiteral("SCCost2 + SCCost2*ServitutPercent/100."), sd)),
                         vd);
    }
    CostLayers layers = {first};
    if (!second.name.isEmpty()) layers.push_back({second});
    const CostLayers rest = {
        {{QStringLiteral("ServitutCost"), inRange(servCost)}},
        {{QStringLiteral("ServitutSCCost"), inRange(round(QStringLiteral("ServitutCost / Area"), sd))}},
        {{QStringLiteral("ServitutSCCost2"),
          round(QStringLiteral("IIF(AvSCCost IS NULL, ServitutSCCost, IIF(AvSCCost < ServitutSCCost, AvSCCost, ServitutSCCost))"), sd)},
         {QStringLiteral("ServitutCost2"),
          round(QStringLiteral("IIF(AvSCCost IS NULL, ServitutCost, IIF(AvSCCost < ServitutSCCost, AvSCCost*Area, ServitutCost))"), vd)}},
        {{QStringLiteral("TotalCost"), inRange(round(minCost, vd))}},
        {{QStringLiteral("TotalSCCost"), inRange(round(QStringLiteral("TotalCost / Area"), sd))}},
    };
    layers.insert(layers.end(), rest.begin(), rest.end());
    return layers;
}

namespace {

QString selectList(const std::vector<CostColumn>& columns) {
    QStringList parts;
    for (const CostColumn& c : columns) parts << c.sql + QStringLiteral(" AS ") + c.name;
    return parts.join(QStringLiteral(", "));
}

}  // namespace

QString LayeredSelect(const QString& baseSelect, const CostLayers& layers) {
    // baseSelect must hold %1 where the first layer's select list goes; with no layers it is
    // filled with nothing.
    if (layers.empty()) return baseSelect.arg(QString());
    QString sql = baseSelect.arg(selectList(layers.front()));
    for (size_t i = 1; i < layers.size(); ++i)
        sql = QStringLiteral("SELECT *, %1 FROM (%2)").arg(selectList(layers[i]), sql);
    return sql;
}

}  // namespace velm::registers
