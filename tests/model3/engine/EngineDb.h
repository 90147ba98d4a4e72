#pragma once
// A project database in memory with the whole schema, for the engine's database routines.
#include "core/schema/ProjectSchema.h"
#include "platform/db/Connection.h"
#include <QStringList>

struct EngineDb {
    velm::db::Connection c{QStringLiteral(":memory:"), velm::db::Connection::Mode::Memory};
    EngineDb() { velm::schema::CreateProjectSchema(c); }
    QStringList columns(const QString& table) const { return c.columnNames(table); }
};
