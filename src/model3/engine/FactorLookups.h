#pragma once
// Small lookups over the factor tables (Factors, FQValues and the factor columns of Type3).
#include <QString>
#include <QStringList>
#include <optional>

namespace velm::db { class Connection; }

namespace velm::model3 {

// Smallest / largest FCode of the factor's values; 0 when it has none.
int FQValuesMinCode(const db::Connection& c, qint64 factorId);
int FQValuesMaxCode(const db::Connection& c, qint64 factorId);
// Number of distinct codes of the factor's values.
int FactorCodeCount(const db::Connection& c, qint64 factorId);
// Numeric of the factor; false when there is no such factor or the value is empty.
bool IsFactorNumeric(const db::Connection& c, qint64 factorId);

// The distinct codes of a qualitative factor in the value table's order (value text, then
// code), each with the text of its first value.
struct FactorCodes {
    QStringList codes;
    QStringList texts;
};
FactorCodes FillFactorValues2(const db::Connection& c, qint64 factorId);

// The SQL expression of a factor's values over the type-3 plots joined with Parcels:
// "Type3.FF<id>" / "Type3.FI<id>" for a factor entered by the user, otherwise the Parcels column
// its DataSource names. Any other DataSource is refused (ModelError): only the program's own
// column names reach SQL text.
QString FactorColumnExpression(const db::Connection& c, qint64 factorId);

// MIN / MAX of a factor's expression over the type-3 plots; empty when there is none.
std::optional<double> Type3FactorMin(const db::Connection& c, qint64 factorId);
std::optional<double> Type3FactorMax(const db::Connection& c, qint64 factorId);

}  // namespace velm::model3
