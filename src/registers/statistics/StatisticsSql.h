#pragma once
// The SQL of the district caps: a key range of KLADR per district in a temporary table, and the
// one pass over the plots that writes them.
#include <QString>

namespace velm::registers {

// The caps of the districts, a key range of KLADR each, in a temporary table of the connection.
QString CapsTableSql();      // creates it (empty) when missing
QString CapsInsertSql();     // ?1 the first code of the range, ?2 the first code after it, ?3 the mean
// One pass over the plots: every plot of the capped use codes gets the cap of the district
// whose key range holds its KLADR (NULL when none), every other plot loses its cap.
QString CapsRewriteSql();
// The plots of the capped use codes with a cap (column 0) and in all (column 1).
QString CappedPlotsCountSql();
// The first code after every code that starts with `prefix` (the end of its key range).
QString KeyRangeEnd(const QString& prefix);

}  // namespace velm::registers
