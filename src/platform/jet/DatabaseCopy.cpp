/*
 * Picks how to copy the listed tables into dst from the file's detected format, and refuses
 * missing, unknown and in-use files with a JetError.
 */
#include "DatabaseCopy.h"
#include "FileFormat.h"
#include "IsolatedJetCopy.h"
#include "JetError.h"
#include "SqliteTableCopy.h"
#include "platform/db/Connection.h"

namespace velm::jet {

void CopyTables(const QString& path, const QStringList& tables, db::Connection& dst) {
    switch (DetectFileFormat(path)) {
    case FileFormat::Missing: throw JetError("Файл \"" + path.toStdString() + "\" не найден.");
    case FileFormat::Unknown: throw JetError("Файл \"" + path.toStdString() + "\" не является базой данных (ни .mdb, ни SQLite).");
    case FileFormat::InUse:
        throw JetError("Файл \"" + path.toStdString() + "\" открыт программой (база кадастровой оценки или её служебный файл) и не может быть загружен.");
    case FileFormat::Jet: CopyJetTablesIsolated(path, tables, dst); break;
    case FileFormat::Sqlite: {
        const db::Connection src(path, db::Connection::Mode::ReadOnly);
        // Every table is copied inside one transaction on dst, which commits only after the last
        // copy returns; the source is opened read-only.
        db::Transaction tx(dst);
        for (const QString& t : tables) CopySqliteTable(src, t, dst);
        tx.commit();
        break;
    }
    }
}

}  // namespace velm::jet
