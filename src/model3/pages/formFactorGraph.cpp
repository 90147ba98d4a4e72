/*
 * Draws, for a qualitative factor, one column of points per factor value. Each column sits at the
 * horizontal place its label gives it, with its mean shown as a short thick line and a figure.
 * ShowFactor first removes the previous series and axes. It leaves the chart empty for a numeric
 * factor, otherwise builds label columns, then adds a scatter series, a mean line and a text-only
 * series per column. Finally it fits the vertical range around every cost plotted.
 */
#include "formFactorGraph.h"
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>

namespace velm {

using namespace model3;

namespace {
// Colours are taken by column index modulo 9, so the tenth column repeats the first colour.
const QColor kPalette[9] = {Qt::red, QColor(0, 128, 0), Qt::blue, QColor(128, 0, 0), QColor(128, 128, 0),
                            QColor(128, 0, 128), Qt::green, Qt::magenta, Qt::cyan};
// The plot width the places are computed over; the axis spans it.
constexpr double kPlotWidth = 1000.0;
// Half the length of a mean's line, in the same units.
constexpr double kMeanHalfLength = 12.0;

// Six significant digits, for example 12345.678 gives "12345.7".
QString general(double v) { return QString::number(v, 'G', 6); }
}  // namespace

TfrmFactorGraph::TfrmFactorGraph(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmFactorGraph"));
    setWindowTitle(QStringLiteral("Приписывание меток качественному фактору"));
    resize(800, 560);
    auto* layout = new QVBoxLayout(this);
    Chart = new QChart;
    Chart->legend()->setAlignment(Qt::AlignBottom);
    ChartView = new QChartView(Chart, this);
    ChartView->setObjectName(QStringLiteral("Chart"));
    ChartView->setRenderHint(QPainter::Antialiasing);
    layout->addWidget(ChartView);
}

void TfrmFactorGraph::ShowFactor(const FACTOR& factor) {
    Chart->removeAllSeries();
    // The chart gives up ownership of a removed axis, so each axis is deleted here.
    for (QAbstractAxis* axis : Chart->axes()) Chart->removeAxis(axis), delete axis;
    columns_.clear();
    Chart->setTitle(QString());
    if (factor.Numeric) return;
    columns_ = LabelColumns(factor);
    Chart->setTitle(QStringLiteral("Метки для качественного фактора ") + factor.FNo + QStringLiteral(" (") + factor.Name + QLatin1Char(')'));
    auto* x = new QCategoryAxis;
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    x->setRange(0, kPlotWidth);
    x->setGridLineVisible(false);
    auto* y = new QValueAxis;
    y->setTitleText(QStringLiteral("УПКС руб./м2"));
    Chart->addAxis(x, Qt::AlignBottom);
    Chart->addAxis(y, Qt::AlignLeft);
    if (columns_.empty()) return;
    // The first and last columns' labels give the range that LabelPosition spreads the places
    // over.
    const double lowest = columns_.front().label, highest = columns_.back().label;
    const int count = int(columns_.size());
    double low = 3e10, high = -3e10;
    for (int i = 0; i < count; ++i) {
        const LabelColumn& column = columns_[size_t(i)];
        const double place = LabelPosition(column.label, lowest, highest, count, kPlotWidth);
        const QColor colour = kPalette[i % 9];
        auto* values = new QScatterSeries;
        values->setName(column.title);
        values->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        values->setMarkerSize(10);
        values->setColor(colour);
        for (double v : column.costs) {
            values->append(place, v);
            low = std::min(low, v);
            high = std::max(high, v);
        }
        auto* mean = new QLineSeries;
        mean->setName(general(column.mean));
        mean->setPen(QPen(colour.darker(), 3));
        mean->append(place - kMeanHalfLength, column.mean);
        mean->append(place + kMeanHalfLength, column.mean);
        // The mean's figure, written at the left end of its line.
        auto* meanText = new QScatterSeries;
        meanText->setMarkerSize(1);
        meanText->setColor(Qt::transparent);
        meanText->setBorderColor(Qt::transparent);
        meanText->append(place - kMeanHalfLength, column.mean);
        meanText->setPointLabelsFormat(general(column.mean));
        meanText->setPointLabelsVisible(true);
        meanText->setPointLabelsClipping(false);
        // Each series is added to the chart before being attached to the axes.
        for (QXYSeries* s : std::initializer_list<QXYSeries*>{values, mean, meanText}) {
            Chart->addSeries(s);
            s->attachAxis(x);
            s->attachAxis(y);
        }
        // Only the value series, named after the column's title, appear in the legend.
        for (QXYSeries* s : std::initializer_list<QXYSeries*>{mean, meanText})
            for (QLegendMarker* m : Chart->legend()->markers(s)) m->setVisible(false);
        // Labels that coincide share one place on the axis.
        const QString text = general(column.label);
        if (!x->categoriesLabels().contains(text)) x->append(text, place);
    }
    // The margin is 5% of the span. For example, costs of 1000 to 3000 give a margin of 100 and a
    // range of 800 to 3100. When all costs are equal the margin is 0 and the range is widened by 1
    // on each side, for example 499 to 501.
    const double margin = (high - low) * 0.05;
    y->setRange(low - 2 * margin - (margin == 0 ? 1 : 0), high + margin + (margin == 0 ? 1 : 0));
}

}  // namespace velm
