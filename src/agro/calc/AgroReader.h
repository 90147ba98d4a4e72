#pragma once
#include "AgroData.h"
#include "platform/db/Connection.h"
#include <QString>
#include <QVariantList>
#include <functional>
#include <vector>

namespace velm::agro {

// The condition that selects the soil rows of a land user, or of every land user of an
// address: the text that follows "WHERE ZorPochvy.ZorID" with its bound values.
struct SoilRowsCondition {
    QString sql;
    QVariantList params;
    // True when neither a land user nor a whole address was given: no row is selected.
    bool none = false;
};

// A land user above 0 selects its rows; land user 0 with a 13-character address code selects
// the rows of every land user of the region (characters 3..13 all "0") or of the land users
// whose code begins with the code's first five characters; anything else selects nothing.
SoilRowsCondition BuildSoilRowsCondition(qint64 zorId, const QString& addressCode);

// The soil rows of the condition, joined with their soil variety, cost set and land-user
// name, in the order of the soil code.
std::vector<SoilRow> ReadSoilRows(const velm::db::Connection& c, const SoilRowsCondition& cond);
std::vector<SoilRow> ReadSoilRows(const velm::db::Connection& c, qint64 zorId, const QString& addressCode);
// The same rows one at a time, for a caller that keeps only a part of each: `take` may move from
// the row it is given; false from it ends the reading.
void ForEachSoilRow(const velm::db::Connection& c, const SoilRowsCondition& cond,
                    const std::function<bool(SoilRow&)>& take);
// The number of soil rows the condition selects.
int CountSoilRows(const velm::db::Connection& c, const SoilRowsCondition& cond);

// Product prices by sub-zone and crop from `VegetableCosts`.
PriceMatrix ReadPriceMatrix(const velm::db::Connection& c);

// Every reference table the agronomic calculation reads: sub-zones, crops, yield bands, clay
// bands, the coefficient tables and the prices. Coefficient tables missing from the database
// are left out (a calculation that needs one reports it for the row).
AgroReference ReadAgroReference(const velm::db::Connection& c);

// Names of the coefficient tables with the columns that give their stored order.
struct CoefTableOrder {
    const char* name;
    const char* orderBy;  // comma-separated column names; empty for the order of insertion
};
const std::vector<CoefTableOrder>& CoefficientTables();

}  // namespace velm::agro
