#pragma once
// A digest of every plot value the statistics are built from, so that a table of figures can
// tell whether it still describes the project.
#include <QString>

namespace velm::db { class Connection; }

namespace velm::registers {

// Changes whenever a value, an area, an address code, a segment, a calculation type, a cap or
// the set of plots changes.
QString PlotValuesStamp(const db::Connection& connection);

}  // namespace velm::registers
