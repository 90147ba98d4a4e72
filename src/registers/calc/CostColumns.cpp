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

QString clampTiny(const QString& expr) {
    return QStringLiteral("IIF(%1 < 0.000001, 0, %1)").arg(expr);
}

}  // namespace

CostFamily FamilyOfType(int calcType, int typeCost6) {
    switch (calcType) {
    case 1:
        return CostFamily::Type1;
    case 5:
        return CostFamily::SpecificValue;
    case 6:
        return typeCost6 == 1 ? CostFamily::SpecificValue : CostFamily::Value;
    default:
        return CostFamily::Value;
    }
}

std::vector<CostColumn> CostColumns(CostFamily family, const RegisterSettings& s, const MinCostBuilder& minCost,
                                    bool rawCurrentSpecific) {
    const int sd = s.lenSCCost, vd = s.lenCost;
    const QString avSc = round(QStringLiteral("Parcels.AvSCCost"), sd);
    const QString cur = round(QStringLiteral("Parcels.CurCost"), vd);
    const QString curSc = round((rawCurrentSpecific ? QStringLiteral("Parcels.CurCost") : cur) + "/" + kArea, sd);

    QString sc2, cost2, servCost;
    switch (family) {
    case CostFamily::AllParcels: {
        const bool type6ByValue = s.typeCost6 != 1;
        sc2 = round(QStringLiteral("IIF(%1, %2/%3, %4)")
                        .arg(valueTypes(type6ByValue), clampTiny(QStringLiteral("Parcels.Cost")), kArea,
                             clampTiny(QStringLiteral("Parcels.SCCost"))),
                    sd);
        cost2 = type6ByValue ? round(QStringLiteral("IIF(%1, %2, %3 * %4)")
                                         .arg(valueTypes(true), clampTiny(QStringLiteral("Parcels.Cost")), clampTiny(sc2), kArea),
                                     vd)
                             : round(QStringLiteral("IIF(%1, Parcels.Cost, %2 * %3)").arg(valueTypes(false), sc2, kArea), vd);
        // On the list of every type the percent adjustment applies to the value itself.
        servCost = round(QStringLiteral("IIF(Parcels.Servitut <> 0, %1 + Parcels.Servitut, "
                                        "IIF(Parcels.ServitutPercent <> 0, %1 + %1 * Parcels.ServitutPercent/100., %1))")
                             .arg(cost2),
                         vd);
        break;
    }
    case CostFamily::Type1:
    case CostFamily::SpecificValue:
        sc2 = round(family == CostFamily::Type1 ? clampTiny(QStringLiteral("Parcels.SCCost")) : QStringLiteral("Parcels.SCCost"), sd);
        cost2 = round(sc2 + " * " + kArea, vd);
        break;
    case CostFamily::Value:
        cost2 = round(QStringLiteral("Parcels.Cost"), vd);
        sc2 = round(cost2 + "/" + kArea, sd);
        break;
    }
    if (servCost.isEmpty()) {
        // A percent adjustment rounds the adjusted specific value first, then multiplies.
        servCost = round(QStringLiteral("IIF(Parcels.Servitut <> 0, %1 + Parcels.Servitut, "
                                        "IIF(Parcels.ServitutPercent <> 0, %2*%3, %1))")
                             .arg(cost2, kArea, round(QStringLiteral("%1 + %1*Parcels.ServitutPercent/100.").arg(sc2), sd)),
                         vd);
    }
    const QString servSc = round(servCost + "/" + kArea, sd);
    const QString servSc2 = round(QStringLiteral("IIF(%1 IS NULL, %2, IIF(%1 < %2, %1, %2))").arg(avSc, servSc), sd);
    const QString servCost2 =
        round(QStringLiteral("IIF(%1 IS NULL, %2, IIF(%1 < %3, %1*%4, %2))").arg(avSc, servCost, servSc, kArea), vd);
    const QString total = round(minCost(servCost2, kArea), vd);
    const QString totalSc = round(total + "/" + kArea, sd);

    std::vector<CostColumn> cols = {{QStringLiteral("AvSCCost"), avSc}, {QStringLiteral("CurCost"), cur},
                                    {QStringLiteral("CurSCCost"), curSc}};
    if (family == CostFamily::Value) {
        cols.push_back({QStringLiteral("Cost2"), cost2});
        cols.push_back({QStringLiteral("SCCost2"), sc2});
    } else {
        cols.push_back({QStringLiteral("SCCost2"), sc2});
        cols.push_back({QStringLiteral("Cost2"), cost2});
    }
    cols.push_back({QStringLiteral("ServitutCost"), servCost});
    cols.push_back({QStringLiteral("ServitutSCCost"), servSc});
    cols.push_back({QStringLiteral("ServitutSCCost2"), servSc2});
    cols.push_back({QStringLiteral("ServitutCost2"), servCost2});
    cols.push_back({QStringLiteral("TotalCost"), total});
    cols.push_back({QStringLiteral("TotalSCCost"), totalSc});
    return cols;
}

QString SelectList(const std::vector<CostColumn>& columns) {
    QStringList parts;
    for (const CostColumn& c : columns) parts << c.sql + QStringLiteral(" AS ") + c.name;
    return parts.join(QStringLiteral(", "));
}

}  // namespace velm::registers
