#include "WorkFile.h"
#include "FileCalls.h"
#include "FileErrorText.h"
#include "WorkFolders.h"
#include "WriteTarget.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm {

namespace {

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// The file a target name stands for: where a symbolic link points, else the name itself.
QString finalName(const QString& target) {
    const QFileInfo info(target);
    if (!info.isSymLink()) return target;
    const QString resolved = info.canonicalFilePath();
    return resolved.isEmpty() ? target : resolved;
}

}  // namespace

// A device, a pipe or a socket at the name: nothing there to keep whole or to replace, the
// bytes go to it as they are written (a rename would put a file in the device's place).
bool IsSpecialFile(const QString& path) {
    struct stat s {};
    return ::stat(encoded(path).constData(), &s) == 0 && !S_ISREG(s.st_mode) && !S_ISDIR(s.st_mode);
}

QString RandomNameText(int length) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString text;
    for (int i = 0; i < length; ++i)
        text += QLatin1Char(kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters - 1))]);
    return text;
}

QString WorkFilePrefix() { return QStringLiteral(".velm-part-"); }

MadeName MadeNameAt(const QString& path) {
    struct stat s {};
    if (::lstat(encoded(path).constData(), &s) != 0) return errno == ENOENT ? MadeName::Free : MadeName::Taken;
    return S_ISREG(s.st_mode) && s.st_uid == ::geteuid() ? MadeName::OwnFile : MadeName::Taken;
}

QString TakenNameReason(const QString& path) {
    struct stat s {};
    if (::lstat(encoded(path).constData(), &s) != 0) return SystemErrorReason(errno);
    if (S_ISLNK(s.st_mode)) return QStringLiteral("под этим именем уже есть символическая ссылка");
    if (S_ISDIR(s.st_mode)) return QStringLiteral("под этим именем уже есть папка");
    if (!S_ISREG(s.st_mode)) return QStringLiteral("под этим именем уже есть устройство, канал или сокет");
    return QStringLiteral("под этим именем уже есть файл другого пользователя");
}

QString FirstMadeName(const std::function<QString(int)>& nameOf, int& number, bool ownFile) {
    for (; number <= 9999; ++number) {
        const QString name = nameOf(number);
        const MadeName at = MadeNameAt(name);
        if (at == MadeName::Free || (ownFile && at == MadeName::OwnFile)) return name;
    }
    return {};
}

WorkFile::WorkFile(const QString& target, Naming naming) : target_(target), naming_(naming) {}

bool WorkFile::takenName() {
    if (naming_ != Naming::Made || MadeNameAt(target_) != MadeName::Taken) return false;
    nameTaken_ = true;
    fail(TakenNameReason(target_));
    return true;
}

WorkFile::~WorkFile() { discard(); }

void WorkFile::fail(const QString& reason) {
    if (!error_.isEmpty()) return;  // the first failure is the one that counts
    reason_ = reason;
    error_ = FileWriteFailure(target_, reason);
}

void WorkFile::failWith(int systemError) {
    if (error_.isEmpty()) systemError_ = systemError;
    fail(SystemErrorReason(systemError));
}

bool WorkFile::create() {
    discard();
    error_.clear();
    reason_.clear();
    tookName_ = false;
    nameTaken_ = false;
    systemError_ = 0;
    // What stands at a made name is asked first: nothing of it is read or opened.
    if (takenName()) return false;
    if (const QString problem = WriteTargetProblem(target_); !problem.isEmpty()) {
        fail(problem);
        return false;
    }
    // A made name is never resolved: what stands there is a file of the user's, or nothing.
    final_ = naming_ == Naming::Made ? target_ : finalName(target_);
    if (naming_ == Naming::Chosen && IsSpecialFile(final_)) {
        fd_ = ::open(encoded(final_).constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) {
            failWith(errno);
            return false;
        }
        QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        return true;
    }
    const QDir folder = QFileInfo(final_).absoluteDir();
    const QString stem = WorkFilePrefix() + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-');
    for (int attempt = 0; attempt < 64 && fd_ < 0; ++attempt) {
        const QString path = folder.filePath(stem + RandomNameText(10));
        // A name that exists already, whatever it is (a file, a link, a link to a project), is
        // never opened: another name is drawn.
        const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Locked for its whole life, so that no other run takes it for a leftover; one that
            // did in the moment before is left to that run.
            if (!LockNewWork(fd, path)) {
                ::close(fd);
                continue;
            }
            fd_ = fd;
            work_ = path;
        } else if (errno != EEXIST) {
            failWith(errno);
            return false;
        }
    }
    if (fd_ < 0) {
        failWith(EEXIST);
        return false;
    }
    // The file that replaces an old one keeps its permissions.
    struct stat old {};
    if (::lstat(encoded(final_).constData(), &old) == 0 && S_ISREG(old.st_mode)) (void)::fchmod(fd_, old.st_mode & 07777);
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    return true;
}

