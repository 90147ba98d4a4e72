#pragma once
// The coefficient tables of the normative-yield method must be filled from the published method
// before any yield is calculated: the project template creates them empty. A calculation that
// met an empty table would value soil rows from zeros, so it is refused before it starts.
#include "AgroData.h"
#include <QString>
#include <QStringList>
#include <vector>

namespace velm::agro {

// The tables the yield calculation reads, in the order in which they are checked.
QStringList MethodTableNames();

// Empty when every table the yield calculation reads holds rows (coefficient tables, the yield
// bands of every evaluation crop in `Uravnenia`, the clay bands of `MSostav`, the evaluation
// crops in `Vegetables`); otherwise the one message that refuses the calculation, naming the
// first table that is missing.
QString MissingMethodTable(const AgroReference& ref);

// A table the calculation reads by record number: record n must hold the key first + n - 1 in
// `key` (n = 1 .. last - first + 1), in the order the calculation reads the table (key order).
// A table keyed by two columns (`T5_10`, whose records
// are the slope groups 1..6 in key order) names no key: only its number of records is fixed.
struct RecordNumberTable {
    const char* name;
    const char* key;  // null: only the number of records is fixed
    int first;
    int last;
};
const std::vector<RecordNumberTable>& RecordNumberTables();

// Empty when every table read by record number holds exactly the method's keys in order;
// otherwise the one message that refuses the calculation, naming the table and its first
// missing or extra key. An empty table is left to MissingMethodTable.
QString RecordKeyMismatch(const AgroReference& ref);

// The message that refuses a yield calculation in which a row needed a coefficient (a record, key or
// column of a method table) that the project lacks; `missing` names the row and what it lacked.
QString MissingCoefficientRefusal(const QString& missing);

}  // namespace velm::agro
