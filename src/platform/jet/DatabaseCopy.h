#pragma once
#include <QString>
#include <QStringList>

namespace velm::db {
class Connection;
}

namespace velm::jet {

// Copies the named tables of a database file that is only read (KLADR.mdb, the building-data
// files) into `dst`, normally an in-memory connection, where the program queries them. The
// file's kind is told by its header: a Jet file goes through libmdb, an SQLite file is read
// directly; the copied text columns compare case-insensitively either way. Each table keeps
// its name as given here.
// Throws JetError when the file is missing, of an unknown kind or lacks a table, and
// db::DbError when SQLite fails.
void CopyTables(const QString& path, const QStringList& tables, db::Connection& dst);

}  // namespace velm::jet
