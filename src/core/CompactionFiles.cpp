#include "CompactionFiles.h"
#include "platform/FileRights.h"
#include "platform/FilesHeldOpen.h"
#include "platform/FileErrorText.h"
#include "platform/db/CompanionFiles.h"
#include "platform/db/DatabaseCheck.h"
#include "platform/db/DatabaseFileSwap.h"
#include "platform/db/DatabaseTarget.h"
#include "platform/db/DbSystemError.h"
#include <sqlite3.h>
#include <set>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm {

QString CompactBackupName(const QString& path) {
    const QFileInfo fi(path);
    const QString base = fi.suffix().isEmpty() ? fi.fileName() : fi.completeBaseName();
    return QDir(fi.path()).filePath(base + QStringLiteral(".~mdb"));
}

QString CompactScratchName(const QString& path) { return path + QStringLiteral(".compact"); }

namespace {
QByteArray nameOf(const QString& path) { return QFile::encodeName(path); }

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }
}  // namespace

void RemoveBackupThatIsTheProject(const QString& path) {
    const QString backup = CompactBackupName(path);
    // Only a second name goes: a hard link, whose file keeps the project's own name and content.
    // Never the name the project itself resolves to (a project whose name is a symbolic link to
    // its backup's name, or one named like a backup).
    if (QFileInfo(path).canonicalFilePath() == QFileInfo(backup).absoluteFilePath()) return;
    struct stat project {}, kept {};
    if (::stat(nameOf(path).constData(), &project) == 0 && ::lstat(nameOf(backup).constData(), &kept) == 0 &&
        S_ISREG(kept.st_mode) && kept.st_nlink > 1 && sameFile(project, kept))
        QFile::remove(backup);
}

CompactionRecovery RecoverInterruptedCompaction(const QString& path, QString* refusal) {
    const QString scratch = CompactScratchName(path);
    const QString backup = CompactBackupName(path);
    CompactionRecovery result = CompactionRecovery::Nothing;
    // An older version held an exclusive lock on its compacted copy for as long as it worked:
    // held, the files are that compaction's; free, they are nobody's. The lock is kept while
    // they are removed, so that an older version starting now waits for nothing but finds them gone.
    const int fd = ::open(nameOf(scratch).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return CompactionRecovery::Nothing;
        }
        struct stat atName {};
        if (::lstat(nameOf(path).constData(), &atName) != 0 && errno == ENOENT && QFileInfo(backup).exists()) {
            // The project's name is free: nobody has the project open, and the copy takes the name
            // only while it still is.
            const QString reason = RestoreProjectFromBackup(path);
            if (reason.isEmpty()) {
                result = CompactionRecovery::ProjectRestored;
            } else {
                result = CompactionRecovery::Refused;
                if (refusal) *refusal = reason;
            }
        }
        if (QFileInfo::exists(path) && QFileInfo(scratch).isFile() && QFile::remove(scratch) &&
            result == CompactionRecovery::Nothing)
            result = CompactionRecovery::ScratchRemoved;
    }
    // The journal of a compacted copy whose write failed, and a backup never put in place.
    QFile::remove(scratch + QStringLiteral("-journal"));
    QFile::remove(backup + QStringLiteral(".new"));
    RemoveBackupThatIsTheProject(path);
    if (fd >= 0) ::close(fd);
    return result;
}

namespace {

// The tables every project holds.
constexpr const char* kProjectTables[] = {"Parcels", "ProjectData2", "ZorPochvy"};

QString shown(const QString& path) { return QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(path)); }

QString refusedAt(const QString& name) { return QStringLiteral("на месте резервной копии находится %1, ").arg(shown(name)); }

QString otherNamesRefusal(const QString& name) {
    return refusedAt(name) + QStringLiteral("у которого есть и другие имена (жёсткая ссылка на другой файл); удалите его");
}

// A file another user made is the program's own backup only when its maker may read and write
// the project anyway, as the system decides it (the rule that takes his log beside the project):
// written, it hands him the project, whose content he keeps; restored, it would be taken for the
// project. Otherwise the user is told whose it is and what he can do. A project that is not
// there (a backup to restore) is nobody's to read or write.
QString madeByAnotherUser(const QString& name, const struct stat& file, const QString& project) {
    if (file.st_uid == ::geteuid() || UserMay(file.st_uid, nameOf(project), R_OK | W_OK)) return {};
    return refusedAt(name) + db::MadeByOneWhoMayNotWrite(file.st_uid, true);
}

