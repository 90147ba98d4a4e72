#include "DatabaseFileSwap.h"
#include "CompanionFiles.h"
#include "platform/FileCalls.h"
#include "platform/FileErrorText.h"
#include "DbError.h"
#include "DbErrorText.h"
#include "DbSystemError.h"
#include "LockWait.h"
#include "DatabaseCheck.h"
#include "platform/FilesHeldOpen.h"
#include "platform/WriteTarget.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>
#include <algorithm>
#include <optional>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::db {

namespace {

FileStepHook& stepHook() {
    static FileStepHook hook;
    return hook;
}

bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

// Whether the file a connection has open is no longer the one under its name (or it cannot say).
bool hasMoved(sqlite3* db) {
    int moved = 1;
    return sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved != 0;
}

// Pages copied per step: a copy can be watched and stopped between steps.
constexpr int kPagesPerStep = 1024;

// A read-only connection of the copy's own to the file `source` has open, so that the copy's
// reads leave the page cache of the source's connection as it was. Null when the copy is read on
// `source` itself: a database in memory, a connection inside a transaction (the copy takes what
// that connection sees), a file that is no longer the one under its name, or a file the new
// connection cannot read. Opened for the calling thread alone.
sqlite3* openReaderOf(sqlite3* source) {
    if (!sqlite3_get_autocommit(source)) return nullptr;
    const char* file = sqlite3_db_filename(source, "main");
    if (!file || !*file) return nullptr;
    sqlite3* reader = nullptr;
    if (sqlite3_open_v2(file, &reader, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(reader);
        return nullptr;
    }
    sqlite3_extended_result_codes(reader, 1);
    WaitForLocks(reader);
    // A reader writes nothing back at its close: the engine would ask its descriptor, opened for
    // reading only, for the write lock of a checkpoint, which the system refuses as a misuse of
    // the descriptor (EBADF), and that number would be taken for the reason of a later failure.
    sqlite3_db_config(reader, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Both connections have the file open that is under the name now: the same one. The read
    // transaction begun here holds the state the copy reads until the reader closes: the engine
    // takes it at the first read and gives every later step of the copy the same pages. The read
    // is of the header's schema version, which needs no parse of the project's large schema.
    // The copy reads every page once: a small page cache serves it, and spares the memory (every
    // fresh page of it costs a fault) that the engine's usual cache would take.
    if (hasMoved(reader) || hasMoved(source) ||
        sqlite3_exec(reader, "PRAGMA cache_size=16; BEGIN; PRAGMA schema_version;", nullptr, nullptr, nullptr) !=
            SQLITE_OK) {
        sqlite3_close(reader);
        return nullptr;
    }
    return reader;
}

// The watch of the copies the thread makes (CopyWatch).
CopyWatch::Report& threadWatch() {
    thread_local CopyWatch::Report report;
    return report;
}

enum class TargetKind { Missing, Database, Other };

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// What is at the name now (`seen`: the name itself, a link being no file). A file this process
// holds open is SQLite's (a project, a backup another connection of ours reads): it is never
// opened beside the engine, since closing any descriptor of a file drops the process's locks on
// it. Any other file's first bytes are read without following a link at the name.
TargetKind kindOf(const QString& target, struct stat* seen) {
    const QByteArray name = QFile::encodeName(target);
    if (::lstat(name.constData(), seen) != 0) return errno == ENOENT ? TargetKind::Missing : TargetKind::Database;
    if (!S_ISREG(seen->st_mode)) return TargetKind::Other;
    if (seen->st_size == 0 || HeldOpenByThisProcess(target)) return TargetKind::Database;
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return TargetKind::Database;  // the engine says why below
    char start[16];
    const ssize_t got = ::pread(fd, start, sizeof start, 0);
    ::close(fd);
    return HasSqliteHeader(QByteArray(start, int(std::max<ssize_t>(got, 0)))) ? TargetKind::Database : TargetKind::Other;
}

// Drops the bytes of the file that is no database at `target`, looked at as `seen`, on one
// descriptor that does not follow a link: only while it is still that file, and still no database.
bool emptyFileThatIsNoDatabase(const QString& target, const struct stat& seen, QString* error) {
    const int fd = ::open(QFile::encodeName(target).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail(error, errno == ELOOP ? ChangedMeanwhileReason() : SystemErrorReason(errno));
    struct stat now {};
    char start[16];
    const ssize_t got = ::pread(fd, start, sizeof start, 0);
    const bool same = ::fstat(fd, &now) == 0 && S_ISREG(now.st_mode) && sameFile(now, seen) && got >= 0 &&
                      !HasSqliteHeader(QByteArray(start, int(got)));
    const bool emptied = same && ::ftruncate(fd, 0) == 0;
    const int failure = errno;
    ::close(fd);
    if (!same) return fail(error, ChangedMeanwhileReason());
    if (!emptied) return fail(error, SystemErrorReason(failure));
    return true;
}

// One value of the engine's answer to `sql` on `db`, as text. The statement is run to its end:
// one that changes the file (a change of the journal mode) commits only there, and a commit the
// disk refuses shows only there.
int queryText(sqlite3* db, const char* sql, QByteArray* value) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        *value = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
    }
    const int finalized = sqlite3_finalize(st);
    return rc == SQLITE_DONE ? finalized : rc;
}

// The engine's backup cannot change the page size of a target in write-ahead mode (it says
// SQLITE_READONLY). Such a target leaves that mode first, on its claimed connection: the engine
// writes the log back into the file, marks the file for a rollback journal in a transaction of
// its own and drops the log, the old content whole all the while. The copy then brings the
// source's page size and its journal mode with it.
int leaveLogModeForPageSize(sqlite3* target, sqlite3* source) {
    QByteArray mode, ours, theirs;
    int rc = queryText(target, "PRAGMA main.journal_mode", &mode);
    if (rc != SQLITE_OK || mode != "wal") return rc;
    rc = queryText(target, "PRAGMA main.page_size", &ours);
    if (rc == SQLITE_OK) rc = queryText(source, "PRAGMA main.page_size", &theirs);
    if (rc != SQLITE_OK || ours == theirs) return rc;
    rc = queryText(target, "PRAGMA main.journal_mode=DELETE", &mode);
    if (rc == SQLITE_OK) FileStepDone("target out of write-ahead mode");
    return rc;
}

}  // namespace

HeldSourceState::HeldSourceState(sqlite3* source) : source_(source), reader_(openReaderOf(source)) {}

HeldSourceState::~HeldSourceState() {
    // The reader only read: closing it ends its read transaction.
    sqlite3_close(reader_);
}

sqlite3* HeldSourceState::db() const { return reader_ ? reader_ : source_; }

bool HeldSourceState::inSteps() const { return reader_ || !sqlite3_get_autocommit(source_); }

CopyWatch::CopyWatch(Report report) : previous_(std::move(threadWatch())) { threadWatch() = std::move(report); }

CopyWatch::~CopyWatch() { threadWatch() = std::move(previous_); }

QString CopyStoppedReason() { return QStringLiteral("копирование прервано пользователем"); }

int BackupMainDatabase(sqlite3* target, const HeldSourceState& from) {
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", from.db(), "main");
    if (!backup) return sqlite3_errcode(target);
    const CopyWatch::Report& watch = threadWatch();
    int rc = SQLITE_OK;
    while ((rc = sqlite3_backup_step(backup, from.inSteps() ? kPagesPerStep : -1)) == SQLITE_OK) {
        FileStepDone("copy part");
        const int total = sqlite3_backup_pagecount(backup);
        if (watch && !watch(total - sqlite3_backup_remaining(backup), total)) {
            rc = SQLITE_INTERRUPT;
            break;
        }
    }
    // The copy is whole: the watch sees it so (its answer changes nothing any more).
    if (rc == SQLITE_DONE && watch) watch(sqlite3_backup_pagecount(backup), sqlite3_backup_pagecount(backup));
    // Before the last step the target's transaction is still open: finishing rolls it back.
    const int finished = sqlite3_backup_finish(backup);
    return rc == SQLITE_DONE ? finished : rc;
}

int BackupMainDatabase(sqlite3* target, sqlite3* source) { return BackupMainDatabase(target, HeldSourceState(source)); }

QString EngineCopyFailure(sqlite3* db, int rc) {
    if (IsHeldFailure(rc)) return HeldDatabaseReason();
    try {
        ThrowEngineFailure(db, db && sqlite3_errcode(db) != SQLITE_OK ? sqlite3_errmsg(db) : sqlite3_errstr(rc), rc);
    } catch (const std::exception& e) {
        return CopyFailureReason(e);
    }
}

FileStepHook SetFileStepHook(FileStepHook hook) {
    FileStepHook previous = std::move(stepHook());
    stepHook() = std::move(hook);
    return previous;
}

void FileStepDone(const char* step) {
    if (stepHook()) stepHook()(step);
}

bool HasLiveJournal(const QString& databasePath) {
    return QFileInfo(databasePath + QStringLiteral("-wal")).size() > 0 ||
           QFileInfo(databasePath + QStringLiteral("-journal")).size() > 0;
}

bool HeldByAnotherConnection(const QString& databasePath) {
    if (!QFileInfo(databasePath).isFile()) return false;
    // The engine is not let near a file with something beside it that is not its own: it would
    // roll that back into the file. Nothing there is removed or replaced.
    if (!CompanionFileProblem(databasePath).isEmpty()) return true;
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

QString ChangedMeanwhileReason() { return QStringLiteral("файл изменён другой программой во время записи"); }

QString NameInResolvedFolder(const QString& name) {
    const QFileInfo info(name);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : QDir(folder).filePath(info.fileName());
}

bool OpenDatabaseFile(sqlite3* db, struct stat* file) {
    const char* name = db ? sqlite3_db_filename(db, "main") : nullptr;
    if (!name || !*name) return false;
    const std::vector<struct stat> held = FilesOpenUnder(QFile::decodeName(name));
    if (held.empty()) return false;
    for (const struct stat& other : held)
        if (!sameFile(other, held.front())) return false;
    *file = held.front();
    return true;
}

mode_t CopyPermissions(sqlite3* source) {
    const char* file = source ? sqlite3_db_filename(source, "main") : nullptr;
    if (!file || !*file) return 0666;
    struct stat held {};
    if (!OpenDatabaseFile(source, &held)) return S_IRUSR | S_IWUSR;
    return (held.st_mode & 0666) | S_IRUSR | S_IWUSR;
}

gid_t CopyGroup(sqlite3* source) {
    const char* file = source ? sqlite3_db_filename(source, "main") : nullptr;
    struct stat held {};
    if (!file || !*file || !OpenDatabaseFile(source, &held)) return gid_t(-1);
    return held.st_gid;
}

QString HeldDatabaseReason() { return QStringLiteral("база данных используется другой программой"); }

bool IsHeldFailure(int code) {
    const int kind = code & 0xff;
    return kind == SQLITE_BUSY || kind == SQLITE_LOCKED;
}

bool CopyDatabaseInto(sqlite3* source, const QString& name, QString* error, const CopyTarget& how) {
    if (!source) return fail(error, QStringLiteral("база данных не открыта"));
    const QString target = NameInResolvedFolder(name);
    struct stat seen {};
    const TargetKind before = how.existing ? TargetKind::Database : kindOf(target, &seen);
    // Nothing beside the target but the engine's own journals (CompanionFiles.h).
    if (const QString problem = CompanionFileProblem(target); !problem.isEmpty()) return fail(error, problem);
    if (before == TargetKind::Other) {
        if (!S_ISREG(seen.st_mode)) return fail(error, QStringLiteral("это не файл"));
        // A file that is no database is no file any connection uses; a journal of a database
        // is, and so is a file this process has open.
        if (const QString problem = WriteTargetProblem(target); !problem.isEmpty()) return fail(error, problem);
        if (!emptyFileThatIsNoDatabase(target, seen, error)) return false;
        FileStepDone("old file emptied");
    }
    // Through the engine's own file layer, which hands every failed write to the engine at once.
    // A link at the name, or at a journal's name beside it, is refused, never followed.
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(target).constData(), &db,
                             SQLITE_OPEN_READWRITE | (how.existing ? 0 : SQLITE_OPEN_CREATE) | SQLITE_OPEN_NOFOLLOW |
                                 SQLITE_OPEN_NOMUTEX,
                             nullptr);
    QString refusal;
    // A link there now was put there after the look above.
    if (rc != SQLITE_OK && (sqlite3_extended_errcode(db) == SQLITE_CANTOPEN_SYMLINK || sqlite3_system_errno(db) == ELOOP))
        refusal = ChangedMeanwhileReason();
    // A file it could not open for writing the engine opens for reading alone, without a word: a
    // name another program renamed away for a moment and back. Claimed on such a descriptor, every
    // write lock would be refused as a misuse of it (EBADF), which is no reason of the system's.
    if (rc == SQLITE_OK && sqlite3_db_readonly(db, "main") == 1 &&
        ::faccessat(AT_FDCWD, QFile::encodeName(target).constData(), W_OK, AT_EACCESS) == 0)
        refusal = ChangedMeanwhileReason();
    if (rc == SQLITE_OK && refusal.isEmpty()) {
        sqlite3_extended_result_codes(db, 1);
        // The target is claimed from every other connection at once, without waiting: one that
        // has it open keeps changes of its own in the target's log (refused, with the reason),
        // and one that opens it from now on waits until the copy is committed and then reads the
        // new database. In exclusive locking mode the lock of the empty transaction stays until
        // the close, even for a target in write-ahead mode. The first read takes the shared lock,
        // which stays, and finishes whatever a crashed writer left in the target's journal, synced.
        // Then the only thing the claim can write is the first page of a target that is empty
        // under that lock, which holds nothing of anybody's: that write is not waited for on the
        // disk. The commit of the copy is: it reaches the disk before the copy is called done.
        rc = sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
        // The caller's look at the file the connection has open, before the engine reads it
        // (setting the sync level already reads the schema).
        if (rc == SQLITE_OK && how.check) refusal = how.check(db);
        if (rc == SQLITE_OK && refusal.isEmpty()) rc = sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        sqlite3_int64 pages = -1;
        if (rc == SQLITE_OK && refusal.isEmpty()) {
            sqlite3_stmt* count = nullptr;
            rc = sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &count, nullptr);
            if (rc == SQLITE_OK) rc = sqlite3_step(count);
            if (rc == SQLITE_ROW) {
                pages = sqlite3_column_int64(count, 0);
                rc = SQLITE_OK;
            }
            sqlite3_finalize(count);
            // Read by now: what the connection has open beside the target, before it writes.
            if (rc == SQLITE_OK) refusal = OpenCompanionProblem(db);
        }
        if (rc == SQLITE_OK && refusal.isEmpty()) {
            rc = sqlite3_exec(db,
                              pages == 0 ? "PRAGMA synchronous=OFF; BEGIN EXCLUSIVE; COMMIT; PRAGMA synchronous=FULL;"
                                         : "BEGIN EXCLUSIVE; COMMIT;",
                              nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    // Nothing is written into a target the caller's look refused.
    const bool claimed = rc == SQLITE_OK && refusal.isEmpty();
    if (claimed) FileStepDone("target claimed");
    // One state of the source, from the look at its page size to the copy's last step.
    std::optional<HeldSourceState> from;
    if (claimed) from.emplace(source);
    if (claimed) rc = leaveLogModeForPageSize(db, from->db());
    // One write transaction of the target, which its journal keeps whole until the commit.
    if (claimed && rc == SQLITE_OK) rc = BackupMainDatabase(db, *from);
    // A target in write-ahead mode (an existing project) has the copy committed in its log: the
    // copy is done once the log is written back into the target's file. Left to the close, a
    // write that fails there (a full disk) would go unsaid, and the file stay shorter than its
    // first page says until the log is written back. The log keeps the copy whole meanwhile; the
    // engine tries again at the close and at the next open. A target in rollback-journal mode has
    // no log: nothing to do.
    if (claimed && rc == SQLITE_OK) rc = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    from.reset();
    QString reason = refusal;
    if (reason.isEmpty() && rc == SQLITE_INTERRUPT) reason = CopyStoppedReason();
    if (reason.isEmpty() && rc != SQLITE_OK) reason = EngineCopyFailure(db, rc);
    const int closed = sqlite3_close(db);
    if (reason.isEmpty() && closed != SQLITE_OK) reason = EngineCopyFailure(nullptr, closed);
    if (!reason.isEmpty()) {
        // A target this copy created holds nothing of anybody's (it was claimed until the close):
        // it goes again, unless another program has opened it since (it may be writing into it).
        if (before == TargetKind::Missing && QFileInfo(target).isFile() && !HeldByAnotherConnection(target))
            QFile::remove(target);
        return fail(error, reason);
    }
    FileStepDone("copy written");
    if (const int failure = before == TargetKind::Missing ? SyncFolderOf(target) : 0)
        return fail(error, UnconfirmedNameReason(failure));
    return true;
}

bool CopyDatabaseFileInto(const QString& source, const QString& target, QString* error, const CopyTarget& how) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(source).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(db, 1);
        WaitForLocks(db);
    }
    QString reason;
    const bool copied = rc == SQLITE_OK ? CopyDatabaseInto(db, target, &reason, how) : false;
    if (rc != SQLITE_OK) reason = EngineCopyFailure(db, rc);
    sqlite3_close(db);
    if (!copied) return fail(error, reason);
    return true;
}

}  // namespace velm::db
