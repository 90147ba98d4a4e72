/*
 * Turns the TableDef description into SQLite statements, and reads an existing table back into
 * column definitions. CreateTableStatements() yields the CREATE TABLE statement first, then one
 * CREATE INDEX per index, two rounding triggers when the table has Currency columns, and two
 * checking triggers per reference; CreateProjectSchema() runs them in that order.
 * ColumnDeclaredType() and ParseDeclaredType() map kinds to declared types and back.
 * ReadTableColumns() combines that parse with the engine's table_info to describe a table as it
 * stands.
 */
#include "SchemaSql.h"
#include "platform/db/Connection.h"
#include "platform/db/OwnRefusalText.h"
#include <QRegularExpression>

namespace velm::schema {

using db::quoteIdentifier;

namespace {

// Four fractional digits, used both in the DECIMAL(19,4) declared type and in the round() calls of
// the currency triggers.
constexpr int kCurrencyScale = 4;

QString QuotedList(const QStringList& names) {
    QStringList quoted;
    for (const QString& n : names) quoted << quoteIdentifier(n);
    return quoted.join(QStringLiteral(", "));
}

// AutoNumber and YesNo return early, so neither gets NOT NULL from required nor a collation. Every
// other column gets NOT NULL when required, and text kinds compare without regard to case through
// NOCASE.
QString ColumnSql(const ColumnDef& c) {
    const QString name = quoteIdentifier(c.name);
    QString sql = name + QLatin1Char(' ') + ColumnDeclaredType(c);
    switch (c.type) {
    case ColumnType::AutoNumber:
        return sql + QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
    case ColumnType::YesNo:
        // Never empty: an empty value becomes No, as Jet stored it. The
        // check keeps true as 1, so that conditions written "= TRUE" hold.
        return sql + QStringLiteral(" NOT NULL ON CONFLICT REPLACE DEFAULT 0 CHECK (%1 IN (0, 1))").arg(name);
    default:
        break;
    }
    if (c.required) sql += QStringLiteral(" NOT NULL");
    if (c.isText()) sql += QStringLiteral(" COLLATE NOCASE");
    return sql;
}

QString CreateTableSql(const TableDef& t) {
    QStringList parts;
    for (const ColumnDef& c : t.columns) parts << ColumnSql(c);
    // A single AutoNumber key is already declared on its column as INTEGER PRIMARY KEY
    // AUTOINCREMENT. Repeating it as a table clause would give the table two primary keys, which
    // SQLite rejects. Any other key, such as ZorPochvy's, becomes PRIMARY KEY ("ZorID",
    // "RegPochvaID", "AgroZoneNo").
    const bool keyIsCounter = t.primaryKey.size() == 1 && t.column(t.primaryKey.first()) &&
                              t.column(t.primaryKey.first())->type == ColumnType::AutoNumber;
    if (!t.primaryKey.isEmpty() && !keyIsCounter)
        parts << QStringLiteral("PRIMARY KEY (%1)").arg(QuotedList(t.primaryKey));
    // Cascades become foreign keys with ON DELETE CASCADE; plain references are checked by the
    // triggers of ReferenceTriggers() instead.
    for (const ReferenceDef& fk : t.cascades)
        parts << QStringLiteral("FOREIGN KEY (%1) REFERENCES %2 (%3) ON DELETE CASCADE")
                     .arg(quoteIdentifier(fk.column), quoteIdentifier(fk.parentTable), quoteIdentifier(fk.parentColumn));
    return QStringLiteral("CREATE TABLE %1 (\n  %2\n)").arg(quoteIdentifier(t.name), parts.join(QStringLiteral(",\n  ")));
}

QString CreateIndexSql(const TableDef& t, const IndexDef& index) {
    // The name joins table, columns and suffix: Parcels gets Parcels_CalcNo, and
    // Parcels_CalcNo_Valued for its partial index on the same column, so the suffix keeps the two
    // apart. The WHERE text is appended as written.
    QString name = t.name + QLatin1Char('_') + index.columns.join(QLatin1Char('_'));
    if (!index.suffix.isEmpty()) name += QLatin1Char('_') + index.suffix;
    QString sql = QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                      .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(), quoteIdentifier(name),
                           quoteIdentifier(t.name), QuotedList(index.columns));
    if (!index.where.isEmpty()) sql += QStringLiteral(" WHERE ") + index.where;
    return sql;
}

// Currency columns hold fixed-point values with four fractional digits. Values written by
// SQL text (which prints six decimals) are rounded here, half to even, as Jet
// stored them; integers, empty values and text are left alone.
QStringList CurrencyTriggers(const TableDef& t) {
    QStringList columns;
    for (const ColumnDef& c : t.columns)
        if (c.type == ColumnType::Currency) columns << c.name;
    if (columns.isEmpty()) return {};

    // The WHEN clause fires only if some Currency column got a real value that differs from its
    // rounding, for example 12.345678 against 12.3457. Integers, NULL and text never have typeof
    // 'real'.
    QStringList unrounded, assignments;
    for (const QString& c : columns) {
        const QString q = quoteIdentifier(c);
        unrounded << QStringLiteral("(typeof(NEW.%1) = 'real' AND NEW.%1 <> round(NEW.%1, %2))").arg(q).arg(kCurrencyScale);
        assignments << QStringLiteral("%1 = CASE WHEN typeof(%1) = 'real' THEN round(%1, %2) ELSE %1 END")
                           .arg(q)
                           .arg(kCurrencyScale);
    }
    const QString table = quoteIdentifier(t.name);
    // The UPDATE rounds every real Currency column of the new row, found by rowid. After it the
    // WHEN condition is false, so any further firing of the update trigger changes nothing.
    const QString body = QStringLiteral(" WHEN %1\nBEGIN\n  UPDATE %2 SET %3 WHERE rowid = NEW.rowid;\nEND")
                             .arg(unrounded.join(QStringLiteral("\n    OR ")), table,
                                  assignments.join(QStringLiteral(",\n    ")));
    // The update trigger listens only to the Currency columns, so writes to other columns skip it.
    return {
        QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2").arg(quoteIdentifier(t.name + "_currency_insert"), table) +
            body,
        QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3")
                .arg(quoteIdentifier(t.name + "_currency_update"), QuotedList(columns), table) +
            body,
    };
}

// A written value must name an existing parent row. The message names the parent table
// only, as Jet did, so that a caller can tell which column is wrong.
QStringList ReferenceTriggers(const TableDef& t) {
    QStringList out;
    const QString table = quoteIdentifier(t.name);
    for (const ReferenceDef& r : t.references) {
        const QString column = quoteIdentifier(r.column);
        // An empty value passes. Otherwise the parent table must hold a row whose parent column
        // equals the new value, or RAISE(ABORT) ends the statement with
        // MissingParentMessage(parentTable).
        const QString body =
            QStringLiteral(" WHEN NEW.%1 IS NOT NULL AND NOT EXISTS (SELECT 1 FROM %2 WHERE %3 = NEW.%1)\n"
                           "BEGIN\n  SELECT RAISE(ABORT, '%4');\nEND")
                .arg(column, quoteIdentifier(r.parentTable), quoteIdentifier(r.parentColumn),
                     MissingParentMessage(r.parentTable));
        // Names follow table_column_reference_insert and _update, for example
        // RegPochvy_PochvaID_reference_insert; being BEFORE triggers, they stop the write before
        // the row changes.
        const QString stem = t.name + QLatin1Char('_') + r.column + QStringLiteral("_reference_");
        out << QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2").arg(quoteIdentifier(stem + "insert"), table) + body;
        out << QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE OF %2 ON %3")
                       .arg(quoteIdentifier(stem + "update"), column, table) +
                   body;
    }
    return out;
}

}  // namespace

