#pragma once
// The tables of a valuation database, as a description that code and tests can query:
// table -> columns with kind, width and whether a value is required, plus keys and indexes.
// CreateProjectSchema() builds the database from exactly this description.
#include "SchemaTypes.h"

namespace velm::schema {

// Every table of a new project, in creation order.
const std::vector<TableDef>& ProjectTables();

// The table of that name (case-insensitive), or null.
const TableDef* FindProjectTable(const QString& name);

// The column table.column (case-insensitive), or null.
const ColumnDef* FindProjectColumn(const QString& table, const QString& column);

}  // namespace velm::schema
