#pragma once
#include "core/CompactionFiles.h"
#include <QString>

namespace velm {

namespace db { class Connection; }

// File operations on project databases. Each reports failure by returning false with a reason
// in `error`; none leaves a half-written target behind, and an existing target is replaced in
// one rename, never deleted first.

// Copies a closed database file (the template) over `to`. The copy is written beside the target
// first and renamed over it only when complete.
bool CopyDatabaseFile(const QString& from, const QString& to, QString* error);

// Writes a consistent copy of the open database to `to` (replacing it), while the connection
// stays open and usable. Fails when `to` is the open file itself.
bool SaveDatabaseCopy(const db::Connection& c, const QString& to, QString* error);

// Compacts the database open on `c`: VACUUM INTO a scratch file, close the connection, keep the
// old file as the backup (a second name of the same file) and rename the compacted file over the
// database in one step. At no moment is the database missing under its own name. On failure
// nothing is swapped: the database keeps its own name (the connection is closed only when the
// failure came after the close) and the scratch file is removed.
bool CompactDatabase(db::Connection& c, QString* error);

// Removes a closed database file with the journal files beside it.
void RemoveDatabaseFile(const QString& path);

// Whether two paths name the same file (both must exist).
bool SameFile(const QString& a, const QString& b);

}  // namespace velm
