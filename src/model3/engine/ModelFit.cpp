/*
 * Fits the linear, multiplicative and exponential regressions of a subgroup on its non-excluded
 * training analogs, scores them on both sample halves and renders their formulas. RunModelling
 * fixes the order. FitRegressionModels fills the coefficient lists, and CalcPredictions writes
 * four numbers per analog into Predicted. CalcStatistics derives errors, R² and F from those
 * predictions, SetFisherValue adds the table F, and CalcStudent needs the ScaleTrain that the
 * statistics set. Any step may mark a model Failed; the statistics, Student values and formula
 * then pass that model over.
 */
#include "ModelFit.h"
#include "Correlations.h"
#include "Regression.h"
#include "Sample.h"
#include <algorithm>
#include <cmath>

namespace velm::model3 {

namespace {

// Only values above this floor are logged; a value at or below it, or NaN, fails the logarithmic
// models.
constexpr double kLogFloor = 0.00001;
// An exponent of 1000 or more, or an e^b of 3e20 or more, fails the model instead of overflowing.
constexpr double kMaxIntercept = 3e20;
constexpr double kMaxInterceptLog = 1000.0;

void fail(ModelState& state, ModelKind kind) { state.Model(kind).Failed = 1.0; }

// Fills a coefficient list from a solve; a logarithmic model's intercept is e^b0 within bounds.
void fillCoefficients(ModelState& state, ModelKind kind, const std::vector<double>& b, const std::vector<double>& d) {
    // Slopes are kept as solved. The linear intercept is kept as b0, while the logarithmic models
    // were solved for ln y, so their intercept is stored as e^b0. When a bound trips, the model
    // fails and koef[0] keeps its default.
    std::vector<KOEF_MODEL_DATA>& koef = state.Koef(kind);
    koef.assign(b.size(), KOEF_MODEL_DATA());
    for (size_t k = 1; k < b.size(); ++k) koef[k].Koef = b[k], koef[k].Diag = d[k];
    if (kind == ModelKind::Linear) {
        koef[0].Koef = b[0], koef[0].Diag = d[0];
        return;
    }
    if (b[0] < kMaxInterceptLog && std::exp(b[0]) < kMaxIntercept) {
        koef[0].Koef = std::exp(b[0]);
        koef[0].Diag = d[0];
    } else {
        fail(state, kind);
    }
}

// b and d are sized to n (intercept plus m factors) before the solve writes into them; d holds the
// values stored as Diag, whose square root scales the Student value.
bool solve(const std::vector<double>& data, int n, int N, std::vector<double>& b, std::vector<double>& d) {
    b.assign(n, 0.0);
    d.assign(n, 0.0);
    return CalcRegression(data.data(), n, N, d.data(), b.data());
}

}  // namespace

// One to eight factors each have their own F-table column, 9 to 12 share K12, 13 to 24 share K24,
// and more use KM.
QString FisherColumn(int m) {
    if (m <= 8) return QStringLiteral("K") + QString::number(m);
    if (m <= 12) return QStringLiteral("K12");
    if (m <= 24) return QStringLiteral("K24");
    return QStringLiteral("KM");
}

// Training analogs are sample rows 0, 2, 4 ...; excluded ones are not counted.
int TrainingAnalogCount(const ModelState& state) {
    int n = 0;
    for (int r = 0; r < state.analogCount(); r += 2)
        if (!state.excluded(r)) ++n;
    return n;
}

bool TooFewAnalogs(const ModelState& state) {
    const int m = static_cast<int>(state.ModelIdx.size());
    // At least three analogs per factor plus three are needed: 2 factors need 9 non-excluded
    // training analogs. With no factors the count is never too few.
    return m > 0 && TrainingAnalogCount(state) < 3 * m + 3;
}

bool FitRegressionModels(ModelState& state) {
    if (!state.hasSample()) return false;
    const int nt = TrainingAnalogCount(state);
    if (nt <= 1) return false;
    // A fit needs two or more training analogs and at least one factor marked for modelling;
    // ModelIdx is rebuilt from the Modeling flags on every fit.
    state.ModelIdx.clear();
    for (int j = 0; j < state.factorCount(); ++j)
        if (state.FactorArr[j].Modeling) state.ModelIdx.push_back(j);
    const int m = static_cast<int>(state.ModelIdx.size());
    if (m == 0) return false;
    const int n = m + 1;
    // Column-major fitting data: y, then x1 .. xm, over the non-excluded training rows.
    std::vector<double> data(static_cast<size_t>(n) * nt);
    int t = 0;
    for (int r = 0; r < state.analogCount(); r += 2) {
        if (state.excluded(r)) continue;
        data[t] = state.cost(r);
        // With nt = 5 and m = 2, y sits at 0..4, x1 at 5..9 and x2 at 10..14.
        for (int k = 0; k < m; ++k) data[static_cast<size_t>(k + 1) * nt + t] = state.at(r, state.ModelIdx[k]);
        ++t;
    }
    // A model whose solve fails below keeps an empty list.
    state.KoefLin.clear();
    state.KoefMul.clear();
    state.KoefExp.clear();
    std::vector<double> b, d;
    if (solve(data, n, nt, b, d))
        fillCoefficients(state, ModelKind::Linear, b, d);
    else
        fail(state, ModelKind::Linear);

    // y is logged in place, so both logarithmic fits use ln y; one y at or below the floor fails
    // both of them.
    bool logY = true;
    for (int i = 0; i < nt && logY; ++i) {
        if (!(data[i] > kLogFloor)) logY = false;
        else data[i] = std::log(data[i]);
    }
    if (!logY) {
        fail(state, ModelKind::Exponential);
        fail(state, ModelKind::Multiplicative);
        return true;
    }
    // The exponential model fits ln y on the raw factors, so it is solved before the factor
    // columns are logged.
    if (solve(data, n, nt, b, d))
        fillCoefficients(state, ModelKind::Exponential, b, d);
    else
        fail(state, ModelKind::Exponential);

    // Logging the factor columns in place makes the next solve fit ln y on ln x. A value at or
    // below the floor fails only the multiplicative model, and the exponential result stands.
    for (size_t i = nt; i < data.size(); ++i) {
        if (!(data[i] > kLogFloor)) {
            fail(state, ModelKind::Multiplicative);
            return true;
        }
        data[i] = std::log(data[i]);
    }
    if (solve(data, n, nt, b, d))
        fillCoefficients(state, ModelKind::Multiplicative, b, d);
    else
        fail(state, ModelKind::Multiplicative);
    return true;
}

void CalcPredictions(ModelState& state) {
    const int A = state.analogCount();
    const int m = static_cast<int>(state.ModelIdx.size());
    // Every analog is predicted, both halves and excluded rows alike; column 3 keeps the excluded
    // flag.
    state.Predicted.assign(static_cast<size_t>(A) * 4, 0.0);
    MODEL_DATA& lin = state.Model(ModelKind::Linear);
    MODEL_DATA& mul = state.Model(ModelKind::Multiplicative);
    MODEL_DATA& ex = state.Model(ModelKind::Exponential);
    // A model is used only when it is not failed and holds an intercept plus one coefficient per
    // factor.
    auto usable = [&](ModelKind kind) { return !state.Model(kind).isFailed() && static_cast<int>(state.Koef(kind).size()) == m + 1; };
    for (int r = 0; r < A; ++r) {
        // usable is rechecked per row. Once a model fails on some row, later rows get 0 for it
        // while earlier rows keep their values.
        const bool doLin = usable(ModelKind::Linear), doMul = usable(ModelKind::Multiplicative), doExp = usable(ModelKind::Exponential);
        double L = doLin ? state.KoefLin[0].Koef : 0.0;
        double P = doMul ? state.KoefMul[0].Koef : 0.0;
        double E = 0.0;
        bool mulOk = doMul, expOk = doExp;
        for (int k = 0; k < m; ++k) {
            const double x = state.at(r, state.ModelIdx[k]);
            if (doLin) L += state.KoefLin[k + 1].Koef * x;
            if (mulOk) {
                // The multiplicative value is the intercept times the product of x^a. A non-finite
                // result, such as a negative x under a fractional power or an overflow, fails the
                // model.
                P *= std::pow(x, state.KoefMul[k + 1].Koef);
                if (!std::isfinite(P)) mulOk = false;
            }
            if (expOk) {
                E += state.KoefExp[k + 1].Koef * x;
                if (!std::isfinite(E)) expOk = false;
            }
        }
        if (doMul && !mulOk) mul.Failed = 1.0;
        double V = 0.0;
        if (expOk) {
            // The exponent is bounded as in fillCoefficients before e^E is taken.
            if (E < kMaxInterceptLog && std::exp(E) < kMaxIntercept)
                V = state.KoefExp[0].Koef * std::exp(E);
            else
                expOk = false;
        }
        if (doExp && !expOk) ex.Failed = 1.0;
        // A non-finite linear value fails the model but is still written to its column.
        if (doLin && !std::isfinite(L)) lin.Failed = 1.0;
        double* row = &state.Predicted[static_cast<size_t>(r) * 4];
        row[0] = L, row[1] = mulOk ? P : 0.0, row[2] = V, row[3] = state.excluded(r) ? 1.0 : 0.0;
    }
}

void CalcStatistics(ModelState& state) {
    const int A = state.analogCount();
    const int m = static_cast<int>(state.ModelIdx.size());
    // Counts and means cover non-excluded analogs of each half; below, index 0 collects training
    // sums and index 1 control sums.
    int nt = 0, nc = 0;
    double sumT = 0.0, sumC = 0.0;
    for (int r = 0; r < A; ++r) {
        if (state.excluded(r)) continue;
        if (ModelState::isTrainingRow(r)) ++nt, sumT += state.cost(r);
        else ++nc, sumC += state.cost(r);
    }
    const double meanT = nt > 0 ? sumT / nt : 0.0, meanC = nc > 0 ? sumC / nc : 0.0;
    for (ModelKind kind : kModelKinds) {
        MODEL_DATA& model = state.Model(kind);
        if (model.isFailed() || state.Predicted.empty()) continue;
        const int column = static_cast<int>(kind) - 1;
        double R[2] = {0, 0}, SSE[2] = {0, 0}, SST[2] = {0, 0};
        for (int r = 0; r < A; ++r) {
            if (state.excluded(r)) continue;
            const int s = ModelState::isTrainingRow(r) ? 0 : 1;
            const double y = state.cost(r);
            const double v = state.Predicted[static_cast<size_t>(r) * 4 + column];
            // The relative error divides by the market value, so a zero market value stops the
            // run.
            if (y == 0.0)
                throw ModelError(kModellingRunError);
            // Example: y = 100 and v = 90 add 0.1 to R. Over 10 analogs, an R of 1.5 gives an
            // error of 15 %.
            R[s] += std::fabs(v - y) / y;
            SSE[s] += (y - v) * (y - v);
            const double dev = y - (s == 0 ? meanT : meanC);
            SST[s] += dev * dev;
        }
        // The scale divides by the residual degrees of freedom n - m - 1 and is skipped when these
        // are zero.
        if (nt != m + 1) model.ScaleTrain = R[0] / (nt - m - 1);
        if (nc != m + 1) model.ScaleControl = R[1] / (nc - m - 1);
        if (nt == 0) model.Failed = 1.0; else model.ErrTrain = R[0] / nt * 100.0;
        if (nc == 0) model.Failed = 1.0; else model.ErrControl = R[1] / nc * 100.0;
        // Near-zero total variation, as when all y are equal, leaves R² undefined and fails the
        // model.
        if (std::fabs(SST[0]) > 0.0001) model.R2Train = 1.0 - SSE[0] / SST[0]; else model.Failed = 1.0;
        if (std::fabs(SST[1]) > 0.0001) model.R2Control = 1.0 - SSE[1] / SST[1]; else model.Failed = 1.0;
        // F = (n - m - 1)·R² / (m·(1 - R²)): n = 10, m = 2 and R² = 0.8 give 7·0.8/0.4 = 14. An R²
        // near 1 gives 3e10 instead of a division by zero.
        auto fisher = [m](int n, double r2) {
            return std::fabs(1.0 - r2) > 0.0001 ? (n - m - 1) * r2 / (m * (1.0 - r2)) : 3e10;
        };
        model.FTrain = fisher(nt, model.R2Train);
        model.FControl = fisher(nc, model.R2Control);
    }
}

void SetFisherValue(ModelState& state, const FisherLookup& fisher) {
    const int m = static_cast<int>(state.ModelIdx.size());
    // Without a lookup the table F is 0, which JudgeFTrain reads as Neutral. The degrees of
    // freedom come from TrainCount, and every model, failed or not, gets the same value.
    const double value = fisher ? fisher(FisherColumn(m), state.TrainCount - m - 1) : 0.0;
    for (MODEL_DATA& model : state.Models) model.FTable = value;
}

void CalcStudent(ModelState& state) {
    const int m = static_cast<int>(state.ModelIdx.size());
    for (ModelKind kind : kModelKinds) {
        MODEL_DATA& model = state.Model(kind);
        // Every model first gets m zeros, so a failed model shows zero Student values.
        model.Student.assign(m, 0.0);
    }
    for (int k = 0; k < m; ++k) {
        for (ModelKind kind : kModelKinds) {
            MODEL_DATA& model = state.Model(kind);
            std::vector<KOEF_MODEL_DATA>& koef = state.Koef(kind);
            if (model.isFailed() || static_cast<int>(koef.size()) != m + 1) continue;
            KOEF_MODEL_DATA& e = koef[k + 1];
            e.Student = 0.0;
            // Diag outside [0, 3e50) leaves the value 0. Otherwise t = |a| /
            // (sqrt(Diag)·ScaleTrain), and a zero scale stops the run.
            if (e.Diag >= 0.0 && e.Diag < 3e50) {
                const double scale = std::sqrt(e.Diag) * model.ScaleTrain;
                if (scale == 0.0)
                    throw ModelError(kModellingRunError);
                e.Student = std::fabs(e.Koef / scale);
            }
            model.Student[k] = e.Student;
        }
    }
}

// Mapping -0.0 to 0.0 keeps %G from printing a minus sign on zero.
QString FormulaNumber(double v) { return QString::asprintf("%G", v == 0.0 ? 0.0 : v); }

// The scale is the largest of |y| (|ln y| for logarithmic models) and each term: |c| (|ln c| for a
// logarithmic intercept), or |a|·max|x| (max|ln x| for multiplicative). A term below 1e-9 of the
// scale shows as 0, so a scale of 2e6 and a term of 1e-4 give 0. A logarithmic intercept is
// returned as is.
double ShownCoefficient(const ModelState& state, ModelKind kind, int index) {
    const std::vector<KOEF_MODEL_DATA>& koef = state.Koef(kind);
    const int m = static_cast<int>(state.ModelIdx.size());
    if (index < 0 || index >= static_cast<int>(koef.size())) return 0.0;
    const double a = koef[size_t(index)].Koef;
    const bool logarithmic = kind != ModelKind::Linear;
    if ((logarithmic && index == 0) || !state.hasSample() || static_cast<int>(koef.size()) != m + 1) return a;
    // The largest magnitude of the fitted side and of each term over the training analogs.
    auto scaled = [](double v, bool takeLog) { return takeLog ? (v > 0 ? std::fabs(std::log(v)) : 0.0) : std::fabs(v); };
    double scale = 0.0;
    std::vector<double> factorMax(size_t(m), 0.0);
    for (int r = 0; r < state.analogCount(); r += 2) {
        if (state.excluded(r)) continue;
        scale = std::max(scale, scaled(state.cost(r), logarithmic));
        for (int k = 0; k < m; ++k)
            factorMax[size_t(k)] = std::max(factorMax[size_t(k)], scaled(state.at(r, state.ModelIdx[size_t(k)]), kind == ModelKind::Multiplicative));
    }
    auto term = [&](int i) {
        const double c = std::fabs(koef[size_t(i)].Koef);
        if (i == 0) return logarithmic ? std::fabs(std::log(c)) : c;
        return c * factorMax[size_t(i - 1)];
    };
    for (int i = 0; i <= m; ++i) scale = std::max(scale, term(i));
    return scale > 0.0 && term(index) < 1e-9 * scale ? 0.0 : a;
}

QString ModelFormula(const ModelState& state, ModelKind kind) {
    const QString error = QStringLiteral("УПКС = ОШИБКА");
    const int k = static_cast<int>(kind);
    if (k < 1 || k > 3) return error;
    const std::vector<KOEF_MODEL_DATA>& koef = state.Koef(kind);
    const int m = static_cast<int>(state.ModelIdx.size());
    // A failed model, or a coefficient list that does not match the factors, gives the error text.
    if (state.Model(kind).isFailed() || static_cast<int>(koef.size()) != m + 1) return error;
    QString text = QStringLiteral("УПКС = ") + FormulaNumber(ShownCoefficient(state, kind, 0));
    auto fno = [&](int i) { return state.FactorArr[state.ModelIdx[i]].FNo; };
    auto a = [&](int i) { return FormulaNumber(ShownCoefficient(state, kind, i)); };
    // Factors are named by FNo: linear appends +a*F per factor, multiplicative *F^a, and
    // exponential one *EXP(a1*F1+a2*F2...).
    switch (kind) {
    case ModelKind::Linear:
        for (int i = 0; i < m; ++i) text += QStringLiteral("+") + a(i + 1) + QStringLiteral("*") + fno(i);
        break;
    case ModelKind::Multiplicative:
        for (int i = 0; i < m; ++i) text += QStringLiteral("*") + fno(i) + QStringLiteral("^") + a(i + 1);
        break;
    case ModelKind::Exponential: {
        QStringList terms;
        for (int i = 0; i < m; ++i) terms << a(i + 1) + QStringLiteral("*") + fno(i);
        text += QStringLiteral("*EXP(") + terms.join(QLatin1Char('+')) + QStringLiteral(")");
        break;
    }
    }
    return text;
}

Quality JudgeFTrain(const MODEL_DATA& m) {
    // A table F of about zero (no lookup) gives no judgement; otherwise the training F must exceed
    // it.
    if (m.FTable <= 0.001) return Quality::Neutral;
    return m.FTrain > m.FTable ? Quality::Good : Quality::Bad;
}
Quality JudgeR2Train(const MODEL_DATA& m) { return m.R2Train >= 0.65 ? Quality::Good : Quality::Bad; }
Quality JudgeR2Control(const MODEL_DATA& m) { return m.R2Control >= 0.6 ? Quality::Good : Quality::Bad; }
Quality JudgeErrTrain(const MODEL_DATA& m) { return m.ErrTrain <= 40.0 ? Quality::Good : Quality::Bad; }
Quality JudgeErrControl(const MODEL_DATA& m) {
    // The control error may reach 1.5 times the training error but never more than 50: training 20
    // % allows 30 %, and training 40 % allows 50 %.
    return m.ErrControl <= std::min(1.5 * m.ErrTrain, 50.0) ? Quality::Good : Quality::Bad;
}

RunOutcome RunModelling(ModelState& state, const std::vector<AnalogRow>& analogs, const FisherLookup& fisher) {
    // Every run starts from a reset state. No analogs, no factors or failed correlations mean no
    // sample, and a fit that cannot start means no models.
    ResetModellingRun(state);
    if (analogs.empty() || state.FactorArr.empty()) return RunOutcome::NoSample;
    BuildSample(state, analogs);
    ApplyLabels(state);
    if (!CalcCorrelations(state)) return RunOutcome::NoSample;
    if (!FitRegressionModels(state)) return RunOutcome::NoModels;
    CalcPredictions(state);
    CalcStatistics(state);
    SetFisherValue(state, fisher);
    CalcStudent(state);
    return RunOutcome::Fitted;
}

}  // namespace velm::model3

