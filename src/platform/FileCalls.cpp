/*
 * Gives finished files their names and syncs folders through the system's calls, each answering
 * with errno or 0. A test hook, kept in one function-local static, is asked before each call and,
 * when it returns nonzero, answers in the call's place, so the call is not made.
 */
#include "FileCalls.h"
#include "FileErrorText.h"
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace velm {

namespace {

FileCallFault& fault() {
    static FileCallFault hook;
    return hook;
}

// With no hook set, every call goes ahead: 0 means no fault.
int faultOf(const char* call, const QString& path) { return fault() ? fault()(call, path) : 0; }

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

}  // namespace

FileCallFault SetFileCallFault(FileCallFault hook) {
    // Returns the hook it replaces, so a test can put it back when done.
    FileCallFault previous = std::move(fault());
    fault() = std::move(hook);
    return previous;
}

int SyncFolderOf(const QString& path) { return SyncFolder(QFileInfo(path).absolutePath()); }

int SyncFolder(const QString& folder) {
    if (const int error = faultOf("folder sync", folder)) return error;
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    // errno is taken before close, which could overwrite it.
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

int RenameToFreeName(int fromFolder, const QString& fromName, const QString& to) {
    if (const int error = faultOf("rename to a free name", to)) return error;
    // The new name `to` is read against the current folder (AT_FDCWD), not against `fromFolder`,
    // unless it is absolute.
    const int rc = ::renameat2(fromFolder, encoded(fromName).constData(), AT_FDCWD, encoded(to).constData(),
                               RENAME_NOREPLACE);
    return rc == 0 ? 0 : errno;
}

int AddSecondName(int folder, const QString& existingName, const QString& name) {
    if (const int error = faultOf("second name", name)) return error;
    return ::linkat(folder, encoded(existingName).constData(), AT_FDCWD, encoded(name).constData(), 0) == 0 ? 0 : errno;
}

int LeftoverNameFault(const QString& path) { return faultOf("leftover name", path); }

QString UnconfirmedNameReason(int error) {
    return SystemErrorReason(error) +
           QStringLiteral(" при сохранении имени: новое содержимое уже под этим именем, но диск не подтвердил его "
                          "сохранение, и при отключении питания оно может пропасть");
}

}  // namespace velm
