#pragma once
// The chart window of a statistics page: one column of its table as bars, one bar per row
// (region first), for the slot picked in cbVi and the figures checked (minimum, mean, maximum,
// or the count alone). The hint names the row under the pointer.
#include "StatView.h"
#include <QDialog>
#include <functional>

class QBarCategoryAxis;
class QBarSeries;
class QValueAxis;
class QGraphicsSimpleTextItem;
class QCheckBox;
class QComboBox;
class QLabel;
class QChart;
class QChartView;

namespace velm {

class TfrmStatGraph : public QDialog {
    Q_OBJECT
public:
    // `view` gives the page's table at the moment of the call; `selectorLabel` the label of the
    // slot selector, whose items are the slot numbers (`numberedItems`) or the slot captions.
    TfrmStatGraph(QWidget* parent, std::function<StatView()> view, const QString& selectorLabel, bool numberedItems);

    QLabel* Label2;
    QComboBox* cbVi;
    QCheckBox *cbMin, *cbAv, *cbMax, *cbKol;
    QChartView* ChartView;
    QChart* Chart;

    // Refills the selector (its items are the table's slot captions, the position kept) and
    // the four series; series 3 (counts) leaves out the region row.
    void FillSeries();
    void UpdateTitle();
    void cbMinClick(QCheckBox* sender);
    // The values of series i (0 min, 1 mean, 2 max, 3 count) as drawn; empty when inactive.
    QList<double> SeriesValues(int i) const;
    // The bar labels ("1", "2", ...).
    QStringList Categories() const;
    // The marks above the bars of series i as drawn: the table's text of each figure.
    QStringList MarkTexts(int i) const;
    // The row name of the bar under x in the chart's coordinates, empty when none.
    QString HintAt(const QPointF& chartPos) const;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QStringList selectorItems() const;
    // Puts each mark above its bar (again whenever the plot area moves).
    void PlaceMarks();
    std::function<StatView()> view_;
    bool numberedItems_;
    bool inClick_ = false;
    QBarSeries* series_ = nullptr;
    QBarCategoryAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
    QList<QList<double>> values_;
    QList<QList<QGraphicsSimpleTextItem*>> marks_;
    QStringList categories_;
    StatView shown_;
};

}  // namespace velm
