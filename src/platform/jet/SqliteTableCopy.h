#pragma once
#include <QString>

namespace velm::db {
class Connection;
}

namespace velm::jet {

// Creates `table` in `dst` with the columns of the same table of `src` (declared types kept
// when they are plain type names, text compared case-insensitively) and copies its rows.
// Throws JetError when `src` has no such table and db::DbError when SQLite fails.
void CopySqliteTable(const db::Connection& src, const QString& table, db::Connection& dst);

// The same for a table of a database attached to `dst` as `schema`, copied by SQLite itself.
void CopyAttachedTable(const QString& schema, const QString& table, db::Connection& dst);

}  // namespace velm::jet
