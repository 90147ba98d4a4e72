#pragma once
// The grouped figures of the district statistics, computed over one scan of the plots: each
// plot's value chain (the register's cost columns as the statistics apply them) is computed in
// C++ once per plot, and the plots are summed per district code and slot. The
// figures are those the nested, grouped SQL of the chain gives, to the last bit: every step
// rounds as the database's ROUND does, NULLs and divisions by zero follow SQL, and the sums run
// in the order of the plots.
#include "registers/calc/MinCostRule.h"
#include "platform/db/SqlFunctions.h"
#include "registers/calc/RegisterSettings.h"
#include <QString>
#include <optional>
#include <sqlite3.h>
#include <vector>

namespace velm::db { class Connection; }

namespace velm::registers {

// A group of plots of one district code (the first 11 characters of KLADR) and slot
// (segment, type or subgroup), in the order of a GROUP BY over both (NULL first).
struct StatGroup {
    QString code;
    std::optional<qint64> slot;
    qint64 count = 0;
    double area = 0, value = 0;      // TOTAL(Area), TOTAL(TotalCost)
    std::optional<double> min, max;  // of TotalSCCost; empty when no plot of the group has one
};

// The stored columns a plot's value is computed from. SQL's NULL is a NaN: SQLite's arithmetic
// on REAL values is NULL exactly where IEEE arithmetic gives a NaN (a NULL operand, infinity
// minus infinity, zero times infinity), a division by zero aside, which the chain makes NULL.
struct PlotInputs {
    std::optional<qint64> calcNo;
    double area, cost, scCost, servitut, servitutPercent, avSCCost;
};

// What the statistics read of one plot, in the order of the plots' IDs: the row of a statement
// of ScannedPlotsSql() (ReadScannedPlot). The texts live until the statement steps on.
struct ScannedPlot {
    const unsigned char* kladr = nullptr;  // null for NULL
    int kladrBytes = 0;
    int segmentType = SQLITE_NULL;         // SegmentID: its type and, for a number, its value
    qint64 segmentInt = 0;
    double segmentReal = 0;
    PlotInputs inputs;
};
const QString& ScannedPlotsSql();
ScannedPlot ReadScannedPlot(sqlite3_stmt* st);

struct PlotTotals {
    double totalCost, totalSCCost;  // NaN for NULL
};

// The statistics' value chain of one plot. The grouped statistics apply a percent adjustment to
// the rounded specific value times the area; the reference means of the caps apply it to the
// value itself. `beforeCap`: the minimum is applied to the value before the district cap.
// While a chain exists, its thread rounds to nearest (set once, not per value).
class PlotValueChain {
public:
    enum class Percent { OnSpecificValue, OnValue };
    PlotValueChain(const RegisterSettings& s, const MinCostRule& rule, bool beforeCap, Percent percent);
    PlotTotals operator()(const PlotInputs& p) const;

private:
    bool byValue(const PlotInputs& p) const;
    RegisterSettings s_;
    const MinCostRule& rule_;
    bool beforeCap_;
    Percent percent_;
    FigureScale sd_, vd_;  // the rounding scales of specific values and of values
};

// What one scan gives: the groups, and with `withReference` the reference groups (per code,
// slot empty) of the plots of the reference use codes, with the value chain of the caps; with
// `withStamp` the stamp of the plot values it read (PlotValuesStamp).
struct ScanResult {
    std::vector<StatGroup> groups;
    std::vector<StatGroup> reference;
    bool bandsMissing = false;
    QString valuesStamp;
};

enum class ScanSlot { Segment, CalcType };

// Every plot, grouped by its segment number or its calculation type.
ScanResult ScanPlots(const db::Connection& c, const RegisterSettings& s, ScanSlot slot, bool beforeCap,
                     bool withReference, bool withStamp = false);
// The type-3 plots that `where` selects (a WHERE clause over Type3 and Parcels, or empty), all in
// slot `slot`, after the cap.
ScanResult ScanSubgroup(const db::Connection& c, const RegisterSettings& s, int slot, const QString& where);

}  // namespace velm::registers
