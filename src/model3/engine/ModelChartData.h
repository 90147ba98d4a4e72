#pragma once
// What the modelling charts draw, read from a subgroup's modelling state: the market and model
// values of the analogs of one half of the sample, and the columns of a qualitative factor's
// labels with the training values behind them.
#include "ModelState.h"
#include <optional>
#include <vector>

namespace velm::model3 {

// The halves of the sample: training analogs at the odd places of the sample order (1, 3, 5 ...),
// control analogs at the even ones.
enum class SampleHalf { Training = 0, Control = 1 };
bool InSampleHalf(int sampleRow, SampleHalf half);

// One analog of the deviation chart.
struct DeviationPoint {
    int sampleRow = 0;            // row in the sample (and in the subgroup's analog list)
    double market = 0.0;          // the analog's SCCost
    std::optional<double> model;  // the model's value; empty when the model failed or was not fitted
    bool excluded = false;
};

// The analogs of one half with the values the fit gave them: the model's value is the one the
// fit computed from the same sample (a qualitative factor without labels enters with its codes,
// as the fit reads it), so chart and statistics never disagree.
std::vector<DeviationPoint> DeviationPoints(const ModelState& state, ModelKind kind, SampleHalf half);

// One column of the label chart of a qualitative factor.
struct LabelColumn {
    QString title;               // "<value text>(<code>)"
    int code = 0;
    double label = 0.0;          // where the value lies on the chart
    double mean = 0.0;           // mean specific value of its training analogs
    std::vector<double> costs;   // specific values of its training analogs
};

// The columns of a qualitative factor in ascending label order, one per value that has training
// analogs. A factor without labels (unfit for modelling) is shown at its codes, as the fit takes
// its values; each column keeps its own label, so a value without analogs shifts nothing.
std::vector<LabelColumn> LabelColumns(const FACTOR& factor);

// Horizontal place of a label inside a plot area `width` wide holding `count` columns: half a
// slot from the left for the lowest label, half a slot from the right for the highest; when all
// labels are equal, the middle.
double LabelPosition(double label, double lowest, double highest, int count, double width);

}  // namespace velm::model3
