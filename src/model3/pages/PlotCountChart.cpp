#include "PlotCountChart.h"
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QValueAxis>
#include <algorithm>

namespace velm::model3 {

namespace {

// The chart is handed to the view's constructor: a view made without one creates a default chart
// of its own, and setChart() afterwards only releases that one instead of deleting it.
QChart* NewPlotCountChart(const QString& title) {
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->legend()->hide();
    return chart;
}

}  // namespace

PlotCountChart::PlotCountChart(const char* objectName, const QString& title, const QString& categoryTitle, QWidget* parent)
    : QChartView(NewPlotCountChart(title), parent) {
    setObjectName(QLatin1String(objectName));
    setRenderHint(QPainter::Antialiasing);
    QChart* chart = this->chart();
    auto* series = new QBarSeries;
    bars_ = new QBarSet(QStringLiteral("Кол-во участков"));
    series->append(bars_);
    bars_->setLabelColor(Qt::black);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
    series->setLabelsFormat(QStringLiteral("@value"));
    chart->addSeries(series);
    categories_ = new QBarCategoryAxis;
    categories_->setTitleText(categoryTitle);
    auto* values = new QValueAxis;
    values->setTitleText(QStringLiteral("Кол-во участков"));
    values->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(categories_, Qt::AlignBottom);
    chart->addAxis(values, Qt::AlignLeft);
    series->attachAxis(categories_);
    series->attachAxis(values);
    setMinimumHeight(220);
}

void PlotCountChart::SetBars(const QStringList& labels, const QList<int>& counts) {
    bars_->remove(0, bars_->count());
    categories_->clear();
    categories_->append(labels);
    int top = 1;
    for (int c : counts) {
        bars_->append(c);
        top = std::max(top, c);
    }
    // Room above the highest bar for its figure.
    chart()->axes(Qt::Vertical).front()->setRange(0, top + std::max(1, top / 10));
}

QStringList PlotCountChart::Labels() const { return categories_->categories(); }

QList<int> PlotCountChart::Counts() const {
    QList<int> counts;
    for (int i = 0; i < bars_->count(); ++i) counts << int(bars_->at(i));
    return counts;
}

}  // namespace velm::model3
