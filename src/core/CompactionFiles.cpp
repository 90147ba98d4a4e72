#include "CompactionFiles.h"
#include "platform/db/DatabaseFileSwap.h"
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

}  // namespace velm
