/*
 * Turns qualitative codes into numeric labels and measures how each factor column of a ModelState
 * sample correlates with column F, which follows the factor columns, and with the other factor
 * columns. ApplyLabels runs ComputeLabels for each active qualitative factor and rewrites that
 * factor's codes in the analog rows. CalcCorrelations then writes a means row at index A and a row
 * of squared-deviation sums at A + 1, just after the analog rows. CalcCovariance reads the means
 * at SampleRows - 2, so those rows must be filled before it is called.
 */
#include "Correlations.h"
#include <cmath>
#include <utility>

namespace velm::model3 {

double QualitativeFactorValue(const std::vector<QLABEL>& labels, int code) {
    for (const QLABEL& l : labels)
        if (l.FCode == code) return l.Label;
    throw ModelError(QStringLiteral("Не обнаружено значение качественного фактора!!!"));
}

// Example: code means 2, 4 and 10 give median 4 and labels 0.5, 1 and 2.5; four means 1, 3, 5 and
// 7 give median (3 + 5) / 2 = 4.
void ComputeLabels(FACTOR& factor) {
    const size_t n = factor.Codes.size();
    factor.Labels.assign(n, QLABEL());
    for (size_t i = 0; i < n; ++i) {
        const FactorCode& code = factor.Codes[i];
        QLABEL& l = factor.Labels[i];
        // Checked before the mean is taken, which would otherwise be 0 / 0.
        if (code.Costs.empty()) throw ModelError(QStringLiteral("Не все значения фактора %1 представлены в обучающей выборке.").arg(factor.FNo));
        double sum = 0.0;
        for (double c : code.Costs) sum += c;
        l.Mean = sum / static_cast<double>(code.Costs.size());
        l.Text = i < static_cast<size_t>(factor.Texts.size()) ? factor.Texts[static_cast<int>(i)].left(99) : QString();
        l.FCode = code.Code.toInt();
    }
    // Exchange sort by ascending mean: equal means keep their relative order when compared
    // directly.
    for (size_t i = 0; i + 1 < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (factor.Labels[i].Mean > factor.Labels[j].Mean) std::swap(factor.Labels[i], factor.Labels[j]);
    // A factor without codes gets an empty label list and median 0, without the exception below.
    if (n == 0) {
        factor.Median = 0.0;
        return;
    }
    factor.Median = n % 2 == 1 ? factor.Labels[n / 2].Mean : (factor.Labels[n / 2 - 1].Mean + factor.Labels[n / 2].Mean) / 2.0;
    if (factor.Median == 0.0) throw ModelError(QStringLiteral("Медиана средних значений УПКС фактора %1 равна нулю.").arg(factor.FNo));
    for (QLABEL& l : factor.Labels) l.Label = l.Mean / factor.Median;
}

void ApplyLabels(ModelState& state) {
    for (int j = 0; j < state.factorCount(); ++j) {
        FACTOR& f = state.FactorArr[j];
        if (f.Numeric || f.Status == 0) continue;
        ComputeLabels(f);
        for (int r = 0; r < state.analogCount(); ++r)
            state.at(r, j) = QualitativeFactorValue(f.Labels, static_cast<int>(std::trunc(state.at(r, j))));
    }
}

// The sum is not divided by the row count; CalcCorrelations divides it by the root of two such
// sums, so the count cancels.
double CalcCovariance(const ModelState& state, int j, int k) {
    const int means = state.SampleRows - 2;
    double sum = 0.0;
    for (int r = 0; r < state.analogCount(); ++r) {
        if (state.excluded(r)) continue;
        sum += (state.at(r, j) - state.at(means, j)) * (state.at(r, k) - state.at(means, k));
    }
    return sum;
}

bool CalcCorrelations(ModelState& state) {
    if (!state.hasSample()) return false;
    const int F = state.factorCount();
    const int A = state.analogCount();
    const int means = A, sums = A + 1;
    for (int c = 0; c < state.SampleCols; ++c) state.at(means, c) = state.at(sums, c) = 0.0;
    int N = 0;
    for (int r = 0; r < A; ++r) {
        if (state.excluded(r)) continue;
        for (int c = 0; c <= F; ++c) state.at(means, c) += state.at(r, c);
        ++N;
    }
    if (N <= 1) {
        state.ClearModelState();
        return false;
    }
    for (int c = 0; c <= F; ++c) state.at(means, c) /= N;
    for (int r = 0; r < A; ++r) {
        if (state.excluded(r)) continue;
        for (int c = 0; c <= F; ++c) {
            const double d = state.at(r, c) - state.at(means, c);
            state.at(sums, c) += d * d;
        }
    }
    double largest = 0.0;
    for (int j = 0; j < F; ++j) {
        FACTOR& f = state.FactorArr[j];
        const double c = CalcCovariance(state, j, F);
        const double p = state.at(sums, j) * state.at(sums, F);
        // Korel is Pearson's r; a product of squared sums outside [0, 3e50] is treated like a zero
        // spread, which sets Korel 0 and Status 0.
        const double g = (p >= 0.0 && p <= 3e50) ? std::sqrt(p) : 0.0;
        if (std::fabs(g) > 0.00001) {
            f.Korel = c / g;
            // A factor below 0.01 is switched off here but still counts toward the largest
            // coefficient that Znach is scaled by.
            if (f.Status != 0 && std::fabs(f.Korel) < 0.01) f.Status = 0;
            largest = std::max(largest, std::fabs(f.Korel));
        } else {
            f.Korel = 0.0;
            f.Status = 0;
        }
    }
    state.PairKorel.assign(static_cast<size_t>(F) * F, 0.0);
    for (int j = 0; j < F; ++j) {
        state.PairKorel[j * F + j] = 1.0;
        for (int k = j + 1; k < F; ++k) {
            const double p = state.at(sums, j) * state.at(sums, k);
            const double g = (p >= 0.0 && p < 3e50) ? std::sqrt(p) : 0.0;
            // PairKorel is row-major F by F and symmetric, with 1 on the diagonal and absolute
            // values elsewhere.
            const double v = std::fabs(g) > 0.00001 ? std::fabs(CalcCovariance(state, j, k) / g) : 0.0;
            state.PairKorel[j * F + k] = state.PairKorel[k * F + j] = v;
        }
    }
    // Example: Korels 0.8 and -0.4 give Znach 1 and 0.5.
    for (FACTOR& f : state.FactorArr) f.Znach = largest > 0.0001 ? std::fabs(f.Korel) / largest : 0.0;
    return true;
}

}  // namespace velm::model3
