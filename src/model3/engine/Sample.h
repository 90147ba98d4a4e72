#pragma once
// The analog sample of a subgroup and the diagnostics of its factors: empty values, ranges of
// the control analogs and of the subgroup's plots against the training range, and whether
// every value of a qualitative factor occurs among the training analogs.
#include "ModelState.h"
#include <optional>
#include <vector>

namespace velm::model3 {

// One analog as the sample query gives it (ascending SCCost, then ID): the value of each
// factor in FactorArr order (a qualitative factor's code), missing values empty.
struct AnalogRow {
    std::vector<std::optional<double>> values;
    std::optional<double> SCCost;
    bool Exclude = false;
};

// The factor values of one type-3 plot of the subgroup, in FactorArr order.
using PlotValues = std::vector<std::optional<double>>;

// EmptyGroup, MinGroup and MaxGroup of every factor from the subgroup's plots.
void AccumulateGroupValues(std::vector<FACTOR>& factors, const std::vector<PlotValues>& plots);

// Resets the previous run (models, model state, run results of every factor).
void ResetModellingRun(ModelState& state);

// Builds Sample and TrainCount from the analogs (odd record numbers train, even ones control),
// gathers the training costs per qualitative code and judges every factor (Status, range and
// empty flags). Does nothing and leaves no sample when there are no analogs.
void BuildSample(ModelState& state, const std::vector<AnalogRow>& analogs);

// The part of a range beyond the training range, relative to its width, above which a factor
// is unfit; and the part from which the range flag is shown.
inline constexpr double kRangeExcessFlag = 0.1;

}  // namespace velm::model3
