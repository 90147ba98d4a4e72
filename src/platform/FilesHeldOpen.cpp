#include "FilesHeldOpen.h"
#include <QDir>
#include <cstring>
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

std::vector<struct stat> FilesOpenUnder(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    std::vector<struct stat> files;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const QByteArray link = QFile::encodeName(fds.filePath(fd));
        // The name the descriptor was opened by; a file removed since has " (deleted)" after it.
        char opened[4096];
        const ssize_t length = ::readlink(link.constData(), opened, sizeof opened);
        if (length != name.size() || std::memcmp(opened, name.constData(), size_t(length)) != 0) continue;
        struct stat held {};
        if (::stat(link.constData(), &held) == 0) files.push_back(held);
    }
    return files;
}

}  // namespace velm
