#pragma once
#include "agro/calc/AgroData.h"
#include "platform/db/Connection.h"

// Project databases for the tests of the agronomic calculation: the project schema, filled
// with hand-made reference data and soil rows.
namespace agrotest {

// Creates the project's tables in an empty database.
void CreateAgroTables(velm::db::Connection& c);

// Writes reference data (sub-zones, crops, yield bands, clay bands, prices and every
// coefficient table) into the tables. Coefficient columns that the schema does not have are
// left out; a coefficient table the schema lacks is created.
void InsertReference(velm::db::Connection& c, const velm::agro::AgroReference& ref);

// Inserts a land user, returning its ID.
qint64 InsertZor(velm::db::Connection& c, const QString& name, const QString& kladr, const QString& calcCor = {});
// Inserts the soil variety and cost set of a row and the row itself (with the classifier rows
// they name); fills the row's IDs. The row's sub-zone must exist.
void InsertSoilRow(velm::db::Connection& c, velm::agro::SoilRow& row);

}  // namespace agrotest
