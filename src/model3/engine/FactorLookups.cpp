/*
 * Reads small facts about a factor from Factors, FQValues and Type3 with single-value or short
 * queries on the caller's connection. FactorColumnExpression resolves where a factor's values
 * live: either its run-time Type3 column or a Parcels column matched against DataSource.
 * type3Aggregate splices that expression into a MIN or MAX over Type3 joined with Parcels, so both
 * aggregates share its checks and its ModelError.
 */
#include "FactorLookups.h"
#include "FactorColumns.h"
#include "ModelRecords.h"
#include "platform/db/Connection.h"

namespace velm::model3 {

int FQValuesMinCode(const db::Connection& c, qint64 factorId) {
    // MIN over no rows is NULL, and toInt of a null value gives 0.
    return c.scalar(QStringLiteral("SELECT MIN(FCode) FROM FQValues WHERE FactorID = ?1"), {factorId}).toInt();
}

int FQValuesMaxCode(const db::Connection& c, qint64 factorId) {
    return c.scalar(QStringLiteral("SELECT MAX(FCode) FROM FQValues WHERE FactorID = ?1"), {factorId}).toInt();
}

int FactorCodeCount(const db::Connection& c, qint64 factorId) {
    return c.scalar(QStringLiteral("SELECT COUNT(DISTINCT FCode) FROM FQValues WHERE FactorID = ?1"), {factorId}).toInt();
}

bool IsFactorNumeric(const db::Connection& c, qint64 factorId) {
    return c.scalar(QStringLiteral("SELECT Numeric FROM Factors WHERE ID = ?1"), {factorId}).toInt() != 0;
}

FactorCodes FillFactorValues2(const db::Connection& c, qint64 factorId) {
    FactorCodes out;
    // The ORDER BY fixes which row is first for a code. With rows ("a",2), ("b",1), ("c",2), the
    // codes come out as 2 then 1, with texts a and b; ("c",2) is skipped.
    db::Statement st = c.prepare(QStringLiteral("SELECT FValue, FCode FROM FQValues WHERE FactorID = ?1 ORDER BY FValue, FCode, ID"));
    st.bind(1, factorId);
    while (st.step()) {
        const QString code = QString::number(st.int64(1));
        // Codes are compared as decimal text, and each code keeps only its first text.
        if (out.codes.contains(code)) continue;
        out.codes << code;
        out.texts << st.text(0);
    }
    return out;
}

QString FactorColumnExpression(const db::Connection& c, qint64 factorId) {
    db::Statement st = c.prepare(QStringLiteral("SELECT Numeric, DataSource FROM Factors WHERE ID = ?1"));
    st.bind(1, factorId);
    // A missing factor row throws, rather than yielding an empty expression.
    if (!st.step()) throw ModelError(QStringLiteral("Фактор %1 не найден.").arg(factorId));
    const QString source = st.text(1);
    // The compare with "User" is exact and case-sensitive. The Numeric flag then picks the FF or
    // FI column.
    if (source == QLatin1String("User")) return QStringLiteral("Type3.") + FactorValueColumn(factorId, st.int64(0) != 0);
    // The Parcels column is returned in the table's own spelling, not the DataSource text, so only
    // an existing column name reaches SQL.
    for (const QString& column : c.columnNames(QStringLiteral("Parcels")))
        if (column.compare(source, Qt::CaseInsensitive) == 0) return QStringLiteral("Parcels.") + column;
    throw ModelError(QStringLiteral("Источник информации фактора %1 (\"%2\") не является столбцом таблицы участков.").arg(factorId).arg(source));
}

namespace {

std::optional<double> type3Aggregate(const db::Connection& c, const char* function, qint64 factorId) {
    // The function is one of the two literals passed below. The LEFT JOIN keeps Type3 rows without
    // a parcel; their Parcels columns are NULL, and MIN/MAX ignore them.
    const QVariant v = c.scalar(QStringLiteral("SELECT %1(%2) FROM Type3 LEFT JOIN Parcels ON Type3.ParcelID = Parcels.ID")
                                    .arg(QLatin1String(function), FactorColumnExpression(c, factorId)));
    // NULL means no Type3 row has a value for the expression.
    if (v.isNull()) return std::nullopt;
    return v.toDouble();
}

}  // namespace

std::optional<double> Type3FactorMin(const db::Connection& c, qint64 factorId) { return type3Aggregate(c, "MIN", factorId); }
std::optional<double> Type3FactorMax(const db::Connection& c, qint64 factorId) { return type3Aggregate(c, "MAX", factorId); }

}  // namespace velm::model3
