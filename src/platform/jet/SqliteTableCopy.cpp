#include "SqliteTableCopy.h"
#include "JetError.h"
#include "platform/db/Connection.h"
#include <QRegularExpression>

namespace velm::jet {

namespace {

// A declared type read from a file goes back into SQL text, so only plain type names such as
// "VARCHAR(40)" or "DECIMAL(19, 4)" are kept.
QString safeDeclaredType(const QString& type) {
    // Accepts a letter-led name with one or two optional integer arguments; anything else, the
    // empty type included, gives an empty type.
    static const QRegularExpression plain(
        QStringLiteral(R"(^[A-Za-z][A-Za-z0-9_ ]*(\(\s*\d+\s*(,\s*\d+\s*)?\))?$)"));
    return plain.match(type.trimmed()).hasMatch() ? type.trimmed() : QString();
}

// These are the substrings SQLite itself uses to give a declared type text affinity:
// "NVARCHAR(40)" matches, "INTEGER" does not.
bool hasTextAffinity(const QString& type) {
    const QString t = type.toUpper();
    return t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT"));
}

// The columns of `table` as `info` (a pragma_table_info query) lists them: quoted names, and
// declarations for a new table with text compared case-insensitively.
struct ColumnList {
    QStringList names, decls;
};

ColumnList readColumns(db::Statement& info) {
    ColumnList cols;
    while (info.step()) {
        const QString name = db::quoteIdentifier(info.text(0));
        QString type = safeDeclaredType(info.text(1));
        if (hasTextAffinity(type)) type += QStringLiteral(" COLLATE NOCASE");
        // Trimmed so that a column left without a type is declared by its name alone.
        cols.decls << (name + QLatin1Char(' ') + type).trimmed();
        cols.names << name;
    }
    return cols;
}

}  // namespace

void CopySqliteTable(const db::Connection& src, const QString& table, db::Connection& dst) {
    if (!src.tableExists(table)) throw JetError(QStringLiteral("Файл \"%1\" не прочитан: нет таблицы \"%2\".").arg(src.path(), table).toStdString());
    db::Statement info = src.prepare(QStringLiteral("SELECT name, type FROM pragma_table_info(?1)"));
    info.bind(1, table);
    const ColumnList cols = readColumns(info);
    QStringList params;
    for (int i = 1; i <= cols.names.size(); ++i) params << QStringLiteral("?%1").arg(i);
    const QString quoted = db::quoteIdentifier(table);
    dst.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted, cols.decls.join(QStringLiteral(", "))));
    db::Statement insert = dst.prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quoted, params.join(QLatin1Char(','))));
    db::Statement select = src.prepare(QStringLiteral("SELECT %1 FROM %2").arg(cols.names.join(QLatin1Char(',')), quoted));
    sqlite3_stmt* in = select.handle();
    sqlite3_stmt* out = insert.handle();
    const int n = int(cols.names.size());
    while (select.step()) {
        // sqlite3_bind_value binds each value with its own storage class, so NULLs, numbers and
        // blobs cross unchanged.
        for (int i = 0; i < n; ++i) sqlite3_bind_value(out, i + 1, sqlite3_column_value(in, i));
        insert.exec();
    }
}

void CopyAttachedTable(const QString& schema, const QString& table, db::Connection& dst) {
    db::Statement info = dst.prepare(QStringLiteral("SELECT name, type FROM pragma_table_info(?1, ?2)"));
    info.bind(1, table);
    info.bind(2, schema);
    const ColumnList cols = readColumns(info);
    if (cols.names.isEmpty()) throw JetError(QStringLiteral("В прочитанной копии нет таблицы \"%1\".").arg(table).toStdString());
    const QString quoted = db::quoteIdentifier(table);
    const QString names = cols.names.join(QLatin1Char(','));
    dst.exec(QStringLiteral("CREATE TABLE main.%1 (%2)").arg(quoted, cols.decls.join(QStringLiteral(", "))));
    // Both schemas are named, so a same-named table in the other schema is never read or written.
    dst.exec(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM %3.%1").arg(quoted, names, db::quoteIdentifier(schema)));
}

}  // namespace velm::jet
