#pragma once
// The coefficient tables of the normative-yield method must be filled from the published method
// before any yield is calculated: the project template creates them empty. A calculation that
// met an empty table would value soil rows from zeros, so it is refused before it starts.
#include "AgroData.h"
#include <QString>
#include <QStringList>

namespace velm::agro {

// The tables the yield calculation reads, in the order in which they are checked.
QStringList MethodTableNames();

// Empty when every table the yield calculation reads holds rows (coefficient tables, the yield
// bands of every evaluation crop in `Uravnenia`, the clay bands of `MSostav`, the evaluation
// crops in `Vegetables`); otherwise the one message that refuses the calculation, naming the
// first table that is missing.
QString MissingMethodTable(const AgroReference& ref);

// The message that refuses a yield calculation in which a row needed a coefficient (a record, key or
// column of a method table) that the project lacks; `missing` names the row and what it lacked.
QString MissingCoefficientRefusal(const QString& missing);

}  // namespace velm::agro
