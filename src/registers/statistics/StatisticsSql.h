#pragma once
// The grouped queries of the district statistics. Each returns one row per district code (the
// first 11 characters of KLADR) and slot: Code, Slot, the plot count, the area sum, the value
// sum (TotalCost), the minimum and the maximum TotalSCCost (NULL without values).
#include "registers/calc/RegisterSettings.h"
#include <QString>

namespace velm::db { class Connection; }

namespace velm::registers {

struct StatQuery {
    QString sql;
    bool bandsMissing = false;
};

// By segment number; the values before the cap (withoutCorrection) or after it.
StatQuery SegmentQuery(const db::Connection& c, const RegisterSettings& s, bool withoutCorrection);
// By calculation type, after the cap.
StatQuery CalcTypeQuery(const db::Connection& c, const RegisterSettings& s);
// The type-3 plots that `where` selects (a WHERE clause over Type3 and Parcels, or empty),
// all in slot `slot`, after the cap.
StatQuery SubgroupQuery(const db::Connection& c, const RegisterSettings& s, int slot, const QString& where);
// Per district code, the value sum and the area sum of the plots of the reference use codes,
// before the cap, with the percent adjustment applied to the value: Code, NULL, count, area,
// value, min, max.
QString ReferenceQuery(const db::Connection& c, const RegisterSettings& s);

// The caps of the districts, a key range of KLADR each, in a temporary table of the connection.
QString CapsTableSql();      // creates it (empty) when missing
QString CapsInsertSql();     // ?1 the first code of the range, ?2 the first code after it, ?3 the mean
// One pass over the plots: every plot of the capped use codes gets the cap of the district
// whose key range holds its KLADR (NULL when none), every other plot loses its cap.
QString CapsRewriteSql();
// The first code after every code that starts with `prefix` (the end of its key range).
QString KeyRangeEnd(const QString& prefix);

}  // namespace velm::registers
