#pragma once
// The run-time columns of a valuation factor in Type3 and Analogs: FF<id> (DOUBLE) for a
// numeric factor; FI<id> (INT, the value's code) and VID<id> (INT, the value's FQValues id) for
// a qualitative one. The names are built from the factor id only, so no outside text reaches
// the statements.
//
// Datasets and statements over Type3 and Analogs must be closed before the columns change.
#include <QString>
#include <QStringList>

namespace velm::db { class Connection; }

namespace velm::model3 {

// The tables that carry factor values, in the order their columns change.
inline const QStringList& FactorValueTables() {
    static const QStringList tables{QStringLiteral("Type3"), QStringLiteral("Analogs")};
    return tables;
}

// "FF12" or "FI12": the column models, samples and groupings read.
QString FactorValueColumn(qint64 factorId, bool numeric);
// The factor's columns with their SQL types: FF<id> DOUBLE, or FI<id> INT and VID<id> INT.
struct FactorColumn {
    QString name;
    QString type;
};
QList<FactorColumn> FactorColumns(qint64 factorId, bool numeric);

// Adds the factor's columns to Type3 and Analogs: all or none. Runs inside the caller's
// transaction when there is one (as a savepoint), so that a factor row written in the same
// transaction and its columns stand or fall together. On failure nothing of it stays, the
// database's message goes to `error` (when given) and the result is false.
bool AddFactorColumns(db::Connection& c, qint64 factorId, bool numeric, QString* error = nullptr);
// Drops them again, all or none, in the same way.
bool DropFactorColumns(db::Connection& c, qint64 factorId, bool numeric, QString* error = nullptr);

// Reads a column name of the form FF<n>, FI<n> or VID<n>; returns n or 0 when it is none.
qint64 FactorIdOfColumn(const QString& column);

}  // namespace velm::model3
