#include "CompactionFiles.h"
#include "platform/FilesHeldOpen.h"
#include "platform/FileErrorText.h"
#include "platform/db/DatabaseCheck.h"
#include "platform/db/DatabaseFileSwap.h"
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

CompactionRecovery RecoverInterruptedCompaction(const QString& path) {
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
        if (!QFileInfo::exists(path) && QFileInfo(backup).isFile()) {
            // The project's name is free: nobody has the project open, and the copy creates it.
            if (db::CopyDatabaseFileInto(backup, path, nullptr)) result = CompactionRecovery::ProjectRestored;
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

enum class BackupRead { Backup, NotBackup, Held };

// What the engine reads in a regular file at the backup's name that is none of this process's.
BackupRead readAsBackup(const QString& backup, qint64 size) {
    if (size > 0) {
        // The engine is not let near a file that is no database at all: a journal planted
        // beside it would be played into it.
        QFile f(backup);
        if (!f.open(QIODevice::ReadOnly) || !db::HasSqliteHeader(f.read(16))) return BackupRead::NotBackup;
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(nameOf(backup).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    std::set<std::string> tables;
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(db, 1);
        sqlite3_stmt* list = nullptr;
        rc = sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &list, nullptr);
        while (rc == SQLITE_OK && (rc = sqlite3_step(list)) == SQLITE_ROW) {
            tables.insert(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
            rc = SQLITE_OK;
        }
        sqlite3_finalize(list);
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    sqlite3_close(db);
    if (db::IsHeldFailure(rc)) return BackupRead::Held;
    if (rc != SQLITE_OK) return BackupRead::NotBackup;
    if (tables.empty()) return BackupRead::Backup;  // an empty database holds nothing of anybody's
    for (const char* table : kProjectTables)
        if (!tables.count(table)) return BackupRead::NotBackup;
    return BackupRead::Backup;
}

}  // namespace

QString BackupInUseReason(const QString& backup) {
    return QStringLiteral("резервная копия %1 используется другой программой").arg(shown(backup));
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
    const QString refused = QStringLiteral("на месте резервной копии находится %1, ").arg(shown(backup));
    if (!S_ISREG(kept.st_mode)) return refused + QStringLiteral("и это не файл");
    if (kept.st_nlink > 1)
        return refused + QStringLiteral("у которого есть и другие имена (жёсткая ссылка на другой файл); удалите его");
    if (HeldOpenByThisProcess(backup)) return BackupInUseReason(backup);
    switch (readAsBackup(backup, kept.st_size)) {
    case BackupRead::Held:
        return BackupInUseReason(backup);
    case BackupRead::NotBackup:
        return refused + QStringLiteral("который не является резервной копией проекта; переименуйте или удалите его");
    case BackupRead::Backup:
        break;
    }
    if (db::HeldByAnotherConnection(backup)) return BackupInUseReason(backup);
    return {};
}

}  // namespace velm
