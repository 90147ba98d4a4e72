#pragma once
// The grouped statistics queries as the program ran them before it computed the value chain
// itself: the chain written out as seven nested SELECTs around Parcels, rounded at each step,
// grouped by district code and slot. The bench reads them to show what one scan saved and to
// check that the figures stayed the same to the last bit.
#include "registers/calc/RegisterSettings.h"
#include <QString>

namespace velm::db { class Connection; }

namespace velm::bench {

// Columns: Code, Slot, COUNT(*), TOTAL(Area), TOTAL(TotalCost), MIN(TotalSCCost), MAX(TotalSCCost).
QString NestedSegmentQuery(const db::Connection& c, const registers::RegisterSettings& s, bool withoutCorrection);
QString NestedCalcTypeQuery(const db::Connection& c, const registers::RegisterSettings& s);
QString NestedSubgroupQuery(const db::Connection& c, const registers::RegisterSettings& s, int slot, const QString& where);
// Code, NULL, count, area, value, NULL, NULL of the plots of the reference use codes.
QString NestedReferenceQuery(const db::Connection& c, const registers::RegisterSettings& s);

}  // namespace velm::bench
