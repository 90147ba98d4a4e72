#include "WorkFolders.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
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
    if (::fstat(fd, &s) == 0 && (folder ? S_ISDIR(s.st_mode) : S_ISREG(s.st_mode)))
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
        if (QDir(dir.filePath(name)).removeRecursively()) ++removed;
        ::close(lock);
    }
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
    dir_.reset();  // removed, when it is to be, while its lock is still held
    if (lock_ >= 0) ::close(lock_);
}

bool WorkFolder::isValid() const { return dir_ && dir_->isValid(); }
QString WorkFolder::path() const { return dir_ ? dir_->path() : QString(); }
QString WorkFolder::filePath(const QString& name) const { return dir_ ? dir_->filePath(name) : QString(); }
void WorkFolder::setAutoRemove(bool remove) {
    if (dir_) dir_->setAutoRemove(remove);
}

}  // namespace velm
