#pragma once
// The three groups of tables that ProjectTables() joins.
#include "SchemaTypes.h"

namespace velm::schema {

// Plots, calculation-type rows, segments, district pairs, survey costs, project
// variables, change history, data-fund fields.
std::vector<TableDef> CoreTables();
// Soil classifiers, yield coefficients, crops, sub-zones, prices, costs, land users.
std::vector<TableDef> AgroTables();
// Valuation factors, groupings, value definitions, analogs, Fisher values.
std::vector<TableDef> ModellingTables();

}  // namespace velm::schema
