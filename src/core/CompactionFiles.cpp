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

// The scratch file under the compaction's lock, taken without waiting; -1 when there is no such
// file or a compaction at work holds it (then `busy`). A lock is only good while the name still
// leads to the locked file: one removed or replaced meanwhile is tried again.
int lockScratch(const QString& scratch, int flags, bool* busy, int* error) {
    *busy = false;
    *error = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(nameOf(scratch).constData(), flags | O_CLOEXEC, 0644);
        if (fd < 0) {
            *error = errno;
            return -1;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            *error = errno;
            *busy = *error == EWOULDBLOCK;
            ::close(fd);
            return -1;
        }
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::stat(nameOf(scratch).constData(), &named) == 0 && sameFile(held, named)) return fd;
        ::close(fd);
    }
    *error = EAGAIN;
    return -1;
}
}  // namespace

bool CompactionAtWork(const QString& path) {
    bool busy = false;
    int error = 0;
    const int fd = lockScratch(CompactScratchName(path), O_RDONLY, &busy, &error);
    if (fd >= 0) ::close(fd);
    return busy;
}

void RemoveBackupThatIsTheProject(const QString& path) {
    const QString backup = CompactBackupName(path);
    struct stat project {}, kept {};
    if (::stat(nameOf(path).constData(), &project) == 0 && ::stat(nameOf(backup).constData(), &kept) == 0 &&
        sameFile(project, kept))
        QFile::remove(backup);
}

CompactionRecovery RecoverInterruptedCompaction(const QString& path) {
    const QString scratch = CompactScratchName(path);
    const QString backup = CompactBackupName(path);
    // Held while its files are looked at: a compaction at work holds it, and one starting now
    // waits for nothing but finds the files put right.
    bool busy = false;
    int error = 0;
    const int fd = lockScratch(scratch, O_RDONLY, &busy, &error);
    if (busy) return CompactionRecovery::Nothing;
    struct Unlock {
        int fd;
        ~Unlock() {
            if (fd >= 0) ::close(fd);
        }
    } unlock{fd};
    // The journal the engine kept while writing the compacted copy outlives a write that failed
    // (a full disk); it belongs to no database. A backup being made was never put in place.
    db::RemoveSidecars(scratch);
    QFile::remove(backup + QStringLiteral(".new"));
    CompactionRecovery result = CompactionRecovery::Nothing;
    if (QFileInfo(scratch).isFile()) {
        if (QFileInfo::exists(path)) {
            QFile::remove(scratch);
            result = CompactionRecovery::ScratchRemoved;
        } else if (QFileInfo(backup).isFile() && QFile::rename(backup, path)) {
            db::SyncFolderOf(path);
            QFile::remove(scratch);
            return CompactionRecovery::ProjectRestored;
        }
    }
    RemoveBackupThatIsTheProject(path);
    return result;
}

CompactionClaim::CompactionClaim(const QString& path) : scratch_(CompactScratchName(path)) {
    const int fd = lockScratch(scratch_, O_RDWR | O_CREAT, &busy_, &error_);
    if (fd < 0) return;
    // An unfinished copy of a compaction that was stopped, taken over: the new one starts empty.
    db::RemoveSidecars(scratch_);
    if (::ftruncate(fd, 0) != 0) {
        error_ = errno;
        ::close(fd);
        return;
    }
    fd_ = fd;
}

CompactionClaim::~CompactionClaim() {
    if (fd_ < 0) return;
    struct stat held {}, named {};
    if (::fstat(fd_, &held) == 0 && ::stat(nameOf(scratch_).constData(), &named) == 0 && sameFile(held, named)) {
        QFile::remove(scratch_);
        db::RemoveSidecars(scratch_);
    }
    ::close(fd_);
}

}  // namespace velm
