#pragma once
#include <QString>
#include <functional>

struct sqlite3;

namespace velm::db {

// Putting new content into a database file. Another program (a database browser, a script, a
// second copy of this program) may have the file open, or open it at any moment, and keeps
// SQLite's journals beside it: a database file, its `-wal`, its `-shm` and its `-journal` are
// therefore never renamed, removed, linked or truncated by name here. New content goes into the
// database through a connection of its own, under SQLite's locks and journal: a program that
// opens the file meanwhile waits and then sees the old database or the new one, whole, and a
// kill at any moment leaves the old content or the new.

// How long every connection of the program waits for a lock another connection holds.
constexpr int kBusyWaitMs = 10000;

// Whether a journal beside the database still holds data that belongs to it.
bool HasLiveJournal(const QString& databasePath);
// Whether another connection, of this process or of another program, has the database open.
// Asked of the engine itself (it is refused the file alone while anybody holds it), so that no
// descriptor of ours is opened and closed beside a connection's own. A missing file, or one
// that is no database, is held by nobody.
bool HeldByAnotherConnection(const QString& databasePath);
// The reason given when a database another connection holds is not replaced or cannot be read.
QString HeldDatabaseReason();
// The reason of the engine's failure `rc` to copy a database, in the user's words (the message of
// `db` where it has one): a database held by another program says so.
QString EngineCopyFailure(::sqlite3* db, int rc);
// Whether an engine's result code says that another connection holds the lock it waited for.
bool IsHeldFailure(int code);

// Writes the whole database open on `source` (its main database, as committed) into the database
// at `target` through the online backup of the engine, on a connection of the target's own. The
// target is claimed with the engine's exclusive lock first, without waiting: a target another
// connection holds open is refused (`HeldDatabaseReason`), since its log may hold that
// connection's changes; a connection that opens it from then on waits until the copy is
// committed and reads the new database. The target's journal keeps it whole until then: a kill
// at any moment leaves the old content or the new, and so does a write the disk refuses. Every
// result of the engine is checked, and the copy is done only once its commit is in the target's
// file itself: a target in write-ahead mode whose log could not be written back into the file (a
// full disk: "недостаточно места на диске") is a failure, with the new content whole in the log.
// A missing target is created, and the copy is done only once its folder is synced (a failed
// sync is told: UnconfirmedNameReason; the created target stays). An existing file that is no database at all is no file any
// connection uses: its bytes are dropped first, unless it is a journal of a database or a file
// this process has open (refused with the reason). On any other failure the target keeps its old
// content; a target the copy created goes again when nobody has opened it meanwhile.
bool CopyDatabaseInto(::sqlite3* source, const QString& target, QString* error);
// The same from a closed database file (the template), read on a connection of its own.
bool CopyDatabaseFileInto(const QString& source, const QString& target, QString* error);

// For tests: called after every step of the operations above and of the callers' own
// sequences, with the step's name, so that a test can stop the process right there.
using FileStepHook = std::function<void(const char* step)>;
FileStepHook SetFileStepHook(FileStepHook hook);
void FileStepDone(const char* step);

}  // namespace velm::db
