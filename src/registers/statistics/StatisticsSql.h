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

// The write of one district's cap to its plots of the capped use codes: ?1 the mean, ?2 and
// ?3 the key range of the district code over KLADR.
QString CapUpdateSql();
// The first code after every code that starts with `prefix` (the end of its key range).
QString KeyRangeEnd(const QString& prefix);

}  // namespace velm::registers