// The trigger text and this function both come from db::MissingParentRefusal, so a caller can
// compare an engine message against it.
QString MissingParentMessage(const QString& parentTable) { return db::MissingParentRefusal(parentTable); }

// Example: Text of size 100 gives VARCHAR(100) and Currency gives DECIMAL(19,4). AutoNumber and
// Long both give INTEGER, which ReadTableColumns() tells apart by AUTOINCREMENT. A value outside
// the listed kinds yields an empty string.
QString ColumnDeclaredType(const ColumnDef& c) {
    switch (c.type) {
    case ColumnType::AutoNumber:
    case ColumnType::Long: return QStringLiteral("INTEGER");
    case ColumnType::Short: return QStringLiteral("SMALLINT");
    case ColumnType::Byte: return QStringLiteral("TINYINT");
    case ColumnType::Double: return QStringLiteral("DOUBLE");
    case ColumnType::Currency: return QStringLiteral("DECIMAL(19,%1)").arg(kCurrencyScale);
    case ColumnType::YesNo: return QStringLiteral("BOOLEAN");
    case ColumnType::DateTime: return QStringLiteral("DATETIME");
    case ColumnType::Text: return QStringLiteral("VARCHAR(%1)").arg(c.size);
    case ColumnType::Memo: return QStringLiteral("TEXT");
    case ColumnType::LongBinary: return QStringLiteral("BLOB");
    }
    return QString();
}

