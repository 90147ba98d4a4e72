#pragma once
// The district statistics as the cost dictionary reads them: one row per node of the project's
// address tree in tree order, row 0 the region, with the figures of segments 1 to 14. The table
// says which project it was built for and over which plot values, so that an export can refuse
// figures that no longer describe the project.

#include <QString>

#include <array>
#include <functional>
#include <vector>

namespace velm::db { class Connection; }

namespace velm::xml::exchange {

struct DISTRICT_STAT {
    QString Name;       // the tree node's text, at most 79 characters
    QString KladrCode;  // the first 11 characters of the node's 13-digit code
    std::array<double, 14> Mean{};   // average specific value, segment s at s - 1
    std::array<double, 14> Min{};
    std::array<double, 14> Max{};
    std::array<double, 14> Count{};
    double DistrictMean = 0;
    double PlotCount = 0;
};

struct DistrictStatTable {
    QString projectPath;  // the project file the table was built from
    QString valuesStamp;  // PlotValuesStamp of that project when the table was built
    std::vector<DISTRICT_STAT> rows;
};

// A digest of every plot value the statistics are built from; it changes whenever a value,
// an area, a calculation type or the set of plots changes.
QString PlotValuesStamp(const db::Connection& connection);

// Where the export finds the statistics: the statistics page registers its table here. Empty
// (or returning null) while no statistics exist.
using DistrictStatsSource = std::function<const DistrictStatTable*()>;
void SetDistrictStatsSource(DistrictStatsSource source);
const DistrictStatTable* CurrentDistrictStats();

}  // namespace velm::xml::exchange
