#include "TemplateFile.h"
#include "ProjectSchema.h"
#include "TemplateData.h"
#include "platform/db/Connection.h"
#include <QFile>

namespace velm::schema {

namespace {

void RemoveDatabaseFiles(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(path + QLatin1String(suffix));
}

}  // namespace

void WriteTemplate(const QString& path) {
    const QString temporary = path + QStringLiteral(".building");
    RemoveDatabaseFiles(temporary);
    try {
        db::Connection connection(temporary, db::Connection::Mode::ReadWriteCreate);
        CreateProjectSchema(connection);
        FillTemplateData(connection);
        // The template is copied as one file: leave it in rollback-journal mode, compact.
        connection.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        connection.exec(QStringLiteral("VACUUM"));
    } catch (...) {
        RemoveDatabaseFiles(temporary);
        throw;
    }
    RemoveDatabaseFiles(path);
    if (!QFile::rename(temporary, path)) {
        RemoveDatabaseFiles(temporary);
        throw db::DbError("cannot write the template database: " + path.toStdString());
    }
}

}  // namespace velm::schema
