#pragma once
// The district statistics: per node of the address tree, the minimum, mean and maximum
// specific value (TotalSCCost) and the count of plots by segment, by calculation type or by
// subgroup of a type-3 grouping, with the totals of each row and the region row 0.
#include "StatTable.h"
#include "registers/calc/RegisterSettings.h"
#include "registers/calc/RunControl.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

namespace velm::db { class Connection; }

namespace velm::registers {

// A node of the address tree, in tree order; the first is the region.
struct StatNode {
    QString name;
    QString code;  // the node's classifier code; the first 11 characters key the row
};

// A subgroup of a type-3 grouping (a leaf of its tree in Groups3) and the plots it selects.
struct StatSubgroup {
    qint64 id = 0;
    QString name;
    QString where;  // the WHERE clause over Type3/Parcels that selects its plots ("" : all)
};

// The plots a run could place in no row of the address tree.
struct UnplacedPlots {
    QStringList codes;  // their district codes (the first 11 characters), each once
    qint64 plots = 0;   // how many plots they are
};

// The message of the plots a run left out: the codes, then how many plots they are (so that the
// user knows how far the figures fall short); empty when every plot was placed.
QString UnplacedPlotsMessage(const UnplacedPlots& unplaced);

// What a run did.
struct StatRunResult {
    bool computed = false;      // false: nothing was computed (see `reason`), the table is unchanged
    QString reason;             // why nothing was computed
    UnplacedPlots unplaced;     // plots whose district code matches no node (counted nowhere)
    bool bandsMissing = false;  // the minimum-cost rule found no survey-cost band
    bool cancelled = false;     // stopped by the user; the table is unchanged
    int districtsCapped = 0;    // districts whose capped plots got a cap
    // After the rewrite of the caps: the plots of the capped codes that got their district's cap,
    // and those left without one (their district has no reference plot with an area).
    qint64 plotsCapped = 0;
    qint64 plotsLeftUncapped = 0;
};

// What a run without correction wrote into the plots of the capped codes; empty for a run that
// wrote no caps.
QString DistrictCapsMessage(const StatRunResult& result);

// The caps could not be written; nothing of the rewrite stays.
struct CapsWriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The 7 capped use codes (Segments.CodeCalcVRI) and the 35 reference codes.
const QStringList& CappedUseCodes();
const QStringList& ReferenceUseCodes();
// The plots of the reference use codes that have no value yet: their area still counts in the
// district means (a mean is the values over the areas of every plot of the group).
int ReferencePlotsWithoutValue(const db::Connection& c, const RegisterSettings& s);

// Statistics by segment. Without correction the values are those before the district cap
// and the caps are rewritten: every plot's AvSCCost is cleared, then the plots of the capped
// codes of each district get the mean specific value of its plots of the reference codes
// (clear and writes in one transaction; a failure rolls it back and throws CapsWriteError).
// With correction the values are those after the cap and nothing is written. The table keeps
// the stamp of the plot values it describes (PlotValuesStamp, after the caps are written).
StatRunResult BuildSegmentStatistics(db::Connection& c, const RegisterSettings& s, const QList<StatNode>& nodes,
                                     bool withoutCorrection, StatTable<DISTRICT_STAT>& table,
                                     const RunControl& control = {});

// The statistics by segment as the page runs them on its worker's connection: the register's
// settings read from the project, then BuildSegmentStatistics.
StatRunResult RunSegmentStatistics(db::Connection& c, const QList<StatNode>& nodes, bool withoutCorrection,
                                   StatTable<DISTRICT_STAT>& table, const RunControl& control = {});

// Statistics by calculation type (values after the cap; nothing written).
StatRunResult BuildCalcTypeStatistics(db::Connection& c, const RegisterSettings& s, const QList<StatNode>& nodes,
                                      StatTable<DISTRICT_STAT>& table, const RunControl& control = {});

// Statistics by subgroup over the type-3 plots (values after the cap; nothing written).
StatRunResult BuildSubgroupStatistics(db::Connection& c, const RegisterSettings& s, const QList<StatNode>& nodes,
                                      const QList<StatSubgroup>& subgroups, StatTable<SUBGROUP_STAT>& table,
                                      const RunControl& control = {});

// The cap of one district: the mean of its reference plots.
struct DistrictCap {
    QString code;  // the district's first 11 code characters
    double mean = 0;
};

// Clears every plot's AvSCCost and writes each district's cap into its plots of the capped
// codes (selected by the key range of its code), in one transaction and one pass over the
// plots; a failure rolls all of it back and throws CapsWriteError. Counts into `result` the
// plots of the capped codes with and without a cap.
void WriteDistrictCaps(db::Connection& c, const std::vector<DistrictCap>& caps, StatRunResult* result = nullptr);

}  // namespace velm::registers