ParsedType ParseDeclaredType(const QString& declared) {
    // The pattern splits a declared type into its word and an optional size: "VARCHAR(100)" gives
    // VARCHAR and 100, and "DECIMAL(19,4)" gives DECIMAL and 19. A string that does not fit, such
    // as "INT8", is used whole and uppercased, with size 0.
    static const QRegularExpression form(QStringLiteral(R"(^\s*([A-Za-z ]+?)\s*(?:\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\))?\s*$)"));
    const auto m = form.match(declared);
    const QString word = m.hasMatch() ? m.captured(1).toUpper() : declared.toUpper();
    const int size = m.hasMatch() ? m.captured(2).toInt() : 0;

    if (word == QLatin1String("INTEGER") || word == QLatin1String("INT") || word == QLatin1String("BIGINT"))
        return {ColumnType::Long, 0};
    if (word == QLatin1String("SMALLINT")) return {ColumnType::Short, 0};
    if (word == QLatin1String("TINYINT")) return {ColumnType::Byte, 0};
    if (word == QLatin1String("DECIMAL") || word == QLatin1String("NUMERIC") || word == QLatin1String("CURRENCY"))
        return {ColumnType::Currency, 0};
    if (word == QLatin1String("BOOLEAN") || word == QLatin1String("BIT")) return {ColumnType::YesNo, 0};
    if (word == QLatin1String("DATETIME") || word == QLatin1String("DATE")) return {ColumnType::DateTime, 0};
    // TEXT counts as Text only with a size, as in TEXT(50); a bare TEXT is the Memo type that
    // ColumnDeclaredType() writes. A sizeless VARCHAR becomes Text 255.
    if (word == QLatin1String("VARCHAR") || word == QLatin1String("CHAR") || word == QLatin1String("NVARCHAR") ||
        (word == QLatin1String("TEXT") && size > 0))
        return {ColumnType::Text, size > 0 ? size : 255};
    // Anything else by SQLite's affinity rules.
    if (word.contains(QLatin1String("INT"))) return {ColumnType::Long, 0};
    if (word.contains(QLatin1String("CHAR")) || word.contains(QLatin1String("CLOB")) ||
        word.contains(QLatin1String("TEXT")) || word.contains(QLatin1String("MEMO")))
        return {ColumnType::Memo, 0};
    if (word.isEmpty() || word.contains(QLatin1String("BLOB")) || word.contains(QLatin1String("BINARY")))
        return {ColumnType::LongBinary, 0};
    return {ColumnType::Double, 0};
}

QStringList CreateTableStatements(const TableDef& table) {
    // The table statement comes first because every index and trigger names the table.
    QStringList out{CreateTableSql(table)};
    for (const IndexDef& index : table.indexes) out << CreateIndexSql(table, index);
    out << CurrencyTriggers(table);
    out << ReferenceTriggers(table);
    return out;
}

std::vector<ColumnDef> ReadTableColumns(const db::Connection& connection, const QString& table) {
    const QString createSql =
        connection
            .scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"),
                    {table})
            .toString();
    // The CREATE text decides whether the table has an autonumber: AUTOINCREMENT can only stand on
    // an INTEGER PRIMARY KEY, so when it is present the Long column with pk 1 is taken as
    // AutoNumber.
    const bool hasCounter = createSql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);

    std::vector<ColumnDef> columns;
    db::Statement st =
        connection.prepare(QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1)"));
    st.bind(1, table);
    while (st.step()) {
        const ParsedType parsed = ParseDeclaredType(st.text(1));
        ColumnDef c{st.text(0), parsed.type, parsed.size, st.int64(2) != 0};
        if (hasCounter && c.type == ColumnType::Long && st.int64(3) == 1) c.type = ColumnType::AutoNumber;
        // ColumnSql never derives NOT NULL for YesNo or AutoNumber from required, since YesNo's
        // NOT NULL comes from its own clause, so both read back as not required to match the
        // description.
        if (c.type == ColumnType::YesNo || c.type == ColumnType::AutoNumber) c.required = false;
        columns.push_back(c);
    }
    return columns;
}

}  // namespace velm::schema
