#include "DatabaseFiles.h"
#include "platform/FilesHeldOpen.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseFileSwap.h"
#include "platform/db/DatabaseTarget.h"
#include "platform/db/DbError.h"
#include "platform/db/LockWait.h"
#include "platform/db/DbErrorText.h"
#include "platform/db/OthersChanges.h"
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
    return db::WriteDatabaseFileAt(from, to, {}, error);
}

namespace {
// Sets the project variables on a connection of the new project's own, in one transaction. A
// failure says the engine's reason in the user's words (a full disk, a read error of the disk).
bool writeProjectVars(sqlite3* db, const QList<std::pair<QString, QString>>& vars, QString* error) {
    auto run = [db](const char* sql, const QString& name, const QString& value) {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        const QByteArray n = name.toUtf8(), v = value.toUtf8();
        if (rc == SQLITE_OK) {
            sqlite3_bind_text(st, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, v.constData(), int(v.size()), SQLITE_TRANSIENT);
            rc = sqlite3_step(st);
        }
        const int finalized = sqlite3_finalize(st);
        return rc == SQLITE_DONE ? finalized : rc;
    };
    int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const auto& [name, value] : vars) {
        if (rc != SQLITE_OK) break;
        rc = run("UPDATE ProjectData2 SET VarValue = ?2 WHERE rowid = "
                 "(SELECT rowid FROM ProjectData2 WHERE VarName = ?1 COLLATE BINARY LIMIT 1)",
                 name, value);
        if (rc == SQLITE_OK && sqlite3_changes(db) == 0)
            rc = run("INSERT INTO ProjectData2 (VarName, VarValue) VALUES (?1, ?2)", name, value);
    }
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        if (error) *error = QStringLiteral("настройки проекта не записаны: ") + db::EngineCopyFailure(db, rc);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return rc == SQLITE_OK;
}
}  // namespace

bool CreateProjectFile(const QString& from, const QString& to, const QList<std::pair<QString, QString>>& vars,
                       QString* error) {
    if (!QFileInfo(from).isFile()) return fail(error, QStringLiteral("нет файла ") + from);
    if (SameFile(from, to)) return fail(error, QStringLiteral("файл копируется сам в себя"));
    return db::WriteDatabaseFileAt(
        from, to, [&vars](sqlite3* work, QString* why) { return writeProjectVars(work, vars, why); }, error,
        db::MadeAs::NewFileOfUser);
}

bool SaveDatabaseCopy(const db::Connection& c, const QString& to, QString* error) {
    if (!c.isOpen()) return fail(error, QStringLiteral("база данных не открыта"));
    if (SameFile(c.path(), to)) return fail(error, QStringLiteral("файл копируется сам в себя"));
    return db::WriteDatabaseAt(c.handle(), to, {}, error);
}

bool CompactDatabase(db::Connection& c, QString* error) {
    if (!c.isOpen()) return fail(error, QStringLiteral("база данных не открыта"));
    const QString path = c.path();
    // What an older version's compaction left beside the project goes first.
    RecoverInterruptedCompaction(path);
    // The old content is kept first, whole, as a copy of its own: the backup is never another
    // name of the project.
    const QString backup = CompactBackupName(path);
    if (QFileInfo(path).canonicalFilePath() == QFileInfo(backup).absoluteFilePath())
        return fail(error, QStringLiteral("файл копируется сам в себя"));
    // The backup is the program's own file: a link at its name is removed (never followed), and
    // only an earlier backup is written over, on its own connection, which opened it without
    // following a link and found it is one; a free name gets the backup only whole.
    bool free = false;
    if (const QString problem = ReadyBackupName(path, &free); !problem.isEmpty()) return fail(error, problem);
    QString reason;
    // An earlier backup takes the project's content: it is made no more readable or writable than
    // the project first, through the connection's own descriptors (its log among them), before
    // anything is written into it.
    const mode_t allowed = db::CopyPermissions(c.handle());
    const gid_t group = db::CopyGroup(c.handle());
    const db::CopyTarget earlierBackup{true, [&backup, &path, allowed, group](sqlite3* opened) {
                                           const QString problem = EarlierBackupProblem(opened, backup, path);
                                           if (!problem.isEmpty()) return problem;
                                           const QString file = QFile::decodeName(sqlite3_db_filename(opened, "main"));
                                           for (const QString& name : {file, file + QStringLiteral("-wal")})
                                               NarrowFilesOpenUnder(name, allowed, group);
                                           return QString();
                                       }};
    // A free name gets it under the project's folder itself: the work file beside it is opened
    // without following a link anywhere on its way.
    if (!(free ? db::WriteDatabaseAtFreeName(c.handle(), db::NameInResolvedFolder(backup), &reason)
               : db::CopyDatabaseInto(c.handle(), backup, &reason, earlierBackup)))
        return fail(error, BackupWriteFailure(backup, reason));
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
    db::OwnCheckpoint(c.handle(), SQLITE_CHECKPOINT_TRUNCATE);
    db::WaitForLocks(c.handle());
    db::FileStepDone("log written back");
    return true;
}

}  // namespace velm
