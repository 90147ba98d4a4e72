#pragma once
// The diagrams of the soil rows: areas and numbers of rows by suitability group, by the land
// use the valuation chose and by sub-zone, and the land rent and areas of the soil varieties.
// Every row counts, an empty suitability or land use included, so that the slices add up to the
// rows listed on the soil-rows page.
#include "platform/db/Connection.h"
#include <QString>
#include <QStringList>
#include <vector>

namespace velm::agro {

// The kinds of diagram, in the order of the window's list.
enum class SoilChartKind {
    AreaBySuitability,
    CountBySuitability,
    AreaByLandUse,
    CountByLandUse,
    AreaBySubZone,
    CountBySubZone,
    RentByVariety,
    AreaByVariety,
    RentAndAreaByVariety,
    AreaByRent,
};
constexpr int kSoilChartKinds = 10;

// The captions of the kinds, in their order.
QStringList SoilChartKindNames();
// Pie kinds (groups) come before the bar kinds (soil varieties).
inline bool IsPieKind(SoilChartKind k) { return int(k) < int(SoilChartKind::RentByVariety); }

// Which soil rows are drawn: a land user's, or those of the land users whose address code
// matches the pattern (a LIKE pattern).
struct SoilChartSelection {
    qint64 zorId = 0;  // above 0: this land user
    QString addressPattern;
};

struct SoilChartPoint {
    QString label;
    double value = 0;   // rounded to a whole number (halves to even)
    double second = 0;  // the rent-and-area kind: the area, rounded
};

struct SoilChartAxes {
    QString left;
    QString bottom;
};
SoilChartAxes SoilChartAxisTitles(SoilChartKind kind);

// The points of a kind; `kk` is the capitalisation coefficient that turns a specific value
// into a land rent. Group kinds give one point per group name, in the order of the groups.
std::vector<SoilChartPoint> ReadSoilChart(const db::Connection& c, SoilChartKind kind,
                                          const SoilChartSelection& selection, double kk);

}  // namespace velm::agro
