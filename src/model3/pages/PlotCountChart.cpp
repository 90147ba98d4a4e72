#include "PlotCountChart.h"
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QValueAxis>
#include <algorithm>

namespace velm::model3 {

PlotCountChart::PlotCountChart(const char* objectName, const QString& title, const QString& categoryTitle, QWidget* parent)
    // The view is made with its chart: a view made without one makes a chart of its own, which
    // setChart() would let go of without deleting it.
    : QChartView(new QChart, parent) {
    setObjectName(QLatin1String(objectName));
    setRenderHint(QPainter::Antialiasing);
    QChart* chart = this->chart();
    chart->setTitle(title);
    chart->legend()->hide();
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
    // Room above the highest bar for its figure; the counts are whole, and so are the ticks:
    // at most six of them, the axis ending on one.
    const int room = top + std::max(1, top / 10);
    const int step = std::max(1, (room + 4) / 5);
    const int ticks = (room + step - 1) / step;
    auto* values = static_cast<QValueAxis*>(chart()->axes(Qt::Vertical).front());
    values->setRange(0, ticks * step);
    values->setTickCount(ticks + 1);
}

QStringList PlotCountChart::Labels() const { return categories_->categories(); }

QList<int> PlotCountChart::Counts() const {
    QList<int> counts;
    for (int i = 0; i < bars_->count(); ++i) counts << int(bars_->at(i));
    return counts;
}

}  // namespace velm::model3
