#pragma once
#include "RegisterList.h"
#include "RunControl.h"

namespace velm::db { class Connection; }

namespace velm::registers {

struct DeleteResult {
    int deleted = 0;        // plots actually deleted (their type rows go with them)
    bool cancelled = false; // nothing was deleted then
};

// Deletes every plot the list selects (its address restriction and filter), in one
// transaction: all of them or, after a cancel or an error, none.
DeleteResult DeleteListedPlots(db::Connection& c, const ListQuery& list, const RunControl& control = {});

// Deletes one plot (with its type row); returns 1 when it existed.
int DeletePlot(db::Connection& c, qint64 plotId);

// The number of plots whose address code matches a LIKE pattern.
qint64 PlotCountUnder(const db::Connection& c, const QString& kladrPattern);

// The number of plots that use a segment.
qint64 SegmentPlotCount(const db::Connection& c, qint64 segmentId);
// Detaches the segment's plots and deletes the segment, in one transaction; returns the
// number of plots detached.
int DeleteSegment(db::Connection& c, qint64 segmentId);
// Puts a plot into a segment.
void AssignSegment(db::Connection& c, qint64 plotId, qint64 segmentId);

// Links every plot to the segment whose calculation code of use (Segments.CodeCalcVRI) is the
// plot's own code (Parcels.CodeCalcVRI2), the first such segment by ID, in one transaction;
// plots without a code or without a matching segment keep theirs. Returns the number of plots
// whose segment changed. Throws std::runtime_error, changing nothing, when the plots table
// does not carry the code column.
int SyncPlotSegments(db::Connection& c);

}  // namespace velm::registers