namespace velm::model3 {

QStringList FactorInfoLines(const FACTOR& f) {
    QStringList lines;
    // Each warning is numbered by its place in the list; a range warning is followed by two lines
    // with both ranges to two decimals.
    auto add = [&](const QString& text) { lines << QString::number(lines.size() + 1) + QStringLiteral(". ") + text; };
    auto range = [](const char* label, double lo, double hi) { return QString::asprintf("%s: от %.2f до %.2f", label, lo, hi); };
    const QString F = f.FNo;
    if (f.EmptyTrain) add(QStringLiteral("Фактор %1 содержит пустые значения в обучающей выборке.").arg(F));
    if (f.EmptyControl) add(QStringLiteral("Фактор %1 содержит пустые значения в контрольной выборке.").arg(F));
    if (f.EmptyGroup) add(QStringLiteral("Фактор %1 содержит пустые значения в участках подгруппы.").arg(F));
    if (f.Numeric && f.RangeControl) {
        add(QStringLiteral("Диапазон значений фактора %1 значительно отличается в обучающей выборке и в контрольной выборке.").arg(F));
        lines << range("Обучающая  ", f.MinTrain, f.MaxTrain) << range("Контрольная", f.MinControl, f.MaxControl);
    }
    if (f.Numeric && f.RangeGroup) {
        add(QStringLiteral("Диапазон значений фактора %1 значительно отличается в обучающей выборке и в таблице участков подгруппы.").arg(F));
        lines << range("Обучающая", f.MinTrain, f.MaxTrain) << range("Участки  ", f.MinGroup, f.MaxGroup);
    }
    // For a qualitative factor, one line reports that some code has no training analogs.
    if (!f.Numeric)
        for (const FactorCode& code : f.Codes)
            if (code.Costs.empty()) {
                add(QStringLiteral("Не все значения фактора %1 представлены в обучающей выборке.").arg(F));
                break;
            }
    // A |Korel| under 0.01 adds the line saying the factor does not correlate.
    if (std::fabs(f.Korel) < 0.01) add(QStringLiteral("Фактор %1 не коррелирует с УПКС.").arg(F));
    return lines;
}

}  // namespace velm::model3