// The file at `name` was renamed, removed or replaced by another program since it was looked at.
QString changedMeanwhile(const QString& name) {
    return QStringLiteral("резервная копия %1: %2").arg(shown(name), db::ChangedMeanwhileReason());
}

// Whether the file the system sees as `file` is the program's own: a regular file with no
// other name.
bool hasOneName(const struct stat& file) { return S_ISREG(file.st_mode) && file.st_nlink == 1; }

// Why the journal `name` beside the backup, seen as `journal` without following a link, is not
// the backup's own.
QString journalRefusal(const QString& name, const struct stat& journal) {
    if (S_ISLNK(journal.st_mode))
        return QStringLiteral("на месте журнала резервной копии находится ссылка на другой файл: %1").arg(shown(name));
    if (!S_ISREG(journal.st_mode))
        return QStringLiteral("на месте журнала резервной копии находится %1, и это не файл").arg(shown(name));
    return otherNamesRefusal(name);
}

// The journals the engine keeps beside a database: read with it and written by it.
constexpr const char* kJournalSuffixes[] = {"-journal", "-wal"};

}  // namespace

QString BackupInUseReason(const QString& backup) {
    return QStringLiteral("резервная копия %1 используется другой программой").arg(shown(backup));
}

QString BackupWriteFailure(const QString& backup, const QString& reason) {
    if (reason == db::HeldDatabaseReason()) return BackupInUseReason(backup);
    if (reason == db::ChangedMeanwhileReason()) return QStringLiteral("резервная копия %1: %2").arg(shown(backup), reason);
    // The name was free when looked at: what stands there now another program put there meanwhile.
    if (reason == SystemErrorReason(EEXIST))
        return QStringLiteral("резервная копия %1: %2 (его создала другая программа во время записи)")
            .arg(shown(backup), reason);
    return reason;
}

QString ReadyBackupName(const QString& path, bool* free) {
    *free = false;
    const QString backup = CompactBackupName(path);
    struct stat kept {};
    if (::lstat(nameOf(backup).constData(), &kept) != 0) {
        const int failure = errno;
        if (failure != ENOENT) return QStringLiteral("резервная копия %1: %2").arg(shown(backup), SystemErrorReason(failure));
        *free = true;
        return {};
    }
    if (S_ISLNK(kept.st_mode)) {
        // Only the link goes: whatever it leads to stays as it is.
        if (::unlink(nameOf(backup).constData()) != 0 && errno != ENOENT) {
            const int failure = errno;
            return QStringLiteral("резервная копия %1: %2").arg(shown(backup), SystemErrorReason(failure));
        }
        *free = true;
        return {};
    }
    if (!S_ISREG(kept.st_mode)) return refusedAt(backup) + QStringLiteral("и это не файл");
    if (kept.st_nlink > 1) return otherNamesRefusal(backup);
    if (const QString theirs = madeByAnotherUser(backup, kept, path); !theirs.isEmpty()) return theirs;
    if (HeldOpenByThisProcess(backup)) return BackupInUseReason(backup);
    return {};
}

