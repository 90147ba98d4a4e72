#include "WorkFolders.h"
#include "FileCalls.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm {

namespace {

bool processRuns(qint64 pid) {
    if (pid <= 0) return false;
    // Signal 0 only asks: EPERM means the process runs under another user.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// The process that made a work folder "<prefix><pid>-XXXXXX"; 0 for a name without one.
qint64 ownerOf(const QString& name, const QString& prefix) {
    const QString rest = name.mid(prefix.size());
    const qsizetype dash = rest.indexOf(QLatin1Char('-'));
    if (dash <= 0) return 0;
    bool ok = false;
    const qint64 pid = rest.left(dash).toLongLong(&ok);
    return ok ? pid : 0;
}

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// Whether `path` still leads (without following a link) to the file open on `fd`, and that file
// still has a name.
bool leadsTo(const QString& path, int fd) {
    struct stat named {}, held {};
    return ::fstat(fd, &held) == 0 && held.st_nlink >= 1 && ::lstat(encoded(path).constData(), &named) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Folders within folders a work folder may hold (a converter's profile is a few levels deep);
// deeper, it is not the program's.
constexpr int kDeepestWorkFolder = 24;

// What the program itself puts in a work folder: this user's regular files of one name, and
// folders of his. A link, a device, a second name of a file, anything of another user is not.
bool ownEntry(const struct stat& s) {
    return s.st_uid == ::geteuid() && ((S_ISREG(s.st_mode) && s.st_nlink == 1) || S_ISDIR(s.st_mode));
}

// The names in the folder open on `dir`, read on a descriptor of their own; none when the folder
// cannot be read whole.
std::optional<QList<QByteArray>> namesIn(int dir) {
    const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!entries) {
        if (listing >= 0) ::close(listing);
        return std::nullopt;
    }
    QList<QByteArray> names;
    errno = 0;
    while (const dirent* entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") names << name;
        errno = 0;
    }
    const bool whole = errno == 0;
    ::closedir(entries);
    if (!whole) return std::nullopt;
    return names;
}

// Opens the folder `name` in the folder open on `dir` as it was looked at (`seen`): never through
// a link, and only while the name still leads to that very folder. -1 otherwise.
int openSubfolder(int dir, const QByteArray& name, const struct stat& seen) {
    const int fd = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat now {};
    if (fd >= 0 && (::fstat(fd, &now) != 0 || !sameFile(now, seen))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the folder open on `dir`, `depth` levels inside the work folder, holds only what the
// program puts there (at the top, only names `contents` takes).
bool holdsOnlyOwn(int dir, const WorkFolderContents& contents, int depth) {
    const std::optional<QList<QByteArray>> names = namesIn(dir);
    if (!names) return false;
    for (const QByteArray& name : *names) {
        if (depth == 0 && contents.ownName && !contents.ownName(QFile::decodeName(name))) return false;
        struct stat s {};
        if (::fstatat(dir, name.constData(), &s, AT_SYMLINK_NOFOLLOW) != 0 || !ownEntry(s)) return false;
        if (!S_ISDIR(s.st_mode)) continue;
        if (!contents.subfolders || depth + 1 >= kDeepestWorkFolder) return false;
        const int sub = openSubfolder(dir, name, s);
        const bool own = sub >= 0 && holdsOnlyOwn(sub, contents, depth + 1);
        if (sub >= 0) ::close(sub);
        if (!own) return false;
    }
    return true;
}

// Removes what is in the folder open on `dir` (named `path`), each name relative to the folder it
// is in: a file by its name there, a folder entered through its own descriptor and emptied first.
// Only what is still the program's own goes. True when everything went; `removed` counts the names.
bool removeInside(int dir, const QString& path, int& removed) {
    const std::optional<QList<QByteArray>> names = namesIn(dir);
    if (!names) return false;
    bool all = true;
    for (const QByteArray& name : *names) {
        const QString inside = path + QLatin1Char('/') + QFile::decodeName(name);
        struct stat s {};
        if (LeftoverNameFault(inside) != 0 || ::fstatat(dir, name.constData(), &s, AT_SYMLINK_NOFOLLOW) != 0 ||
            !ownEntry(s)) {
            all = false;
            continue;
        }
        if (!S_ISDIR(s.st_mode)) {
            // The name goes, never what it might lead to: a removal follows no link.
            if (::unlinkat(dir, name.constData(), 0) == 0)
                ++removed;
            else
                all = false;
            continue;
        }
        const int sub = openSubfolder(dir, name, s);
        if (sub < 0) {
            all = false;
            continue;
        }
        const bool emptied = removeInside(sub, inside, removed);
        ::close(sub);
        // A folder's removal follows no link and removes no folder that holds anything.
        if (emptied && ::unlinkat(dir, name.constData(), AT_REMOVEDIR) == 0)
            ++removed;
        else
            all = false;
    }
    return all;
}

}  // namespace

QString WorkFolderTemplate(const QString& folder, const QString& prefix) {
    return QDir(folder).filePath(prefix + QString::number(QCoreApplication::applicationPid()) + QStringLiteral("-XXXXXX"));
}

bool LockNewWork(int fd, const QString& path) {
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {}
    // Between its creation and the lock, a run that took this process for a dead one may have
    // locked it to remove it: it is that run's now.
    if (rc != 0 && errno == EWOULDBLOCK) return false;
    return leadsTo(path, fd);
}

bool IsLeftoverWorkName(const QString& name, const QString& prefix) {
    return name.startsWith(prefix) && !processRuns(ownerOf(name, prefix));
}

int TakeLeftover(const QString& path, bool folder) {
    // Non-blocking: a pipe planted under a work name never stops the open. A file is opened for
    // writing where it may be, since a file system that lends its locks from another kind (a
    // network one) grants an exclusive lock only on such a descriptor.
    const QByteArray name = encoded(path);
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(name.constData(), flags | (folder ? O_RDONLY | O_DIRECTORY : O_RDWR));
    if (fd < 0 && !folder && errno == EACCES) fd = ::open(name.constData(), flags | O_RDONLY);
    if (fd < 0) return -1;
    struct stat s {};
    int rc = -1;
    // Only the user's own: what another user made there (his run's, or planted) is his.
    if (::fstat(fd, &s) == 0 && (folder ? S_ISDIR(s.st_mode) : S_ISREG(s.st_mode)) && s.st_uid == ::geteuid())
        while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {}
    if (rc != 0 || !leadsTo(path, fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int RemoveDeadWorkFolders(const QString& folder, const QString& prefix) {
    const QDir dir(folder);
    int removed = 0;
    const QDir::Filters filters = QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks;
    for (const QString& name : dir.entryList({prefix + QLatin1Char('*')}, filters)) {
        if (!IsLeftoverWorkName(name, prefix)) continue;
        const int lock = TakeLeftover(dir.filePath(name), true);
        if (lock < 0) continue;
        if (RemoveLeftoverFolder(dir.filePath(name), lock, {}) > 0 && !QFileInfo::exists(dir.filePath(name))) ++removed;
        ::close(lock);
    }
    return removed;
}

int RemoveLeftoverFolder(const QString& path, int dir, const WorkFolderContents& contents) {
    struct stat folder {};
    // A folder that has left the name (a finished set that took its own) is nobody's work any more.
    const auto atItsName = [&] {
        struct stat named {};
        return ::lstat(encoded(path).constData(), &named) == 0 && sameFile(named, folder);
    };
    if (::fstat(dir, &folder) != 0 || !S_ISDIR(folder.st_mode) || folder.st_uid != ::geteuid() || !atItsName() ||
        !holdsOnlyOwn(dir, contents, 0))
        return 0;
    int removed = 0;
    // The folder itself goes by its name only while the name still leads to it.
    if (removeInside(dir, path, removed) && atItsName() && ::rmdir(encoded(path).constData()) == 0) ++removed;
    return removed;
}

WorkFolder::WorkFolder(const QString& templatePath) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        auto dir = std::make_unique<QTemporaryDir>(templatePath);
        if (!dir->isValid()) {
            dir_ = std::move(dir);  // errno says why, as QTemporaryDir left it
            return;
        }
        const int fd = ::open(encoded(dir->path()).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 && LockNewWork(fd, dir->path())) {
            // Removed through its descriptor, as a leftover would be, never by its names.
            dir->setAutoRemove(false);
            dir_ = std::move(dir);
            lock_ = fd;
            return;
        }
        // Taken for a leftover by a run that holds its lock now: that run removes it.
        if (fd >= 0) ::close(fd);
        dir->setAutoRemove(false);
    }
    errno = EEXIST;
}

WorkFolder::~WorkFolder() {
    // Removed, when it is to be, while its lock is still held.
    if (lock_ >= 0 && autoRemove_) RemoveLeftoverFolder(dir_->path(), lock_, {});
    if (lock_ >= 0) ::close(lock_);
}

bool WorkFolder::isValid() const { return dir_ && dir_->isValid(); }
QString WorkFolder::path() const { return dir_ ? dir_->path() : QString(); }
QString WorkFolder::filePath(const QString& name) const { return dir_ ? dir_->filePath(name) : QString(); }
void WorkFolder::setAutoRemove(bool remove) { autoRemove_ = remove; }

}  // namespace velm
