#include "DbSystemError.h"
#include <sqlite3.h>
#include <cerrno>
#include <sys/stat.h>

namespace velm::db {

namespace {
// The system's error number the file layer kept with the main database file of `db`, or else
// with its journal or log; 0 when neither keeps one.
int lastFileError(sqlite3* db) {
    int lastError = 0;
    if (!db) return 0;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_LAST_ERRNO, &lastError) == SQLITE_OK && lastError != 0)
        return lastError;
    // A journal kept in memory has no file control at all.
    sqlite3_file* journal = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &journal) != SQLITE_OK || !journal ||
        !journal->pMethods || !journal->pMethods->xFileControl)
        return 0;
    lastError = 0;
    return journal->pMethods->xFileControl(journal, SQLITE_FCNTL_LAST_ERRNO, &lastError) == SQLITE_OK ? lastError : 0;
}
}  // namespace

int DiskReadErrorBehindDamage(sqlite3* db) {
    const int lastError = lastFileError(db);
    // The errors the system's file layer reports to the engine as a damaged file system.
    switch (lastError) {
    case EIO:
    case ENXIO:
    case ERANGE: return lastError;
    default: return 0;
    }
}

namespace {
// Whether a symbolic link stands where the engine keeps the rollback journal of `db`'s database.
bool linkAtJournal(sqlite3* db) {
    const char* name = sqlite3_db_filename(db, "main");
    if (!name || !*name) return false;
    struct stat journal {};
    return ::lstat((std::string(name) + "-journal").c_str(), &journal) == 0 && S_ISLNK(journal.st_mode);
}
}  // namespace

EngineFailure EngineFailureOf(sqlite3* db, int rc) {
    if (!db) return {rc, 0};
    if ((rc & 0xff) == SQLITE_CORRUPT)
        if (const int disk = DiskReadErrorBehindDamage(db)) return {SQLITE_IOERR_READ, disk};
    // A journal the engine cannot open (it opens none through a link) is taken for one to roll
    // back, which a connection that only reads may not: the link is the reason, not a read-only file.
    if (rc == SQLITE_READONLY_ROLLBACK && linkAtJournal(db)) return {SQLITE_CANTOPEN, ELOOP};
    // A failure at a commit the engine makes when a statement ends (a sync, a write of its log)
    // is not recorded with the connection: the file the layer failed on keeps the reason.
    const int recorded = sqlite3_system_errno(db);
    if (recorded == 0 && (rc & 0xff) == SQLITE_IOERR) return {rc, lastFileError(db)};
    return {rc, recorded};
}

void ThrowEngineFailure(sqlite3* db, const std::string& message, int rc) {
    const EngineFailure failure = EngineFailureOf(db, rc);
    ThrowEngineFailure(message, failure.code, failure.systemError);
}

}  // namespace velm::db
