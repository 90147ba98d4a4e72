#pragma once
// The three regression models of a subgroup (linear, multiplicative, exponential) fitted on the
// training analogs over the factors chosen for modelling, their predictions for every analog,
// their quality statistics on the training and control samples, the tabulated Fisher value and
// the Student statistics of the coefficients; and the model formulas.
#include "ModelState.h"
#include "Sample.h"
#include <functional>

namespace velm::model3 {

// Fisher table column for m model factors: "K1".."K8", "K12", "K24", "KM".
QString FisherColumn(int modelFactors);
// The tabulated Fisher value of a column for df degrees of freedom: the value of the first row
// whose NM1 is at least df, 0 when none.
using FisherLookup = std::function<double(const QString& column, int df)>;

// Fits the three models. Returns false when no model can be tried (no sample, at most one
// training analog, no model factor); true otherwise, also when every model failed.
bool FitRegressionModels(ModelState& state);
// Number of non-excluded training analogs.
int TrainingAnalogCount(const ModelState& state);
// True when there are fewer training analogs than 3 per model coefficient.
bool TooFewAnalogs(const ModelState& state);

// Each model's value for every analog row; a fault fails the model.
void CalcPredictions(ModelState& state);
// Errors, R2 and F of every model that has not failed. Throws ModelError when an analog's
// specific value is 0 (its relative error cannot be formed).
void CalcStatistics(ModelState& state);
// FTable of the three models.
void SetFisherValue(ModelState& state, const FisherLookup& fisher);
// Student statistics of the model coefficients. Throws ModelError when a model's ScaleTrain is 0.
void CalcStudent(ModelState& state);

// "УПКС = ..." as the report writes it; "УПКС = ОШИБКА" for a failed or unfitted model.
QString ModelFormula(const ModelState& state, ModelKind kind);
// A number as the formulas write it (general format, six significant digits; never "-0").
QString FormulaNumber(double v);
// Coefficient `index` (0: the intercept) of a model as it is shown: 0 when its term is zero up to
// the rounding of the fit, that is below a billionth of the largest value the fit adds up over
// its training analogs (the specific values, or their logarithms for the two logarithmic models);
// else the coefficient itself. The intercepts of the logarithmic models are factors, never zeroed.
double ShownCoefficient(const ModelState& state, ModelKind kind, int index);

// The quality judgement of one figure of a model.
enum class Quality { Neutral, Good, Bad };
Quality JudgeFTrain(const MODEL_DATA& m);
Quality JudgeR2Train(const MODEL_DATA& m);
Quality JudgeR2Control(const MODEL_DATA& m);
Quality JudgeErrTrain(const MODEL_DATA& m);
Quality JudgeErrControl(const MODEL_DATA& m);

// The whole modelling run over a subgroup's analogs: sample, labels, correlations, fit,
// predictions, statistics, Fisher value and Student statistics. ModelError (and errors of the
// Fisher lookup) end the run with what had been computed up to then.
enum class RunOutcome { NoSample, NoModels, Fitted };
RunOutcome RunModelling(ModelState& state, const std::vector<AnalogRow>& analogs, const FisherLookup& fisher);

}  // namespace velm::model3

namespace velm::model3 {

// The data problems of a factor as the factor's information log lists them; each problem's
// first line is numbered by the count of lines before it plus one.
QStringList FactorInfoLines(const FACTOR& f);

}  // namespace velm::model3
