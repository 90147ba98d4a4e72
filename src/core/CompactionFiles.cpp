#include "CompactionFiles.h"
#include "platform/db/DatabaseFileSwap.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velm {

QString CompactBackupName(const QString& path) {
    const QFileInfo fi(path);
    const QString base = fi.suffix().isEmpty() ? fi.fileName() : fi.completeBaseName();
    return QDir(fi.path()).filePath(base + QStringLiteral(".~mdb"));
}

QString CompactScratchName(const QString& path) { return path + QStringLiteral(".compact"); }

CompactionRecovery RecoverInterruptedCompaction(const QString& path) {
    const QString scratch = CompactScratchName(path);
    // The journal the engine kept while writing the compacted copy outlives a write that failed
    // (a full disk); it belongs to no database.
    db::RemoveSidecars(scratch);
    if (!QFileInfo(scratch).isFile()) return CompactionRecovery::Nothing;
    if (QFileInfo::exists(path)) {
        QFile::remove(scratch);
        return CompactionRecovery::ScratchRemoved;
    }
    const QString backup = CompactBackupName(path);
    if (!QFileInfo(backup).isFile() || !QFile::rename(backup, path)) return CompactionRecovery::Nothing;
    db::SyncFolderOf(path);
    QFile::remove(scratch);
    return CompactionRecovery::ProjectRestored;
}

}  // namespace velm
