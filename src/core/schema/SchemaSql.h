#pragma once
// SQLite form of the table descriptions: declared types that keep each column's kind
// and width readable from the database file, and the statements that create a table.
#include "SchemaTypes.h"

namespace velm::db { class Connection; }

namespace velm::schema {

// "INTEGER", "SMALLINT", "TINYINT", "DOUBLE", "DECIMAL(19,4)", "BOOLEAN", "DATETIME",
// "VARCHAR(n)", "TEXT" or "BLOB".
QString ColumnDeclaredType(const ColumnDef& column);

// Reads a declared type back: kind and text width. "VARCHAR(40)" gives Text, 40;
// types this schema does not write fall back on SQLite's affinity rules.
struct ParsedType {
    ColumnType type;
    int size;
};
ParsedType ParseDeclaredType(const QString& declared);

// CREATE TABLE, CREATE INDEX and trigger statements of one table, in order.
QStringList CreateTableStatements(const TableDef& table);

// Message of a write refused because the referenced row of parentTable is missing.
QString MissingParentMessage(const QString& parentTable);

// The columns of a table as the database holds them (including columns added at run
// time), with kind, width and whether a value is required. Empty for a missing table.
std::vector<ColumnDef> ReadTableColumns(const db::Connection& connection, const QString& table);

}  // namespace velm::schema
