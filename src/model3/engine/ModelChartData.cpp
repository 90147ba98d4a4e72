/*
 * Reads what the modelling charts draw out of a subgroup's modelling state. The deviation points
 * are the market and fitted values of one sample half. The label columns are one per code of a
 * qualitative factor, placed on the chart's axis by LabelPosition. Fitted values are read from
 * state.Predicted rather than recomputed.
 */
#include "ModelChartData.h"
#include <algorithm>
#include <cmath>

namespace velm::model3 {

bool InSampleHalf(int sampleRow, SampleHalf half) {
    return ModelState::isTrainingRow(sampleRow) == (half == SampleHalf::Training);
}

std::vector<DeviationPoint> DeviationPoints(const ModelState& state, ModelKind kind, SampleHalf half) {
    std::vector<DeviationPoint> points;
    const int analogs = state.analogCount();
    // Predicted holds four numbers per analog row (linear, multiplicative, exponential, excluded
    // flag), so a kind numbered 1 to 3 picks column 0 to 2.
    const int column = static_cast<int>(kind) - 1;
    // The size check keeps the index below inside Predicted; a non-finite value leaves the point
    // without a model value.
    const bool fitted = !state.Model(kind).isFailed() && !state.Koef(kind).empty() &&
                        state.Predicted.size() >= static_cast<size_t>(analogs) * 4;
    for (int r = 0; r < analogs; ++r) {
        if (!InSampleHalf(r, half)) continue;
        DeviationPoint p;
        p.sampleRow = r;
        p.market = state.cost(r);
        p.excluded = state.excluded(r);
        if (fitted) {
            const double v = state.Predicted[static_cast<size_t>(r) * 4 + column];
            if (std::isfinite(v)) p.model = v;
        }
        points.push_back(p);
    }
    return points;
}

namespace {

double mean(const std::vector<double>& values) {
    double sum = 0.0;
    for (double v : values) sum += v;
    return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

QString valueText(const FACTOR& f, size_t codeIndex) {
    return codeIndex < static_cast<size_t>(f.Texts.size()) ? f.Texts[static_cast<qsizetype>(codeIndex)] : QString();
}

}  // namespace

std::vector<LabelColumn> LabelColumns(const FACTOR& factor) {
    std::vector<LabelColumn> columns;
    if (factor.Numeric) return columns;
    for (size_t i = 0; i < factor.Codes.size(); ++i) {
        const FactorCode& entry = factor.Codes[i];
        // A code without training analogs gets no column and so takes no slot.
        if (entry.Costs.empty()) continue;
        LabelColumn column;
        column.code = entry.Code.toInt();
        column.costs = entry.Costs;
        column.title = valueText(factor, i) + QLatin1Char('(') + QString::number(column.code) + QLatin1Char(')');
        if (factor.Labels.empty()) {
            column.label = column.code;
            column.mean = mean(entry.Costs);
        } else {
            const auto l = std::find_if(factor.Labels.begin(), factor.Labels.end(), [&](const QLABEL& q) { return q.FCode == column.code; });
            // With labels present, a code that has no label is left off the chart.
            if (l == factor.Labels.end()) continue;
            column.title = l->Text + QLatin1Char('(') + QString::number(column.code) + QLatin1Char(')');
            column.label = l->Label;
            column.mean = l->Mean;
        }
        columns.push_back(std::move(column));
    }
    // The stable sort keeps codes with equal labels in their code order.
    std::stable_sort(columns.begin(), columns.end(), [](const LabelColumn& a, const LabelColumn& b) { return a.label < b.label; });
    return columns;
}

double LabelPosition(double label, double lowest, double highest, int count, double width) {
    if (count <= 0 || highest <= lowest) return width / 2.0;
    // Example: width 500 with 4 columns gives slot 125 and 375 across the label span, so the
    // lowest label sits at 62.5 and the highest at 437.5.
    const double slot = std::floor(width / count);
    const double scale = (width - slot) / (highest - lowest);
    return slot / 2.0 + (label - lowest) * scale;
}

}  // namespace velm::model3
