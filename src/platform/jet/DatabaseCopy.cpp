#include "DatabaseCopy.h"
#include "FileFormat.h"
#include "JetDatabase.h"
#include "JetError.h"
#include "platform/db/Connection.h"
#include <QRegularExpression>

namespace velm::jet {

namespace {

// A declared type read from a file goes back into SQL text, so only plain type names such as
// "VARCHAR(40)" or "DECIMAL(19, 4)" are kept.
QString safeDeclaredType(const QString& type) {
    static const QRegularExpression plain(
        QStringLiteral(R"(^[A-Za-z][A-Za-z0-9_ ]*(\(\s*\d+\s*(,\s*\d+\s*)?\))?$)"));
    return plain.match(type.trimmed()).hasMatch() ? type.trimmed() : QString();
}

bool hasTextAffinity(const QString& type) {
    const QString t = type.toUpper();
    return t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT"));
}

void copySqliteTable(const db::Connection& src, const QString& table, db::Connection& dst) {
    if (!src.tableExists(table)) throw JetError("no table \"" + table.toStdString() + "\" in " + src.path().toStdString());
    QStringList decls, names, params;
    db::Statement info = src.prepare(QStringLiteral("SELECT name, type FROM pragma_table_info(?1)"));
    info.bind(1, table);
    while (info.step()) {
        const QString name = db::quoteIdentifier(info.text(0));
        QString type = safeDeclaredType(info.text(1));
        if (hasTextAffinity(type)) type += QStringLiteral(" COLLATE NOCASE");
        decls << (name + QLatin1Char(' ') + type).trimmed();
        names << name;
        params << QStringLiteral("?%1").arg(names.size());
    }
    const QString quoted = db::quoteIdentifier(table);
    dst.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted, decls.join(QStringLiteral(", "))));
    db::Statement insert = dst.prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quoted, params.join(QLatin1Char(','))));
    db::Statement select = src.prepare(QStringLiteral("SELECT %1 FROM %2").arg(names.join(QLatin1Char(',')), quoted));
    sqlite3_stmt* in = select.handle();
    sqlite3_stmt* out = insert.handle();
    const int n = int(names.size());
    while (select.step()) {
        for (int i = 0; i < n; ++i) sqlite3_bind_value(out, i + 1, sqlite3_column_value(in, i));
        insert.exec();
    }
}

}  // namespace

void CopyTables(const QString& path, const QStringList& tables, db::Connection& dst) {
    switch (DetectFileFormat(path)) {
    case FileFormat::Missing: throw JetError("no such file: " + path.toStdString());
    case FileFormat::Unknown: throw JetError("neither a Jet nor an SQLite database: " + path.toStdString());
    case FileFormat::Jet: {
        JetDatabase jet(path);
        for (const QString& t : tables)
            if (!jet.hasTable(t)) throw JetError("no table \"" + t.toStdString() + "\" in " + path.toStdString());
        db::Transaction tx(dst);
        for (const QString& t : tables) jet.copyTable(t, dst, t);
        tx.commit();
        break;
    }
    case FileFormat::Sqlite: {
        const db::Connection src(path, db::Connection::Mode::ReadOnly);
        db::Transaction tx(dst);
        for (const QString& t : tables) copySqliteTable(src, t, dst);
        tx.commit();
        break;
    }
    }
}

}  // namespace velm::jet
