#include "DatabaseFileSwap.h"
#include "platform/FileErrorText.h"
#include "DbError.h"
#include "DbSystemError.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace velm::db {

namespace {

FileStepHook& stepHook() {
    static FileStepHook hook;
    return hook;
}

bool syncDescriptorOf(const QString& path, int flags) {
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    const int failure = errno;
    ::close(fd);
    errno = failure;  // the caller tells the reason of the sync, not of the close
    return ok;
}

const char* const kSidecars[] = {"-wal", "-shm", "-journal"};

// rename(2): replaces `to` in one step, or leaves both names as they were.
bool renameOver(const QString& from, const QString& to) {
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

FileStepHook SetFileStepHook(FileStepHook hook) {
    FileStepHook previous = std::move(stepHook());
    stepHook() = std::move(hook);
    return previous;
}

void FileStepDone(const char* step) {
    if (stepHook()) stepHook()(step);
}

bool SyncFile(const QString& path) { return syncDescriptorOf(path, O_RDONLY); }

bool SyncFolderOf(const QString& path) {
    return syncDescriptorOf(QFileInfo(path).absolutePath(), O_RDONLY | O_DIRECTORY);
}

void RemoveSidecars(const QString& databasePath) {
    for (const char* suffix : kSidecars) QFile::remove(databasePath + QLatin1String(suffix));
}

bool HasLiveJournal(const QString& databasePath) {
    return QFileInfo(databasePath + QStringLiteral("-wal")).size() > 0 ||
           QFileInfo(databasePath + QStringLiteral("-journal")).size() > 0;
}

bool HeldByAnotherConnection(const QString& databasePath) {
    if (!QFileInfo(databasePath).isFile()) return false;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    // In exclusive locking mode the engine wants the file to itself even for a database in
    // write-ahead mode, whose connections all hold a shared lock while open; no busy wait, so
    // a holder is found at once.
    const int rc = sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const int kind = rc & 0xff;
    return kind == SQLITE_BUSY || kind == SQLITE_LOCKED;
}

DatabaseClaim::DatabaseClaim(const QString& databasePath, bool forWork) : forWork_(forWork) {
    if (!QFileInfo(databasePath).isFile()) return;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db_);
        db_ = nullptr;
        return;
    }
    // The log of a database in write-ahead mode is removed by name when its last connection
    // closes: kept here, so that the close after the replacement leaves the new file's log alone.
    int persist = 1;
    sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    // In exclusive locking mode the engine wants the file to itself even for a database in
    // write-ahead mode, whose connections all hold a shared lock while open, and keeps its lock
    // until the connection closes; no busy wait, so a holder is found at once.
    // Claimed for work, the empty transaction ends at once: in exclusive locking mode the lock
    // it took stays until the close, and statements may run outside a transaction meanwhile.
    const int rc = sqlite3_exec(db_, forWork ? "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;"
                                             : "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;",
                                nullptr, nullptr, nullptr);
    const int kind = rc & 0xff;
    held_ = kind == SQLITE_BUSY || kind == SQLITE_LOCKED;
    if (rc != SQLITE_OK) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

DatabaseClaim::~DatabaseClaim() {
    if (!db_) return;
    if (!forWork_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
}

void DatabaseClaim::vacuumInto(const QString& file) const {
    if (!db_) throw DbError("база данных не открыта");
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, "VACUUM INTO ?1", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        const QByteArray name = file.toUtf8();
        sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_OK) ThrowEngineFailure(sqlite3_errmsg(db_), sqlite3_extended_errcode(db_), sqlite3_system_errno(db_));
}

QString HeldDatabaseReason() { return QStringLiteral("база данных используется другой программой"); }

bool ReplaceWithScratch(const QString& scratch, const QString& target, QString* error) {
    const DatabaseClaim claim(target);
    if (claim.held()) {
        QFile::remove(scratch);
        return fail(error, HeldDatabaseReason());
    }
    FileStepDone("target claimed");
    return ReplaceClaimedWithScratch(scratch, target, error);
}

bool ReplaceClaimedWithScratch(const QString& scratch, const QString& target, QString* error) {
    if (!SyncFile(scratch)) {
        const int failure = errno;
        QFile::remove(scratch);
        return fail(error, SystemErrorReason(failure));
    }
    FileStepDone("scratch synced");
    RemoveSidecars(target);
    FileStepDone("target journals removed");
    if (!renameOver(scratch, target)) {
        const int failure = errno;
        QFile::remove(scratch);
        return fail(error, SystemErrorReason(failure));
    }
    FileStepDone("renamed over the target");
    SyncFolderOf(target);
    FileStepDone("folder synced");
    return true;
}

bool KeepBackup(const QString& path, const QString& backup, QString* error) {
    const QString fresh = backup + QStringLiteral(".new");
    QFile::remove(fresh);
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(fresh).constData()) != 0) {
        if (!QFile::copy(path, fresh) || !SyncFile(fresh)) {
            QFile::remove(fresh);
            return fail(error, QStringLiteral("не удалось сохранить резервную копию ") + backup);
        }
    }
    FileStepDone("backup written");
    if (!renameOver(fresh, backup)) {
        QFile::remove(fresh);
        return fail(error, QStringLiteral("не удалось сохранить резервную копию ") + backup);
    }
    FileStepDone("backup in place");
    SyncFolderOf(backup);
    return true;
}

}  // namespace velm::db
