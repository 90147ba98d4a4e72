#pragma once
// A digest of every plot value the statistics are built from, so that a table of figures can
// tell whether it still describes the project.
#include "PlotScan.h"
#include <QString>

namespace velm::db { class Connection; }

namespace velm::registers {

// The digest of plot rows as the statistics read them (ScannedPlot), in the order of their IDs.
// It changes whenever one value changes; it is no cryptographic hash (it guards against figures
// gone stale, not against a forger), and costs a few multiplications a plot, so that a scan of
// the statistics takes it on the way.
class PlotValuesHash {
public:
    void add(const ScannedPlot& row);
    QString result() const;

private:
    void fold(quint64 row);
    quint64 a_ = 0x243F6A8885A308D3ull, b_ = 0x13198A2E03707344ull;
    qint64 rows_ = 0;
};

// Changes whenever a value, an area, an address code, a segment, a calculation type, a cap or
// the set of plots changes. A run of the statistics by segment takes the same digest in its scan.
QString PlotValuesStamp(const db::Connection& connection);

}  // namespace velm::registers
