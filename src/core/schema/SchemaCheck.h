#pragma once
// Whether a database holds the tables and columns the program makes in a project: the ones of
// ProjectTables(), the description CreateProjectSchema() builds from. What the user added of his
// own (tables, columns, indexes, views) is no concern of the check.
#include <QString>
#include <QStringList>

namespace velm::db {
class Connection;
}

namespace velm::schema {

// The first table of the description (in creation order) that the database lacks, or lacks
// columns of: the table, and the columns missing from it (none when the table itself is missing).
// Empty `table` when nothing is missing.
struct MissingSchemaPart {
    QString table;
    QStringList columns;
    bool isEmpty() const { return table.isEmpty(); }
    bool tableMissing() const { return !table.isEmpty() && columns.isEmpty(); }
};

// Reads the schema the connection has parsed (no statement, no row): quick enough for every open.
// A view under a table's name is no table. A schema the engine cannot read raises its DbError.
MissingSchemaPart FindMissingSchemaPart(const db::Connection& connection);

// "нет таблицы Type1", "в таблице Parcels нет поля "Area"", "в таблице Parcels нет полей "Area",
// "CurCost"".
QString MissingSchemaPartText(const MissingSchemaPart& missing);

}  // namespace velm::schema
