/*
 * Looks up the text and code of qualitative factor values, and builds the WHERE clause that picks
 * a subgroup's type-3 plots, using the data module's shared datasets. The two value lookups filter
 * adtFQValues on the factor, walk it, and leave it filtered. GroupWhereClause may reopen
 * adsGroupFactors on another grouping and walks its break rows. It turns each factor into a column
 * name through Factors and the columns of Parcels. It then restores the grouping, filter and
 * record, even when an exception escapes.
 */
#include "DataModuleFunctions.h"
#include "DataMode.h"
#include "Functions.h"
#include "platform/SqlText.h"
#include <stdexcept>

namespace velm {

namespace {

// Filters the table of qualitative values on one factor, replacing the filter text only when
// it differs, and returns it positioned on its first row.
db::DataSet& valuesOfFactor(qint64 factorId) {
    db::DataSet& values = *dm->adtFQValues;
    const QString filter = QStringLiteral("FactorID = ") + QString::number(factorId);
    // setFiltered(true) below runs in either case, so a filter that was switched off elsewhere is
    // switched back on.
    if (values.filter() != filter) {
        values.setFiltered(false);
        values.setFilter(filter);
    }
    values.setFiltered(true);
    values.first();
    return values;
}

// The column of a break factor in the clause: the plot's factor column for a factor entered by
// the user, otherwise the column of Parcels that the factor's source names.
QString factorColumn(qint64 factorId) {
    const db::Connection& c = dm->ADOConnection;
    db::Statement st = c.prepare(QStringLiteral("SELECT Numeric, DataSource FROM Factors WHERE ID = ?1"));
    st.bind(1, factorId);
    const bool found = st.step();
    const QString source = found ? st.text(1) : QString();
    // A user factor maps to its own Type3 column: numeric factor 12 gives Type3.FF12, and a
    // non-numeric one gives Type3.FI12.
    if (found && source == QLatin1String("User"))
        return (st.int64(0) != 0 ? QStringLiteral("Type3.FF") : QStringLiteral("Type3.FI")) + QString::number(factorId);
    // The match ignores case, but the source text is returned as stored.
    for (const QString& column : c.columnNames(QStringLiteral("Parcels")))
        if (column.compare(source, Qt::CaseInsensitive) == 0) return source;
    throw std::runtime_error(
        QStringLiteral("Источник информации фактора %1 (\"%2\") не является столбцом таблицы участков.").arg(factorId).arg(source).toStdString());
}

}  // namespace

QString QualitativeValueText(qint64 factorId, qint64 code) {
    db::DataSet& values = valuesOfFactor(factorId);
    // Rows with a null FCode are skipped, and the first matching row wins.
    for (; !values.eof(); values.next())
        if (!values[QStringLiteral("FCode")].isNull() && values[QStringLiteral("FCode")].asInteger() == code)
            return values[QStringLiteral("FValue")].asString();
    return QString();
}

qint64 QualitativeValueCode(qint64 factorId, const QString& text) {
    db::DataSet& values = valuesOfFactor(factorId);
    for (; !values.eof(); values.next())
        if (values[QStringLiteral("FValue")].asString() == text) return values[QStringLiteral("FCode")].asInteger();
    // 0 also means not found, so a stored code of 0 cannot be told apart from a miss.
    return 0;
}

QString GroupWhereClause(qint64 groupingId) {
    db::DataSet& ds = *dm->adsGroupFactors;
    // An empty dataset records 0, which the restore step treats as no record to return to.
    const int recNo = ds.isEmpty() ? 0 : ds.recNo();
    ds.disableControls();
    const bool wasFiltered = ds.isFiltered();
    const QString filter = ds.filter();
    if (wasFiltered) ds.setFiltered(false);
    QVariant oldGrouping;
    bool switched = false;
    // If the argument is 0 or already the bound grouping, the dataset is not reopened; otherwise
    // the old parameter is kept for the restore step.
    if (groupingId != 0 && ds.param(QStringLiteral("gID")).toLongLong() != groupingId) {
        oldGrouping = ds.param(QStringLiteral("gID"));
        switched = true;
        ds.close();
        ds.setParam(QStringLiteral("gID"), groupingId);
        ds.open();
    }
    auto restore = [&] {
        if (wasFiltered) {
            ds.setFilter(filter);
            ds.setFiltered(true);
        }
        // The old grouping is put back only when it was nonzero.
        if (switched && oldGrouping.toLongLong() != 0) {
            ds.close();
            ds.setParam(QStringLiteral("gID"), oldGrouping);
            db::OpenChecked(ds);
        }
        // The record count may have changed after a reopen, so the saved position is clamped to
        // it.
        if (recNo > 0 && ds.isActive()) ds.setRecNo(std::min(recNo, ds.recordCount()));
        ds.enableControls();
    };

    QString clause = QStringLiteral(" WHERE ((");
    qint64 previous = 0;
    bool any = false;
    try {
        for (ds.first(); ds.isActive() && !ds.eof(); ds.next()) {
            if (!ds[QStringLiteral("Break")].asBoolean()) continue;
            any = true;
            const qint64 factor = ds[QStringLiteral("FactorID")].asInteger();
            const QString column = factorColumn(factor);
            // " WHERE ((" is 9 characters long, so the length passes 15 only after a condition has
            // been written. A row of the same factor as the row before joins with OR, and a new
            // factor closes the group with AND. So rows of one factor are ORed only when they come
            // one after another.
            if (clause.size() > 15) clause += factor == previous ? QStringLiteral(" OR (") : QStringLiteral(") AND ((");
            previous = factor;
            const double top = Type3MaxOf(column);
            const double maxValue = ds[QStringLiteral("MaxValue")].asFloat();
            // The bounds are read from their stored row, never written into the text as figures:
            // whatever a bound holds, the condition stays a condition.
            const QString row = QString::number(ds[QStringLiteral("ID")].asInteger());
            // Upper bounds use <, except when this row's MaxValue reaches the column's largest
            // type-3 value. Example: ranges 0–10 and 10–20 over values up to 20 put a plot at 10
            // in the second range, and a plot at 20 is still taken by <=.
            clause += column + QStringLiteral(" >= (SELECT MinValue FROM GroupFactors WHERE ID = ") + row +
                      QStringLiteral(") AND ") + column + (maxValue >= top ? QStringLiteral(" <= ") : QStringLiteral(" < ")) +
                      QStringLiteral("(SELECT MaxValue FROM GroupFactors WHERE ID = ") + row + QStringLiteral(")) ");
        }
    } catch (...) {
        // Restoring before rethrowing keeps adsGroupFactors on its grouping, filter and record
        // when factorColumn throws.
        restore();
        throw;
    }
    clause += QStringLiteral(") ");
    restore();
    // Without any break row, the partly built text is dropped and an empty string is returned.
    return any ? clause : QString();
}

}  // namespace velm
