#pragma once
#include <QString>
#include <functional>
#include <sys/types.h>

struct sqlite3;
struct stat;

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
// that is no database, is held by nobody. One with something beside it that is not the engine's
// own (CompanionFiles.h) counts as held: the engine is not let near it, and nothing there goes.
bool HeldByAnotherConnection(const QString& databasePath);
// The reason given when a database another connection holds is not replaced or cannot be read.
QString HeldDatabaseReason();
// The reason of the engine's failure `rc` to copy a database, in the user's words (the message of
// `db` where it has one): a database held by another program says so.
QString EngineCopyFailure(::sqlite3* db, int rc);
// Whether an engine's result code says that another connection holds the lock it waited for.
bool IsHeldFailure(int code);

// The reason given when the file at a name is no longer the one looked at (another program
// replaced it meanwhile).
QString ChangedMeanwhileReason();

// `name` with its folder resolved to the folder itself: the engine, told not to follow links,
// refuses a name with a link anywhere on its way, and only the last part of a name is a target's own.
QString NameInResolvedFolder(const QString& name);

// The file a connection has open as its main database, as the system sees it now through the
// connection's own descriptor (found by the name the engine opened it under; nothing is opened).
// False when it cannot say: no descriptor of the process has that name any more (the file was
// renamed or removed meanwhile), or the ones that have it are not one file.
bool OpenDatabaseFile(::sqlite3* db, struct stat* file);

// The permissions a new file holding a copy of the database open on `source` is made with (the
// umask narrows them further): those of the source's file, with read and write for the user, whose
// file the copy is, and never more, so that a copy of a private project is private too. A file
// no longer found under its name gives a copy for the user alone; a database in memory has no
// file, and its copy is made as any new file is.
mode_t CopyPermissions(::sqlite3* source);
// The group such a copy keeps (KeepGroup, FileRights.h): that of the source's file; -1 (the group
// every new file of the user gets) for a database in memory or a file no longer found.
gid_t CopyGroup(::sqlite3* source);

// How `CopyDatabaseInto` takes its target.
struct CopyTarget {
    // Only a file already at the name is written: nothing is created there and nothing emptied;
    // a file that is no database is left to `check`, or to the engine, to refuse.
    bool existing = false;
    // Run on the target's own connection right after it has opened the file, before the engine
    // has read anything of it (no lock taken yet, no journal beside it played), in exclusive
    // locking mode: whatever it reads takes the lock, which stays until the copy is done. A reason
    // refuses the copy, and the target stays as it was. The file it looks at is the file written.
    std::function<QString(::sqlite3* target)> check;
};

// Writes the whole database open on `source` (its main database, as committed) into the database
// at `target` through the online backup of the engine, on a connection of the target's own. The
// target's name is never followed: its folder is resolved once, and the file and the journals the
// engine keeps beside it are opened without following a link, so a link put at the name at any
// moment is refused (`ChangedMeanwhileReason`) and never written through. The target is claimed
// with the engine's exclusive lock first, without waiting: a target another connection holds
// open is refused (`HeldDatabaseReason`), since its log may hold that connection's changes; a
// connection that opens it from then on waits until the copy is committed and reads the new
// database. The
// target's journal keeps it whole until then: a kill at any moment leaves the old content or the
// new, and so does a write the disk refuses. Every result of the engine is checked, and the copy
// is done only once its commit is in the target's file itself: a target in write-ahead mode whose
// log could not be written back into the file (a full disk: "недостаточно места на диске") is a
// failure, with the new content whole in the log. A target in write-ahead mode whose page size
// is not the source's leaves that mode first, on the claimed connection (the engine cannot
// change the page size of a database in that mode): the copy then brings the source's page size
// and journal mode. A missing target is created, and the copy is done only once its folder is
// synced (a failed sync is told: UnconfirmedNameReason; the created target stays). An existing file that is no database at all is
// no file any connection uses: its bytes are dropped first, on a descriptor that finds it still
// that file and still no database (else `ChangedMeanwhileReason`), unless it is a journal of a
// database or a file this process has open (refused with the reason); a link at the name is no
// file ("это не файл"). On any other failure the target keeps its old content; a target the
// copy created goes again when nobody has opened it meanwhile.
bool CopyDatabaseInto(::sqlite3* source, const QString& target, QString* error, const CopyTarget& how = {});
// The same from a closed database file (the template), read on a connection of its own.
bool CopyDatabaseFileInto(const QString& source, const QString& target, QString* error, const CopyTarget& how = {});

// The engine's backup of the main database of `source` into the main database of `target` (open
// and claimed by the caller), in steps, all of them reading one state of the source: the state
// committed when the copy starts. A connection of the copy's own holds that state in a read
// transaction from the first step to the last (the engine would otherwise start the copy again at
// every commit another connection makes meanwhile, and a copy beside a program that commits
// without pause would never end); what is committed after it stays out of the copy. A source
// connection inside a transaction is read itself, in steps (it sees one state already); one the
// copy cannot read on a connection of its own (a database in memory, a file no longer under its
// name) is read in one step. The target's write transaction lasts from the first step to the
// last: stopped between steps (by the thread's CopyWatch), the copy leaves the target as it was and
// returns SQLITE_INTERRUPT. Returns the engine's result, SQLITE_OK once the copy is in the target.
int BackupMainDatabase(::sqlite3* target, ::sqlite3* source);

// The connection a copy reads a source on, holding one state of it while it lives (see above).
class HeldSourceState {
public:
    explicit HeldSourceState(::sqlite3* source);
    ~HeldSourceState();
    HeldSourceState(const HeldSourceState&) = delete;
    HeldSourceState& operator=(const HeldSourceState&) = delete;

    ::sqlite3* db() const;
    // Whether a copy may read it in steps: every step then reads the same state.
    bool inSteps() const;

private:
    ::sqlite3* source_;
    ::sqlite3* reader_;
};
int BackupMainDatabase(::sqlite3* target, const HeldSourceState& from);

// Watches the copies (BackupMainDatabase) the creating thread makes while it lives: `report` is
// told the pages copied and the pages in all after every step, and an answer of false stops the
// copy there; once more with both the same when the copy is whole (the answer then changes nothing). One watch per thread at a time; nested ones hide the outer until they go.
class CopyWatch {
public:
    using Report = std::function<bool(int copied, int total)>;
    explicit CopyWatch(Report report);
    ~CopyWatch();
    CopyWatch(const CopyWatch&) = delete;
    CopyWatch& operator=(const CopyWatch&) = delete;

private:
    Report previous_;
};

// The reason of a copy its watch stopped.
QString CopyStoppedReason();

// For tests: called after every step of the operations above and of the callers' own
// sequences, with the step's name, so that a test can stop the process right there.
using FileStepHook = std::function<void(const char* step)>;
FileStepHook SetFileStepHook(FileStepHook hook);
void FileStepDone(const char* step);

}  // namespace velm::db
