/*
 * Packs a file's stat identity (device, inode, size, and modification and status-change times to
 * the nanosecond) into one colon-separated text.
 */
#include "FileStamp.h"
#include <QFile>
#include <sys/stat.h>

namespace velm {

QString FileStamp(const QString& path) {
    struct stat st {};
    // A file that cannot be examined gives an empty text, never a partial stamp.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return QStringLiteral("%1:%2:%3:%4.%5:%6.%7")
        .arg(qulonglong(st.st_dev))
        .arg(qulonglong(st.st_ino))
        .arg(qlonglong(st.st_size))
        .arg(qlonglong(st.st_mtim.tv_sec))
        .arg(qlonglong(st.st_mtim.tv_nsec))
        .arg(qlonglong(st.st_ctim.tv_sec))
        .arg(qlonglong(st.st_ctim.tv_nsec));
}

}  // namespace velm
