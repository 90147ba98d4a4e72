#pragma once
#include <QString>
#include <functional>

struct sqlite3;

namespace velm::db {

// Replacing database files so that a crash or a kill at any moment leaves every file under
// its own name whole: either its old content or the new one, never a missing or half-written
// file. New content is always written beside the target first, synced, and then renamed over
// it in one step; the folder is synced after the rename.

// Syncs a file's content, or a folder's entries, to the disk.
bool SyncFile(const QString& path);
bool SyncFolderOf(const QString& path);

// The journal files SQLite keeps beside a database.
void RemoveSidecars(const QString& databasePath);
// Whether a journal beside the database still holds data that belongs to it.
bool HasLiveJournal(const QString& databasePath);
// Whether another connection, of this process or of another program, has the database open.
// Asked of the engine itself (it is refused the file alone while anybody holds it), so that no
// descriptor of ours is opened and closed beside a connection's own. A missing file, or one
// that is no database, is held by nobody.
bool HeldByAnotherConnection(const QString& databasePath);
// The reason given when a database another connection holds is not replaced.
QString HeldDatabaseReason();

// The database at a path kept from every other connection while this object lives: the engine's
// own exclusive lock on the file, which a connection of this process or of another program that
// opens the file meanwhile must wait for before it reads or writes. Taken only when nobody holds
// the file already (`held()` says so); a missing file, or one that is no database, has no
// holders to keep out and is not locked. Letting go never touches the files under the path's
// name: by then they may belong to the file that replaced the one locked.
class DatabaseClaim {
public:
    // `forWork`: the claim keeps its lock between statements, so that the claiming connection
    // can itself read the database (a compaction's copy) with every other one kept out.
    explicit DatabaseClaim(const QString& databasePath, bool forWork = false);
    ~DatabaseClaim();
    DatabaseClaim(const DatabaseClaim&) = delete;
    DatabaseClaim& operator=(const DatabaseClaim&) = delete;
    bool held() const { return held_; }
    // Whether this object has the file to itself (false: held by another, missing or no database).
    bool claimed() const { return db_ != nullptr; }
    // Writes a compact copy of the claimed database into `file` (VACUUM INTO); throws DbError.
    void vacuumInto(const QString& file) const;

private:
    ::sqlite3* db_ = nullptr;
    bool held_ = false;
    bool forWork_ = false;
};

// Puts the complete file `scratch` in the place of `target` (which may be missing). The
// target's own journals go first: left beside the new file they would be replayed into it.
// A target another connection holds is refused: its journal holds that connection's changes.
// The target stays claimed from that check until it is replaced, so that a program opening it
// meanwhile waits and writes nothing into the file being replaced. On failure the scratch file is removed and `target` is untouched.
bool ReplaceWithScratch(const QString& scratch, const QString& target, QString* error);
// The same, for a target the caller has claimed already and keeps claimed through the rename.
bool ReplaceClaimedWithScratch(const QString& scratch, const QString& target, QString* error);

// Keeps the present content of `path` under `backup` (a hard link where the file system has
// them, a synced copy otherwise), replacing an older backup in one step.
bool KeepBackup(const QString& path, const QString& backup, QString* error);

// For tests: called after every step of the operations above and of the callers' own
// sequences, with the step's name, so that a test can stop the process right there.
using FileStepHook = std::function<void(const char* step)>;
FileStepHook SetFileStepHook(FileStepHook hook);
void FileStepDone(const char* step);

}  // namespace velm::db
