#include "FilesHeldOpen.h"
#include "FileRights.h"
#include <QDir>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm {

bool HeldOpenByThisProcess(const QString& path) {
    struct stat target {};
    if (::stat(QFile::encodeName(path).constData(), &target) != 0) return false;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        struct stat held {};
        // stat follows the descriptor's link to the file itself without opening it.
        if (::stat(QFile::encodeName(fds.filePath(fd)).constData(), &held) == 0 && held.st_dev == target.st_dev &&
            held.st_ino == target.st_ino)
            return true;
    }
    return false;
}

std::vector<std::pair<size_t, struct stat>> FilesOpenUnderAny(const std::vector<QByteArray>& names) {
    std::vector<std::pair<size_t, struct stat>> files;
    // Read with the system's own calls, once for all the names: the engine asks this at every
    // open of a connection.
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return files;
    const int dir = ::dirfd(fds);
    while (const dirent* fd = ::readdir(fds)) {
        if (fd->d_name[0] == '.' || fd->d_type != DT_LNK) continue;
        // The name the descriptor was opened by; a file removed since has " (deleted)" after it.
        char opened[4096];
        const ssize_t length = ::readlinkat(dir, fd->d_name, opened, sizeof opened);
        if (length <= 0) continue;
        for (size_t i = 0; i < names.size(); ++i) {
            if (length != names[i].size() || std::memcmp(opened, names[i].constData(), size_t(length)) != 0) continue;
            struct stat held {};
            // Follows the descriptor's link to the file itself without opening it.
            if (::fstatat(dir, fd->d_name, &held, 0) == 0) files.emplace_back(i, held);
            break;
        }
    }
    ::closedir(fds);
    return files;
}

std::vector<struct stat> FilesOpenUnder(const QString& path) {
    std::vector<struct stat> files;
    for (const auto& [name, held] : FilesOpenUnderAny({QFile::encodeName(path)})) files.push_back(held);
    return files;
}

int NarrowFilesOpenUnder(const QString& path, mode_t allowed, gid_t group) {
    const QByteArray wanted = QFile::encodeName(path);
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return 0;
    const int dir = ::dirfd(fds);
    int narrowed = 0;
    while (const dirent* fd = ::readdir(fds)) {
        if (fd->d_name[0] == '.' || fd->d_type != DT_LNK) continue;
        char opened[4096];
        const ssize_t length = ::readlinkat(dir, fd->d_name, opened, sizeof opened);
        if (length != wanted.size() || std::memcmp(opened, wanted.constData(), size_t(length)) != 0) continue;
        struct stat held {};
        // The descriptor's link leads to the file itself: changed there, without opening it.
        if (::fstatat(dir, fd->d_name, &held, 0) != 0 || !S_ISREG(held.st_mode)) continue;
        const mode_t mode = held.st_mode & 0777;
        const mode_t kept = KeepGroup(dir, fd->d_name, held.st_gid, group, mode & allowed);
        if (kept != mode && ::fchmodat(dir, fd->d_name, kept, 0) == 0) ++narrowed;
    }
    ::closedir(fds);
    return narrowed;
}

}  // namespace velm
