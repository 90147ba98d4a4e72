#pragma once
// Qualitative labels (each value's mean training cost over the median of these means) and the
// correlations of the factors with the specific value and with each other.
#include "ModelState.h"

namespace velm::model3 {

// The label of the first entry with the code; throws ModelError "Не обнаружено значение
// качественного фактора!!!" when there is none.
double QualitativeFactorValue(const std::vector<QLABEL>& labels, int code);

// Labels, sorted by ascending mean, and Median of a qualitative factor whose every code has
// at least one training cost. Throws ModelError when the median is 0.
void ComputeLabels(FACTOR& factor);

// Labels every qualitative factor with a non-zero Status and replaces its codes in every analog
// row of the sample by their labels.
void ApplyLabels(ModelState& state);

// Sum over the non-excluded analog rows of (x_j - mean_j) * (x_k - mean_k).
double CalcCovariance(const ModelState& state, int j, int k);

// Means and sums of squared deviations rows, Korel and Znach of every factor, Status 0 for
// uncorrelated factors, PairKorel. With at most one non-excluded analog the model state is
// cleared instead. Returns false in that case.
bool CalcCorrelations(ModelState& state);

}  // namespace velm::model3
