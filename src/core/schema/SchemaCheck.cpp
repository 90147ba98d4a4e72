/*
 * Checks an open database against ProjectTables() and words the first gap found for the user.
 * Table and column names are converted to UTF-8 once and cached with a pointer to their
 * definition. FindMissingSchemaPart() walks the tables in creation order, asking the engine's
 * column-metadata call about each table and then each of its columns, and stops at the first table
 * that is missing or incomplete. MissingSchemaPartText() turns that result into a Russian message.
 */
#include "SchemaCheck.h"
#include "ProjectTables.h"
#include "platform/db/Connection.h"
#include "platform/db/DbSystemError.h"
#include <QByteArray>
#include <sqlite3.h>

namespace velm::schema {

namespace {
// The names as the engine takes them, made once.
struct TableNames {
    QByteArray table;
    std::vector<QByteArray> columns;
    // Points into the static vector of ProjectTables(), which is never changed after it is built.
    const TableDef* def;
};

const std::vector<TableNames>& ProjectTableNames() {
    static const std::vector<TableNames> names = [] {
        std::vector<TableNames> all;
        for (const TableDef& t : ProjectTables()) {
            TableNames n{t.name.toUtf8(), {}, &t};
            for (const ColumnDef& c : t.columns) n.columns.push_back(c.name.toUtf8());
            all.push_back(std::move(n));
        }
        return all;
    }();
    return names;
}

// Whether the table (column null) or its column is in the parsed schema. "Not there" is the
// engine's plain error; any other failure (a schema it cannot read) is raised.
bool present(sqlite3* db, const QByteArray& table, const char* column) {
    // With a null column the call asks about the table only; SQLITE_ERROR is its answer for an
    // unknown name.
    const int rc = sqlite3_table_column_metadata(db, "main", table.constData(), column, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr);
    if (rc == SQLITE_OK) return true;
    if (rc == SQLITE_ERROR) return false;
    db::ThrowEngineFailure(sqlite3_errmsg(db), sqlite3_extended_errcode(db), sqlite3_system_errno(db));
}
}  // namespace

MissingSchemaPart FindMissingSchemaPart(const db::Connection& connection) {
    sqlite3* db = connection.handle();
    if (!db) throw db::DbError("the database is not open");
    for (const TableNames& t : ProjectTableNames()) {
        if (!present(db, t.table, nullptr)) {
            // A missing table marked mayBeAbsent, such as Logs, is passed over instead of
            // reported.
            if (t.def->mayBeAbsent) continue;
            return {t.def->name, {}};
        }
        MissingSchemaPart missing{t.def->name, {}};
        for (size_t i = 0; i < t.columns.size(); ++i)
            if (!present(db, t.table, t.columns[i].constData())) missing.columns << t.def->columns[i].name;
        if (!missing.columns.isEmpty()) return missing;
    }
    return {};
}

QString MissingSchemaPartText(const MissingSchemaPart& missing) {
    if (missing.isEmpty()) return {};
    if (missing.tableMissing()) return QStringLiteral("нет таблицы %1").arg(missing.table);
    QStringList quoted;
    for (const QString& c : missing.columns) quoted << QLatin1Char('"') + c + QLatin1Char('"');
    // One missing column takes the singular noun and several take the plural; each name is put in
    // double quotes.
    return QStringLiteral("в таблице %1 нет %2 %3")
        .arg(missing.table, missing.columns.size() == 1 ? QStringLiteral("поля") : QStringLiteral("полей"),
             quoted.join(QStringLiteral(", ")));
}

}  // namespace velm::schema
