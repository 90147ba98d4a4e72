#pragma once
#include <QString>
#include <functional>

struct sqlite3;

namespace velm::db {

// Whether something other than this program's own connections changed a database file while the
// program had it open: another connection's commit (the engine tells it: the file's data version,
// as one connection reads it, changes with every commit of any other connection) or a write into
// the file itself past the engine (the file's stamp changes where no checkpoint of the program's
// wrote it). The program's own connections to the file commit too: each of their commits is
// counted before it is made, and a change of the data version a connection sees is laid to
// another program only when none of the program's other connections committed meanwhile. The
// program's own checkpoints, the only writes of its connections into the file itself, are chained
// by the file's stamp before and after each.
//
// Every connection of the program that may write a database file is watched from its open to its
// close (Connection does it); a connection's data version is read at its open, at its close, and
// whenever another connection of the program to the same file opens or closes.

// Watches `db`, just opened on `path` with its set-up done. The engine's automatic checkpoint of
// the connection is taken over, as the engine makes it.
void WatchConnection(::sqlite3* db, const QString& path);
// Ends the watch of `db`, before it closes (its last look at the file).
void UnwatchConnection(::sqlite3* db);

// How many changes by others the program has seen in the file at `path` since it started.
quint64 ChangesByOthersSeen(const QString& path);
// Has `seen` called with a file's path each time a change by others is counted in that file, on the
// thread that looked and outside the watch's own locks (it may be a worker's: a handler that
// writes anything passes it on to its own thread). One handler for the program; empty for none.
void OnChangeByOthersSeen(std::function<void(const QString& path)> seen);

// Looks at once, on `db` (a watched connection), whether others changed its file.
void LookForChangesByOthers(::sqlite3* db);

// Runs a checkpoint of `db` (sqlite3_wal_checkpoint_v2's mode) as a write of the program's own.
int OwnCheckpoint(::sqlite3* db, int mode);

}  // namespace velm::db
