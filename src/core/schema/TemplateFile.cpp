#include "TemplateFile.h"
#include "ProjectSchema.h"
#include "TemplateData.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseFileSwap.h"
#include "platform/db/DbError.h"
#include "platform/db/LockWait.h"
#include <QFile>
#include <sqlite3.h>
#include <string>

namespace velm::schema {

void WriteTemplate(const QString& path) {
    // Built in memory, then written into the file through the engine's backup on the file's own
    // connection: the file is never half made, and whatever may have it open sees the old
    // database or the new one.
    db::Connection built(QString(), db::Connection::Mode::Memory);
    CreateProjectSchema(built);
    FillTemplateData(built);
    built.exec(QStringLiteral("VACUUM"));
    QString error;
    if (!db::CopyDatabaseInto(built.handle(), path, &error))
        throw db::DbError("cannot write the template database " + path.toStdString() + ": " + error.toStdString());
    // The template is read by users who may not write the program's folder: it is kept in
    // rollback-journal mode, which needs nothing beside the file to be read. A file there in
    // write-ahead mode (opened as a project once) keeps that mode through the copy: it leaves it
    // here, its log written back into it.
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(db::NameInResolvedFolder(path)).constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        db::WaitForLocks(db);
        rc = db::ExecWaitingForLocks(db, "PRAGMA journal_mode=DELETE");
    }
    const std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    const int closed = sqlite3_close(db);
    if (rc != SQLITE_OK || closed != SQLITE_OK)
        throw db::DbError("cannot write the template database " + path.toStdString() + ": " + why);
}

}  // namespace velm::schema
