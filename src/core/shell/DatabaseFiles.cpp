#include "DatabaseFiles.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseFileSwap.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velm {

namespace {
QString scratchFor(const QString& target) { return target + QStringLiteral(".part"); }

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
    db::RemoveSidecars(path);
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
    db::FileStepDone("copy written");
    QFile(scratch).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return db::ReplaceWithScratch(scratch, to, error);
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
    db::FileStepDone("copy written");
    return db::ReplaceWithScratch(scratch, to, error);
}

bool CompactDatabase(db::Connection& c, QString* error) {
    if (!c.isOpen()) {
        if (error) *error = QStringLiteral("база данных не открыта");
        return false;
    }
    const QString path = c.path();
    const QString scratch = CompactScratchName(path);
    const QString backup = CompactBackupName(path);
    if (!vacuumInto(c, scratch, error)) return false;
    db::FileStepDone("compacted copy written");

    c.close();
    db::FileStepDone("database closed");
    // A journal that outlived the close (another connection still open) belongs to the old file
    // and would be replayed into the compacted one.
    if (db::HasLiveJournal(path)) {
        QFile::remove(scratch);
        if (error) *error = QStringLiteral("база данных используется: ") + path;
        return false;
    }
    if (!db::KeepBackup(path, backup, error)) {
        QFile::remove(scratch);
        return false;
    }
    return db::ReplaceWithScratch(scratch, path, error);
}

}  // namespace velm
