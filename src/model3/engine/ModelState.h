#pragma once
// The modelling state of one subgroup: its factors, the analog sample, the pair correlations,
// the three models' coefficients and statistics and the predictions.
#include "ModelRecords.h"
#include <array>
#include <vector>

namespace velm::model3 {

struct ModelState {
    std::vector<FACTOR> FactorArr;
    // Indexes into FactorArr of the factors with Modeling set, ascending: the model factor order.
    std::vector<int> ModelIdx;
    // Row-major, SampleCols = F + 2 (factors, SCCost, exclusion flag), SampleRows = A + 2
    // (analogs, column means, sums of squared deviations).
    std::vector<double> Sample;
    int SampleCols = 0;
    int SampleRows = 0;
    int TrainCount = 0;
    // Four doubles per analog row: linear, multiplicative, exponential value, exclusion flag.
    std::vector<double> Predicted;
    // F x F absolute pair correlations.
    std::vector<double> PairKorel;
    std::vector<KOEF_MODEL_DATA> KoefLin, KoefMul, KoefExp;
    std::array<MODEL_DATA, 3> Models;

    ModelState();

    int factorCount() const { return static_cast<int>(FactorArr.size()); }
    bool hasSample() const { return !Sample.empty(); }
    int analogCount() const { return SampleRows > 2 ? SampleRows - 2 : 0; }
    double& at(int row, int column) { return Sample[static_cast<size_t>(row) * SampleCols + column]; }
    double at(int row, int column) const { return Sample[static_cast<size_t>(row) * SampleCols + column]; }
    double cost(int row) const { return at(row, SampleCols - 2); }
    bool excluded(int row) const { return at(row, SampleCols - 1) >= 0.5; }
    static bool isTrainingRow(int row) { return row % 2 == 0; }

    std::vector<KOEF_MODEL_DATA>& Koef(ModelKind kind);
    const std::vector<KOEF_MODEL_DATA>& Koef(ModelKind kind) const;
    MODEL_DATA& Model(ModelKind kind) { return Models[static_cast<int>(kind) - 1]; }
    const MODEL_DATA& Model(ModelKind kind) const { return Models[static_cast<int>(kind) - 1]; }

    // Sample and Predicted freed; PairKorel, the coefficient lists and ModelIdx emptied.
    void ClearModelState();
    // Everything of the three models but their names back to 0.
    void ResetModels();
};

inline constexpr std::array<ModelKind, 3> kModelKinds{ModelKind::Linear, ModelKind::Multiplicative, ModelKind::Exponential};

}  // namespace velm::model3
