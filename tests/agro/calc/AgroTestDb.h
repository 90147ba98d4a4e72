#pragma once
#include "agro/calc/AgroData.h"
#include "platform/db/Connection.h"

// The agricultural tables of the project database that the calculation reads, with the
// columns of the project schema, for tests that run before the real schema exists here.
// Switch CreateAgroTables to the project's schema code once it is available.
namespace agrotest {

void CreateAgroTables(velm::db::Connection& c);

// Writes reference data (sub-zones, crops, yield bands, clay bands, prices and every
// coefficient table) into the tables. Coefficient tables are created with their columns.
void InsertReference(velm::db::Connection& c, const velm::agro::AgroReference& ref);

// Inserts a land user, returning its ID.
qint64 InsertZor(velm::db::Connection& c, const QString& name, const QString& kladr, const QString& calcCor = {});
// Inserts the soil variety and cost set of a row and the row itself; fills the row's IDs.
void InsertSoilRow(velm::db::Connection& c, velm::agro::SoilRow& row);

}  // namespace agrotest
