/*
 * Fills a ModelState's sample matrix from the analog rows and judges every factor. BuildSample
 * writes one row per analog: the factor values, then the cost, then an exclusion flag. It gathers
 * training and control ranges and empty flags from the analogs that are not excluded. The judge
 * functions then set Status from these and from the group fields that AccumulateGroupValues fills.
 * ResetModellingRun clears a previous run's models and per-factor results.
 */
#include "Sample.h"
#include <algorithm>
#include <cmath>

namespace velm::model3 {

void AccumulateGroupValues(std::vector<FACTOR>& factors, const std::vector<PlotValues>& plots) {
    for (const PlotValues& plot : plots) {
        // Positions beyond the shorter of the factor list and the plot's values are ignored.
        for (size_t j = 0; j < factors.size() && j < plot.size(); ++j) {
            FACTOR& f = factors[j];
            // A missing value on any plot marks the factor as having empties in the group;
            // qualitative factors get only this flag.
            if (!plot[j]) {
                f.EmptyGroup = true;
            } else if (f.Numeric) {
                f.MinGroup = std::min(f.MinGroup, *plot[j]);
                f.MaxGroup = std::max(f.MaxGroup, *plot[j]);
            }
        }
    }
}

void ResetModellingRun(ModelState& state) {
    state.ResetModels();
    state.ClearModelState();
    state.TrainCount = 0;
    for (FACTOR& f : state.FactorArr) f.ResetRunResults();
}

namespace {

// A ratio of two differences of the figures, rounded to the digits the figures carry, so that
// an excess of exactly a tenth (0.10000000000000002 as computed) is a tenth at the bound.
double excessRatio(double excess, double width) {
    constexpr double kDigits = 1e9;
    // Example: training 1.0..2.0 and a set minimum of 0.9 compute 0.10000000000000009; after
    // rounding to nine digits this is exactly 0.1, which meets the flag bound.
    return std::round(excess / width * kDigits) / kDigits;
}

// Checks one set's range against the training range; returns whether the flag is to be set
// and raises `excess` to the largest relative excess seen.
bool outsideTraining(const FACTOR& f, double setMin, double setMax, double& excess) {
    const double w = f.MaxTrain - f.MinTrain;
    bool flag = false;
    // When the training width is about zero (all training values equal), the check is skipped and
    // no flag is set.
    if (f.MinTrain > setMin && std::fabs(w) > 0.0001) {
        const double ratio = excessRatio(f.MinTrain - setMin, w);
        excess = std::max(excess, ratio);
        if (ratio >= kRangeExcessFlag) flag = true;
    }
    if (f.MaxTrain < setMax && std::fabs(w) > 0.0001) {
        const double ratio = excessRatio(setMax - f.MaxTrain, w);
        excess = std::max(excess, ratio);
        if (ratio >= kRangeExcessFlag) flag = true;
    }
    return flag;
}

void judgeNumeric(FACTOR& f) {
    // For a numeric factor, Status 2 means fit; 0 means unfit because some set has an empty value.
    f.Status = (f.EmptyTrain || f.EmptyControl || f.EmptyGroup) ? 0 : 2;
    double groupExcess = 0.0;
    f.RangeGroup = outsideTraining(f, f.MinGroup, f.MaxGroup, groupExcess);
    // The flag is set from a ratio of 0.1, but the factor is unfit only above 0.1, so exactly a
    // tenth shows the flag and keeps the factor fit.
    if (f.Status != 0 && f.RangeGroup && groupExcess > kRangeExcessFlag) f.Status = 0;
    double controlExcess = 0.0;
    f.RangeControl = outsideTraining(f, f.MinControl, f.MaxControl, controlExcess);
    if (f.Status != 0 && f.RangeControl && controlExcess > kRangeExcessFlag) f.Status = 0;
}

void judgeQualitative(FACTOR& f) {
    // A factor left without values has nothing to label: unfit, rather than fit with no labels.
    if (f.Codes.empty()) {
        f.Status = 0;
        return;
    }
    // Status becomes the smallest number of training costs over the codes. A code never seen among
    // training analogs therefore gives 0. Example: codes with 3, 1 and 4 costs give Status 1.
    size_t k = 10000;
    for (const FactorCode& code : f.Codes) k = std::min(k, code.Costs.size());
    f.Status = (f.EmptyTrain || f.EmptyControl || f.EmptyGroup) ? 0 : static_cast<int>(k);
}

}  // namespace

void BuildSample(ModelState& state, const std::vector<AnalogRow>& analogs) {
    const int F = state.factorCount();
    const int A = static_cast<int>(analogs.size());
    if (A == 0) return;
    state.SampleCols = F + 2;
    state.SampleRows = A + 2;
    // The sample has two rows and two columns beyond the analogs and factors; column F holds the
    // cost and F+1 the exclusion flag, and everything starts at zero.
    state.Sample.assign(static_cast<size_t>(state.SampleCols) * state.SampleRows, 0.0);
    state.TrainCount = 0;
    for (int r = 0; r < A; ++r) {
        const AnalogRow& analog = analogs[r];
        const bool training = ModelState::isTrainingRow(r);
        // Only training rows that are not excluded count toward TrainCount.
        if (training && !analog.Exclude) ++state.TrainCount;
        const double cost = analog.SCCost.value_or(0.0);
        for (int j = 0; j < F; ++j) {
            FACTOR& f = state.FactorArr[j];
            const std::optional<double> value = j < static_cast<int>(analog.values.size()) ? analog.values[j] : std::nullopt;
            // A missing value is stored as 0, and qualitative codes are truncated toward zero.
            const double x = f.Numeric ? value.value_or(0.0) : std::trunc(value.value_or(0.0));
            state.at(r, j) = x;
            // An excluded analog keeps its row values but takes no part in the ranges, the empty
            // flags or the code costs.
            if (analog.Exclude) continue;
            if (!training) {
                if (!value) f.EmptyControl = true;
                if (f.Numeric) f.MinControl = std::min(f.MinControl, x), f.MaxControl = std::max(f.MaxControl, x);
                continue;
            }
            if (!value) f.EmptyTrain = true;
            if (f.Numeric) {
                f.MinTrain = std::min(f.MinTrain, x), f.MaxTrain = std::max(f.MaxTrain, x);
            } else {
                const QString code = QString::number(static_cast<qint64>(x));
                // The cost is recorded under the matching code; a code absent from the list
                // contributes nothing.
                for (FactorCode& c : f.Codes)
                    if (c.Code == code) {
                        c.Costs.push_back(cost);
                        break;
                    }
            }
        }
        state.at(r, F) = cost;
        state.at(r, F + 1) = analog.Exclude ? 1.0 : 0.0;
    }
    for (FACTOR& f : state.FactorArr) {
        if (f.Numeric)
            judgeNumeric(f);
        else
            judgeQualitative(f);
    }
}

}  // namespace velm::model3
