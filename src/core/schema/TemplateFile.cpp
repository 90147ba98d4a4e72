#include "TemplateFile.h"
#include "ProjectSchema.h"
#include "TemplateData.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseFileSwap.h"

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
}

}  // namespace velm::schema
