#pragma once
// The total value of a plot in the list of every plot, computed in C++ from the stored columns
// as the list's SQL computes it (CostColumns, family AllParcels), to the last bit. A list
// sorted by its total then orders its keys from one flat read of Parcels instead of stepping
// the nested SQL of the value chain for every plot.
#include "MinCostRule.h"
#include "RegisterSettings.h"
#include "platform/db/SqlFunctions.h"
#include <QString>
#include <QVariantMap>
#include <optional>
#include <vector>

namespace velm::db { class Connection; }

namespace velm::registers {

// The stored columns of a plot that its total is computed from (SQL NULL as empty).
struct RegisterPlotInputs {
    std::optional<qint64> calcNo;
    std::optional<double> area, cost, scCost, servitut, servitutPercent, avSCCost;
};

struct RegisterPlotTotals {
    std::optional<double> totalCost, totalSCCost;  // the columns TotalCost and TotalSCCost
};

// The list shows negative and tiny values and specific values as 0 before it computes on; the
// valuation results compute on from the stored figures (otherwise the same chain).
enum class TinyValues { ShownAsZero, AsStored };

// While a chain exists, its thread rounds to nearest (set once, not per value).
class AllPlotsTotalChain {
public:
    AllPlotsTotalChain(const RegisterSettings& s, const MinCostRule& rule, TinyValues tiny = TinyValues::ShownAsZero);
    RegisterPlotTotals operator()(const RegisterPlotInputs& p) const;

private:
    db::NearestRounding nearest_;
    RegisterSettings s_;
    MinCostRule rule_;
    bool clampTiny_;
    double sd_, vd_;  // the rounding scales of specific values and of values
};

// The keys of the plots that `where` selects (a condition over Parcels' own columns with its
// named parameters, or empty), ordered by `column` ("TotalCost" or "TotalSCCost") as
// "ORDER BY column [DESC], ID" orders the list. Nothing for another column, or when a stored
// value is not of its column's type (a text, an integer where the SQL would divide integers):
// the list then orders by its SQL.
std::optional<std::vector<qint64>> AllPlotsKeysByTotal(const db::Connection& c, const RegisterSettings& s,
                                                       const MinCostRule& rule, const QString& column,
                                                       bool descending, const QString& where,
                                                       const QVariantMap& params);

}  // namespace velm::registers
