/*
 * Builds the names and SQL types of a factor's run-time value columns, adds or drops those columns
 * in the value tables as one transaction, and maps a column name back to its factor id.
 * FactorColumns feeds both AddFactorColumns and DropFactorColumns. Each expands every column over
 * FactorValueTables into ALTER TABLE statements and hands them to alterAll, which turns any thrown
 * exception into the error text and a false result.
 */
#include "FactorColumns.h"
#include "platform/db/DbErrorText.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include <QRegularExpression>

namespace velm::model3 {

QString FactorValueColumn(qint64 factorId, bool numeric) {
    // Example: factor 12 gives "FF12" when numeric and "FI12" otherwise.
    return (numeric ? QStringLiteral("FF") : QStringLiteral("FI")) + QString::number(factorId);
}

QList<FactorColumn> FactorColumns(qint64 factorId, bool numeric) {
    if (numeric) return {{FactorValueColumn(factorId, true), QStringLiteral("DOUBLE")}};
    // A qualitative factor has two columns, FI<id> before VID<id>. Dropping reads the same list,
    // so it removes exactly the columns that adding created.
    return {{FactorValueColumn(factorId, false), QStringLiteral("INT")}, {QStringLiteral("VID") + QString::number(factorId), QStringLiteral("INT")}};
}

namespace {

// Runs the statements of one change (Type3 before Analogs for each column) as one unit.
bool alterAll(db::Connection& c, const QStringList& statements, QString* error) {
    try {
        // Any statement that throws skips the commit and lands in the catch below, which gives
        // false.
        db::Transaction transaction(c);
        for (const QString& sql : statements) c.exec(sql);
        transaction.commit();
        return true;
    } catch (const std::exception& e) {
        // The error pointer may be null, in which case the message is simply not passed on.
        if (error) *error = db::UserErrorText(e);
        return false;
    }
}

}  // namespace

bool AddFactorColumns(db::Connection& c, qint64 factorId, bool numeric, QString* error) {
    QStringList statements;
    // Columns are the outer loop and tables the inner one. For qualitative factor 5 the order is
    // Type3 FI5, Analogs FI5, Type3 VID5, Analogs VID5.
    for (const FactorColumn& column : FactorColumns(factorId, numeric))
        for (const QString& table : FactorValueTables())
            statements << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column.name, column.type);
    return alterAll(c, statements, error);
}

bool DropFactorColumns(db::Connection& c, qint64 factorId, bool numeric, QString* error) {
    QStringList statements;
    for (const FactorColumn& column : FactorColumns(factorId, numeric))
        for (const QString& table : FactorValueTables())
            statements << QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(table, column.name);
    return alterAll(c, statements, error);
}

qint64 FactorIdOfColumn(const QString& column) {
    // The match is case-insensitive, so "ff12" and "Vid7" match; the pattern is anchored, so
    // "FF12x" does not.
    static const QRegularExpression pattern(QStringLiteral("^(?:FF|FI|VID)([0-9]+)$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(column);
    // Example: "VID34" gives 34 and "Name" gives 0. Digits that toLongLong cannot convert also
    // give 0.
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

}  // namespace velm::model3
