#include "DatabaseFiles.h"
#include "platform/db/Connection.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velm {

namespace {
QString scratchFor(const QString& target) { return target + QStringLiteral(".part"); }

void removeSidecars(const QString& path) {
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    QFile::remove(path + QStringLiteral("-journal"));
}

// Replaces `target` with `scratch`; the scratch file is removed when that fails.
bool replaceWith(const QString& scratch, const QString& target, QString* error) {
    if (QFileInfo::exists(target) && !QFile::remove(target)) {
        QFile::remove(scratch);
        if (error) *error = QStringLiteral("не удалось заменить файл");
        return false;
    }
    removeSidecars(target);
    if (!QFile::rename(scratch, target)) {
        QFile::remove(scratch);
        if (error) *error = QStringLiteral("не удалось переименовать файл");
        return false;
    }
    return true;
}

// VACUUM INTO writes a compact, consistent snapshot of everything committed.
bool vacuumInto(const db::Connection& c, const QString& file, QString* error) {
    if (QFileInfo::exists(file) && !QFile::remove(file)) {
        if (error) *error = QStringLiteral("не удалось удалить временный файл ") + file;
        return false;
    }
    try {
        c.exec(QStringLiteral("VACUUM INTO ?1"), {file});
    } catch (const std::exception& e) {
        QFile::remove(file);
        if (error) *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}
}  // namespace

void RemoveDatabaseFile(const QString& path) {
    QFile::remove(path);
    removeSidecars(path);
}

bool SameFile(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

bool CopyDatabaseFile(const QString& from, const QString& to, QString* error) {
    if (!QFileInfo(from).isFile()) {
        if (error) *error = QStringLiteral("нет файла ") + from;
        return false;
    }
    if (SameFile(from, to)) {
        if (error) *error = QStringLiteral("файл копируется сам в себя");
        return false;
    }
    const QString scratch = scratchFor(to);
    QFile::remove(scratch);
    if (!QFile::copy(from, scratch)) {
        QFile::remove(scratch);
        if (error) *error = QStringLiteral("не удалось записать файл");
        return false;
    }
    QFile(scratch).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return replaceWith(scratch, to, error);
}

bool SaveDatabaseCopy(const db::Connection& c, const QString& to, QString* error) {
    if (!c.isOpen()) {
        if (error) *error = QStringLiteral("база данных не открыта");
        return false;
    }
    if (SameFile(c.path(), to)) {
        if (error) *error = QStringLiteral("файл копируется сам в себя");
        return false;
    }
    const QString scratch = scratchFor(to);
    if (!vacuumInto(c, scratch, error)) return false;
    return replaceWith(scratch, to, error);
}

QString CompactBackupName(const QString& path) {
    const QFileInfo fi(path);
    const QString base = fi.suffix().isEmpty() ? fi.fileName() : fi.completeBaseName();
    return QDir(fi.path()).filePath(base + QStringLiteral(".~mdb"));
}

QString CompactScratchName(const QString& path) { return path + QStringLiteral(".compact"); }

bool CompactDatabase(db::Connection& c, QString* error) {
    if (!c.isOpen()) {
        if (error) *error = QStringLiteral("база данных не открыта");
        return false;
    }
    const QString path = c.path();
    const QString scratch = CompactScratchName(path);
    const QString backup = CompactBackupName(path);
    if (!vacuumInto(c, scratch, error)) return false;

    c.close();
    if (QFileInfo::exists(backup) && !QFile::remove(backup)) {
        QFile::remove(scratch);
        if (error) *error = QStringLiteral("не удалось удалить файл ") + backup;
        return false;
    }
    if (!QFile::rename(path, backup)) {
        QFile::remove(scratch);
        if (error) *error = QStringLiteral("не удалось переименовать файл ") + path;
        return false;
    }
    if (!QFile::rename(scratch, path)) {
        // Put the original back under its own name.
        QFile::rename(backup, path);
        QFile::remove(scratch);
        if (error) *error = QStringLiteral("не удалось переименовать файл ") + scratch;
        return false;
    }
    return true;
}

}  // namespace velm
