#include "DatabaseFiles.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseFileSwap.h"
#include "platform/db/DbError.h"
#include "platform/db/DbErrorText.h"
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace velm {

namespace {
bool fail(QString* error, const QString& reason) {
    if (error) *error = reason;
    return false;
}
}  // namespace

bool RemoveUnusedDatabaseFile(const QString& path) {
    if (db::HeldByAnotherConnection(path)) return false;
    return QFile::remove(path);
}

bool SameFile(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

bool CopyDatabaseFile(const QString& from, const QString& to, QString* error) {
    if (!QFileInfo(from).isFile()) return fail(error, QStringLiteral("нет файла ") + from);
    if (SameFile(from, to)) return fail(error, QStringLiteral("файл копируется сам в себя"));
    return db::CopyDatabaseFileInto(from, to, error);
}

bool SaveDatabaseCopy(const db::Connection& c, const QString& to, QString* error) {
    if (!c.isOpen()) return fail(error, QStringLiteral("база данных не открыта"));
    if (SameFile(c.path(), to)) return fail(error, QStringLiteral("файл копируется сам в себя"));
    return db::CopyDatabaseInto(c.handle(), to, error);
}

bool CompactDatabase(db::Connection& c, QString* error) {
    if (!c.isOpen()) return fail(error, QStringLiteral("база данных не открыта"));
    const QString path = c.path();
    // What an older version's compaction left beside the project goes first.
    RecoverInterruptedCompaction(path);
    // The old content is kept first, whole, as a copy of its own: the backup is never another
    // name of the project.
    const QString backup = CompactBackupName(path);
    if (SameFile(path, backup)) return fail(error, QStringLiteral("файл копируется сам в себя"));
    if (!db::CopyDatabaseInto(c.handle(), backup, error)) return false;
    db::FileStepDone("backup written");
    // The project is rebuilt on its own connection, in one write transaction of the engine: a
    // program that opens it meanwhile reads the old content, or waits to write until the new is
    // committed, and a kill leaves the old.
    try {
        c.exec(QStringLiteral("VACUUM"));
    } catch (const std::exception& e) {
        const auto* dbError = dynamic_cast<const db::DbError*>(&e);
        return fail(error, dbError && db::IsHeldFailure(dbError->code()) ? db::HeldDatabaseReason() : db::CopyFailureReason(e));
    }
    db::FileStepDone("project compacted");
    // The compacted pages go from the log into the file now, so that the file has its new size.
    // Without waiting: a program reading an older state meanwhile only defers that to a later
    // checkpoint of the engine's own.
    sqlite3_busy_timeout(c.handle(), 0);
    sqlite3_wal_checkpoint_v2(c.handle(), "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(c.handle(), db::kBusyWaitMs);
    db::FileStepDone("log written back");
    return true;
}

}  // namespace velm
