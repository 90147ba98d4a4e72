#include "FileFormat.h"
#include "platform/FilesHeldOpen.h"
#include <QFile>

namespace velm::jet {

FileFormat DetectFileFormat(const QString& path) {
    if (HeldOpenByThisProcess(path)) return FileFormat::InUse;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return FileFormat::Missing;
    const QByteArray head = f.read(32);
    // A Jet file names its engine at offset 4; an SQLite file starts with its magic string.
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0"))) return FileFormat::Sqlite;
    const QByteArray engine = head.mid(4, 15);
    if (engine == "Standard Jet DB" || engine == "Standard ACE DB") return FileFormat::Jet;
    return FileFormat::Unknown;
}

}  // namespace velm::jet