QString EarlierBackupProblem(sqlite3* db, const QString& backup, const QString& project) {
    const QString notBackup =
        refusedAt(backup) + QStringLiteral("который не является резервной копией проекта; переименуйте или удалите его");
    // The file the connection has open, whatever is at the name by now.
    struct stat file {};
    if (!db::OpenDatabaseFile(db, &file))
        return QStringLiteral("резервная копия %1: %2").arg(shown(backup), db::ChangedMeanwhileReason());
    if (!S_ISREG(file.st_mode)) return refusedAt(backup) + QStringLiteral("и это не файл");
    if (file.st_nlink > 1) return otherNamesRefusal(backup);
    if (const QString theirs = madeByAnotherUser(backup, file, project); !theirs.isEmpty()) return theirs;
    // The engine is not let near a file that is no database at all: a journal planted beside it
    // would be played into it. Nor near journals that are other files' names.
    if (file.st_size > 0 && !db::HasSqliteHeader(db::ReadFileStart(db, 16))) return notBackup;
    const QString opened = QFile::decodeName(sqlite3_db_filename(db, "main"));
    for (const char* suffix : kJournalSuffixes) {
        struct stat journal {};
        if (::lstat(nameOf(opened + QLatin1String(suffix)).constData(), &journal) == 0 && !hasOneName(journal))
            return journalRefusal(backup + QLatin1String(suffix), journal);
    }
    // The first read: it takes the connection's lock, which stays, and reads the log with the file.
    std::set<std::string> tables;
    sqlite3_stmt* list = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &list, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(list)) == SQLITE_ROW) {
        tables.insert(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
        rc = SQLITE_OK;
    }
    sqlite3_finalize(list);
    db::FileStepDone("earlier backup read");
    if (db::IsHeldFailure(rc)) return BackupInUseReason(backup);
    // Only what the engine finds damaged or no database is no backup; a read the disk refused (a
    // full disk, a failing sector) says nothing of the file, and is told as what it is.
    if (((rc & 0xff) == SQLITE_CORRUPT && db::DiskReadErrorBehindDamage(db) == 0) || (rc & 0xff) == SQLITE_NOTADB)
        return notBackup;
    if (rc != SQLITE_DONE)
        return QStringLiteral("резервная копия %1: %2").arg(shown(backup), db::EngineCopyFailure(db, rc));
    // The journals it has open now are the backup's own, and so is the file, under that lock.
    for (const char* suffix : kJournalSuffixes)
        for (const struct stat& journal : FilesOpenUnder(opened + QLatin1String(suffix))) {
            if (journal.st_nlink == 0) return changedMeanwhile(backup + QLatin1String(suffix));
            if (!hasOneName(journal)) return otherNamesRefusal(backup + QLatin1String(suffix));
        }
    // A file no longer under the name (renamed or removed by another program meanwhile) has no
    // other name: it is simply not the backup's any more.
    if (!db::OpenDatabaseFile(db, &file) || file.st_nlink == 0)
        return changedMeanwhile(backup);
    if (!hasOneName(file)) return otherNamesRefusal(backup);
    // An empty database holds nothing of anybody's.
    for (const char* table : kProjectTables)
        if (!tables.empty() && !tables.count(table)) return notBackup;
    return {};
}

QString RestoreProjectFromBackup(const QString& path) {
    const QString backup = CompactBackupName(path);
    // Looked at first, so that a pipe at the name is never opened, and a second name of another
    // file (a link to somebody's private database) is never read into the project's folder.
    struct stat seen {};
    if (::lstat(nameOf(backup).constData(), &seen) != 0)
        return QStringLiteral("резервная копия %1: %2").arg(shown(backup), SystemErrorReason(errno));
    if (S_ISLNK(seen.st_mode)) return refusedAt(backup) + QStringLiteral("и это ссылка на другой файл");
    if (!S_ISREG(seen.st_mode)) return refusedAt(backup) + QStringLiteral("и это не файл");
    if (seen.st_nlink > 1) return otherNamesRefusal(backup);
    // Opened without following a link, on a connection that writes nothing: a pipe exchanged in
    // meanwhile does not hold the open up, and is refused with any other file that is not the one
    // looked at. The connection keeps its lock from its first read to its close.
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(nameOf(db::NameInResolvedFolder(backup)).constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX, nullptr);
    QString reason;
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(db, 1);
        rc = sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; PRAGMA query_only=ON", nullptr, nullptr, nullptr);
    }
    struct stat opened {};
    if (rc != SQLITE_OK)
        reason = sqlite3_extended_errcode(db) == SQLITE_CANTOPEN_SYMLINK || sqlite3_system_errno(db) == ELOOP
                     ? changedMeanwhile(backup)
                     : QStringLiteral("резервная копия %1: %2").arg(shown(backup), db::EngineCopyFailure(db, rc));
    else if (!db::OpenDatabaseFile(db, &opened) || !sameFile(opened, seen))
        reason = changedMeanwhile(backup);
    else
        reason = EarlierBackupProblem(db, backup, path);
    // The project is made as every new name is: whole under a work name, then put at the name
    // only while nothing is there.
    if (reason.isEmpty() && !db::WriteDatabaseAtFreeName(db, db::NameInResolvedFolder(path), &reason))
        reason = reason == SystemErrorReason(EEXIST)
                     ? QStringLiteral("файл %1 создан другой программой во время восстановления").arg(shown(path))
                     : QStringLiteral("%1: %2").arg(shown(path), reason);
    sqlite3_close(db);
    return reason;
}

}  // namespace velm
