#pragma once
// What the diagram windows share: the top panel with "Вид диаграммы" (the list of kinds) and
// "Подписи", a chart with a gradient background and a bold title filling the rest, and the bar
// helpers (axes over the values, the hint that names the bar under the pointer).
#include <QDialog>
#include <functional>

class QAbstractBarSeries;
class QBarSet;
class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QHBoxLayout;

namespace velm {

class TChartWindow : public QDialog {
    Q_OBJECT
public:
    TChartWindow(const QString& objectName, const QString& caption, const QStringList& kinds, QSize size,
                 QWidget* parent = nullptr);

    QWidget* Panel1;
    QComboBox* cbTypeGraph;
    QCheckBox* cbMarks;
    QChart* Chart;
    QChartView* ChartView;

    // "address, land user", or whichever of the two is given.
    static QString SelectionTitle(const QString& address, const QString& landUser);

protected:
    // Further controls of the panel go after "Подписи".
    void AddPanelControl(QWidget* control);
    // Removes every series and axis of the chart.
    void ClearChart();
    // Adds the bars with their labels on the bottom axis and a value axis that holds every bar
    // (from `low` to `high`, zero included) on the left.
    void AddBars(QAbstractBarSeries* bars, const QStringList& labels, const QString& leftTitle,
                 const QString& bottomTitle, double low, double high);
    // The hint over a bar of `set`: the label of its index.
    void ShowBarHints(QBarSet* set, std::function<QString(int)> label);

private:
    QHBoxLayout* panelLayout_;
};

}  // namespace velm
