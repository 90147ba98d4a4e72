#pragma once
// The value columns of a plot in the list of every plot, computed in C++ from the stored columns
// as the list's SQL computes them (CostColumns, family AllParcels), to the last bit. A list
// sorted by one of them then orders its keys from one flat read of Parcels instead of stepping
// the nested SQL of the value chain for every plot.
#include "MinCostRule.h"
#include "RegisterSettings.h"
#include "SqlArithmetic.h"
#include "platform/db/SqlFunctions.h"
#include <QString>
#include <QVariantMap>
#include <cmath>
#include <optional>
#include <vector>

namespace velm::db { class Connection; }

namespace velm::registers {

// The stored columns of a plot that its total is computed from (SQL NULL as empty).
struct RegisterPlotInputs {
    std::optional<qint64> calcNo;
    std::optional<double> area, cost, scCost, curCost, servitut, servitutPercent, avSCCost;
};

// Every computed value column of the list, named as the list names it.
struct RegisterPlotTotals {
    std::optional<double> avSCCost, curCost, curSCCost, scCost2, cost2, servitutCost, servitutSCCost, servitutSCCost2,
        servitutCost2, totalCost, totalSCCost;
    // The adjusted value, the total or the specific total was computed but is no figure in range:
    // the chain left it (and what follows from it) without a value.
    bool outOfRange = false;
};

// The same in plain doubles, NaN standing for NULL (SQLite has no NaN value: every NaN result of
// its arithmetic is NULL, so the two agree to the last bit); a NULL type as 0, which no chain
// reads as a type of its own.
struct PlainPlotInputs {
    qint64 calcNo = 0;
    double area, cost, scCost, curCost, servitut, servitutPercent, avSCCost;
};
struct PlainPlotTotals {
    double avSCCost, curCost, curSCCost, scCost2, cost2, servitutCost, servitutSCCost, servitutSCCost2, servitutCost2,
        totalCost, totalSCCost;
    bool outOfRange;  // as RegisterPlotTotals::outOfRange
};

// The member of RegisterPlotTotals that holds the list's column `name` (any letter case);
// nothing for a column the chain does not compute.
using TotalsColumn = std::optional<double> RegisterPlotTotals::*;
std::optional<TotalsColumn> ChainColumn(const QString& name);

// The list shows negative and tiny values and specific values as 0 before it computes on; the
// valuation results compute on from the stored figures (otherwise the same chain).
enum class TinyValues { ShownAsZero, AsStored };

class AllPlotsTotalChain {
public:
    AllPlotsTotalChain(const RegisterSettings& s, const MinCostRule& rule, TinyValues tiny = TinyValues::ShownAsZero);
    RegisterPlotTotals operator()(const RegisterPlotInputs& p) const;
    [[gnu::always_inline]] PlainPlotTotals operator()(const PlainPlotInputs& p) const;

private:
    RegisterSettings s_;
    MinCostRule rule_;
    bool clampTiny_;
    FigureScale sd_, vd_;  // the rounding scales of specific values and of values
};

// In the header, so that a loop that wants one column of the chain leaves out the steps it
// does not need.
inline PlainPlotTotals AllPlotsTotalChain::operator()(const PlainPlotInputs& p) const {
    using namespace sqlreal;
    const FigureScale sd = sd_, vd = vd_;
    const bool type6ByValue = s_.typeCost6 != 1;
    const auto valueType = [&](bool withType6) {
        const qint64 t = p.calcNo;
        return t == 2 || t == 4 || t == 7 || (withType6 && t == 6);
    };
    const auto shown = [this](double x) { return clampTiny_ ? clampTiny(x) : x; };
    PlainPlotTotals t;
    t.avSCCost = roundAt(p.avSCCost, sd);
    t.curCost = roundAt(p.curCost, vd);
    t.curSCCost = roundAt(div(t.curCost, p.area), sd);
    t.scCost2 = roundAt(valueType(type6ByValue) ? div(shown(p.cost), p.area) : shown(p.scCost), sd);
    t.cost2 = type6ByValue ? roundAt(valueType(true) ? shown(p.cost) : shown(t.scCost2) * p.area, vd)
                           : roundAt(valueType(false) ? p.cost : t.scCost2 * p.area, vd);
    // On the list of every type the percent adjustment applies to the value itself.
    double servitutCost;
    if (nonZero(p.servitut)) servitutCost = t.cost2 + p.servitut;
    else if (nonZero(p.servitutPercent)) servitutCost = t.cost2 + div(t.cost2 * p.servitutPercent, 100.0);
    else servitutCost = t.cost2;
    // A computed value that is no figure in range is none (in_value_range), and the plot is marked.
    const auto kept = [&t](double raw) {
        const double v = inValueRange(raw);
        t.outOfRange = t.outOfRange || (std::isnan(v) && !std::isnan(raw));
        return v;
    };
    t.outOfRange = false;
    t.servitutCost = kept(roundAt(servitutCost, vd));
    t.servitutSCCost = inValueRange(roundAt(div(t.servitutCost, p.area), sd));
    // A comparison with NULL is not true.
    const bool capped = t.avSCCost < t.servitutSCCost;
    t.servitutSCCost2 = roundAt(capped ? t.avSCCost : t.servitutSCCost, sd);
    t.servitutCost2 = roundAt(capped ? t.avSCCost * p.area : t.servitutCost, vd);
    t.totalCost = kept(roundAt(rule_.apply(t.servitutCost2, p.area), vd));
    t.totalSCCost = kept(roundAt(div(t.totalCost, p.area), sd));
    return t;
}

// The keys of the plots that `where` selects (a condition over Parcels' own columns with its
// named parameters, or empty), ordered by `column` (a column of the chain, see ChainColumn) as
// "ORDER BY column [DESC], ID" orders the list. Nothing for another column, or when a stored
// value is not of its column's type (a text, an integer where the SQL would divide integers):
// the list then orders by its SQL.
std::optional<std::vector<qint64>> AllPlotsKeysByChain(const db::Connection& c, const RegisterSettings& s,
                                                       const MinCostRule& rule, const QString& column,
                                                       bool descending, const QString& where,
                                                       const QVariantMap& params, size_t expectedRows = 0);

}  // namespace velm::registers