qint64 WorkFile::writeData(const char* data, qint64 size) {
    if (fd_ < 0 || !error_.isEmpty()) return -1;
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, data + done, size_t(std::min<qint64>(size - done, qint64(1) << 30)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failWith(n < 0 ? errno : ENOSPC);
            return -1;
        }
        done += n;
    }
    return done;
}

bool WorkFile::commit() {
    if (fd_ < 0) {
        fail(SystemErrorReason(EBADF));
        return false;
    }
    if (error_.isEmpty() && !work_.isEmpty() && ::fsync(fd_) != 0) failWith(errno);
    // The work file's lock is held until it has taken the name: on a descriptor of its own, since
    // the close below is checked (a file system may report a failed write only there).
    const int lock = work_.isEmpty() ? -1 : ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    const int fd = fd_;
    fd_ = -1;
    QIODevice::close();
    if (::close(fd) != 0 && error_.isEmpty()) failWith(errno);
    if (work_.isEmpty()) return error_.isEmpty();  // written straight to a device
    if (error_.isEmpty()) {
        if (!takenName()) {
            if (const QString problem = WriteTargetProblem(target_); !problem.isEmpty()) fail(problem);
        }
    }
    if (error_.isEmpty() && ::rename(encoded(work_).constData(), encoded(final_).constData()) != 0) failWith(errno);
    if (!error_.isEmpty()) ::unlink(encoded(work_).constData());
    if (lock >= 0) ::close(lock);
    const bool placed = error_.isEmpty();
    work_.clear();
    if (!placed) return false;
    // The new name lasts once the folder is synced: until then the export is not written, though
    // the file already stands under the name (it is the user's now and stays).
    if (const int error = SyncFolderOf(final_)) {
        systemError_ = error;
        tookName_ = true;
        fail(UnconfirmedNameReason(error));
        return false;
    }
    return true;
}

void WorkFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (isOpen()) QIODevice::close();
    if (!work_.isEmpty()) ::unlink(encoded(work_).constData());
    work_.clear();
}

QString WriteWholeFile(const QString& target, const QByteArray& bytes) {
    WorkFile file(target);
    if (file.create() && file.write(bytes) == bytes.size() && file.commit()) return {};
    return file.error();
}

QString PutFinishedFile(const QString& finished, const QString& target) {
    const int fd = ::open(encoded(finished).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return SystemErrorReason(errno);
    const bool synced = ::fsync(fd) == 0;
    const int syncError = errno;
    ::close(fd);
    if (!synced) return SystemErrorReason(syncError);
    if (const QString problem = WriteTargetProblem(target); !problem.isEmpty()) return problem;
    if (IsSpecialFile(finalName(target))) return SystemErrorReason(EEXIST);
    if (::rename(encoded(finished).constData(), encoded(finalName(target)).constData()) != 0) return SystemErrorReason(errno);
    if (const int error = SyncFolderOf(finalName(target))) return UnconfirmedNameReason(error);
    return {};
}

int RemoveDeadWorkFiles(const QString& folder) {
    const QDir dir(folder);
    int removed = 0;
    // Only names in the very form create() makes, with the process id.
    static const QRegularExpression ours(QStringLiteral("^\\.velm-part-[1-9][0-9]*-[A-Za-z0-9]{10}$"));
    const QDir::Filters filters = QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString& name : dir.entryList({WorkFilePrefix() + QLatin1Char('*')}, filters)) {
        if (!ours.match(name).hasMatch() || !IsLeftoverWorkName(name, WorkFilePrefix())) continue;
        // A run that still writes it holds its lock, wherever that run's process id means something.
        const int lock = TakeLeftover(dir.filePath(name), false);
        if (lock < 0) continue;
        if (::unlink(encoded(dir.filePath(name)).constData()) == 0) ++removed;
        ::close(lock);
    }
    return removed;
}

}  // namespace velm
