/*
 * Creates the project schema in an empty database and reads the stamped version. Every statement
 * of ProjectTables() runs inside one transaction with the version stamp last, so a refusal or
 * failure before the commit leaves no partial schema.
 */
#include "ProjectSchema.h"
#include "ProjectTables.h"
#include "SchemaSql.h"
#include "platform/db/Connection.h"

namespace velm::schema {

int ReadSchemaVersion(const db::Connection& connection) {
    return connection.scalar(QStringLiteral("PRAGMA user_version")).toInt();
}

void CreateProjectSchema(db::Connection& connection) {
    db::Transaction transaction(connection);
    // Names starting with sqlite_ are the engine's own tables, such as sqlite_sequence, and do not
    // count as content.
    const int existing =
        connection
            .scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE substr(name, 1, 7) <> 'sqlite_'"))
            .toInt();
    if (existing > 0 || ReadSchemaVersion(connection) != 0)
        throw SchemaError("the database already holds tables; a project schema is created only in an empty database");

    for (const TableDef& table : ProjectTables())
        for (const QString& statement : CreateTableStatements(table)) connection.exec(statement);
    connection.exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
    transaction.commit();
}

}  // namespace velm::schema
