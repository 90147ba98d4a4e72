#pragma once
// Counts said as a user reads them: the noun agrees with the number.
#include <QString>

namespace velm {

// "1 запись", "3 записи", "11 записей": a count of records as a phrase.
QString RecordCountWords(qint64 n);

}  // namespace velm
