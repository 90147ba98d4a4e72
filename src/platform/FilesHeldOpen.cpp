#include "FilesHeldOpen.h"
#include <QDir>
#include <sys/stat.h>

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

}  // namespace velm
