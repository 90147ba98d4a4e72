#pragma once
// A bar chart of plot counts with the counts written on the bars: the grouping page's charts
// of plots per range of a break factor and per subgroup.
#include <QChartView>
#include <QStringList>

class QBarSet;
class QBarCategoryAxis;

namespace velm::model3 {

class PlotCountChart : public QChartView {
public:
    PlotCountChart(const char* objectName, const QString& title, const QString& categoryTitle, QWidget* parent = nullptr);

    // Replaces the bars; no labels: an empty chart.
    void SetBars(const QStringList& labels, const QList<int>& counts);
    QStringList Labels() const;
    QList<int> Counts() const;

private:
    QBarSet* bars_;
    QBarCategoryAxis* categories_;
};

}  // namespace velm::model3
