#pragma once
// Creation of the tables of a valuation database and its schema version.
#include "platform/db/DbError.h"

namespace velm::db { class Connection; }

namespace velm::schema {

// Version of the table layout that CreateProjectSchema() writes, kept in the database
// header (PRAGMA user_version). 0 means "not a database made by this schema".
constexpr int kSchemaVersion = 1;

// A schema cannot be created in this database.
class SchemaError : public db::DbError {
public:
    using db::DbError::DbError;
};

// Creates every table, key, index and trigger of ProjectTables() in an empty database,
// in one transaction, and stamps kSchemaVersion. A database that already holds a table
// or a schema version is refused with SchemaError and left unchanged; an engine failure
// raises DbError and also leaves it unchanged.
void CreateProjectSchema(db::Connection& connection);

// The schema version stamped in the database (0 when none).
int ReadSchemaVersion(const db::Connection& connection);

}  // namespace velm::schema
