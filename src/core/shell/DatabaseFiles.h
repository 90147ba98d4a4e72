#pragma once
#include "core/CompactionFiles.h"
#include <QList>
#include <QString>
#include <utility>

namespace velm {

namespace db { class Connection; }

// File operations on project databases. Each reports failure by returning false with a reason
// in `error`. A database's files change only through SQLite, on a connection of their own: none
// is renamed, removed or linked by name, so that another program that has one open, or opens it
// meanwhile, waits for the change and then sees the old database or the new one, whole; a kill at
// any moment leaves the target with its old content or its new.

// Copies a closed database file (the template) to `to`: a database there gets it through the
// engine's backup into its own connection (one another program holds open is refused); a name
// holding no database gets it only whole (db::WriteDatabaseAt).
bool CopyDatabaseFile(const QString& from, const QString& to, QString* error);

// Makes a new project at `to` from the closed database file `from` (the template) with the project
// variables `vars` set, whole before it takes the name: the old file there stays as it was until
// then (see WriteDatabaseAt). A new file there is made as any new file of the user's is (mode
// 0666 less the umask, the group the folder gives), not with the template's permissions: the
// template is the installation's, the project the user's.
bool CreateProjectFile(const QString& from, const QString& to, const QList<std::pair<QString, QString>>& vars,
                       QString* error);

// Writes a consistent copy of the open database to `to` the same way, while the connection stays
// open and usable. Fails when `to` is the open file itself or its journal, and for a target
// another program holds open.
bool SaveDatabaseCopy(const db::Connection& c, const QString& to, QString* error);

// Compacts the database open on `c` in place: its present content is first copied into the
// backup (`CompactBackupName`: made new at a free name, or into an earlier backup through its own
// connection that opened it without following a link; see ReadyBackupName and
// EarlierBackupProblem for what is refused there; an earlier backup is first made no more
// readable or writable than the project, as a new one is made), then the database is
// vacuumed on `c` itself, under the engine's locks. The connection stays open, whether the
// compaction succeeds or fails; on failure the database is as it was.
bool CompactDatabase(db::Connection& c, QString* error);

// Removes a closed database file that nobody holds: a file this program made and then gave up
// before anybody used it. The journals beside it are SQLite's: the last connection's close
// removed them. False (and nothing removed) when another connection has the file open.
bool RemoveUnusedDatabaseFile(const QString& path);

// Whether two paths name the same file (both must exist).
bool SameFile(const QString& a, const QString& b);

}  // namespace velm
