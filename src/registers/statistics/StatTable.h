#pragma once
// The in-memory tables of the district statistics. Their rows have a fixed layout of 8-byte
// slots, because the grid binds its columns to the figures in place (an array and a stride)
// and the cost-dictionary export addresses them by position.
#include <QString>
#include <vector>

namespace velm::registers {

constexpr int kStatSegments = 14;     // segments of real-estate use
constexpr int kStatCalcTypes = 7;     // calculation types
constexpr int kStatMaxSubgroups = 200;
constexpr int kStatNameChars = 80;    // UTF-16 units, NUL-terminated (at most 79 characters)
constexpr int kStatCodeChars = 20;    // the first 11 characters of the node's code

// One row per node of the address tree: row 0 the region, then its districts and cities.
// Figures of slot s (1-based) are at index s - 1. A figure of 0 stands for no data.
struct DISTRICT_STAT {
    char16_t Name[kStatNameChars];
    char16_t KladrCode[kStatCodeChars];
    double Mean[kStatSegments];
    double Min[kStatSegments];
    double Max[kStatSegments];
    double Count[kStatSegments];
    double TotalMean;
    double TotalCount;
};
static_assert(sizeof(DISTRICT_STAT) == 83 * 8, "the readers address 83 slots");

// The same for up to 200 subgroups of one grouping of calculation type 3.
struct SUBGROUP_STAT {
    char16_t Name[kStatNameChars];
    char16_t KladrCode[kStatCodeChars];
    double Mean[kStatMaxSubgroups];
    double Min[kStatMaxSubgroups];
    double Max[kStatMaxSubgroups];
    double Count[kStatMaxSubgroups];
    double TotalMean;
    double TotalCount;
};
static_assert(sizeof(SUBGROUP_STAT) == 827 * 8, "the readers address 827 slots");

// A statistics table: `Stats` holds `StatCount` rows; empty until the first run. It says which
// project it was built for and over which plot values (PlotValuesStamp after the run), so that
// a reader can refuse figures that no longer describe the project.
template <class Row>
struct StatTable {
    std::vector<Row> Stats;
    QString projectPath;
    QString valuesStamp;
    int StatCount() const { return int(Stats.size()); }
};

// The table of the statistics by segment that the cost-dictionary export reads (whichever
// statistics page starts it): rows 1..StatCount() - 1 are the districts, row 0 the region; of
// each row the code, Mean[0..5] and Min[0..5]. It changes only during a run on the interface thread; a reader on another thread
// reads it while a modal dialog keeps the page from starting a run.
StatTable<DISTRICT_STAT>& SegmentStatistics();

// The text of a NUL-terminated UTF-16 field of a row.
QString StatText(const char16_t* field);
// Puts the text into a field of `size` units, cut to size - 1 and NUL-terminated.
void SetStatText(char16_t* field, int size, const QString& text);

}  // namespace velm::registers
