#pragma once
#include "model3/engine/ModelChartData.h"
#include <QDialog>

class QChart;
class QChartView;

namespace velm {

// The window "Приписывание меток качественному фактору": for each value of a qualitative
// factor of the subgroup, the specific values of the training analogs that have it, their mean
// (a short thick line with its figure) and the label given to the value (on the bottom axis),
// each value at the place its label gives it.
class TfrmFactorGraph : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFactorGraph(QWidget* parent = nullptr);

    QChartView* ChartView;
    QChart* Chart;

    // Builds the chart of a factor; a numeric factor leaves it empty.
    void ShowFactor(const model3::FACTOR& factor);
    const std::vector<model3::LabelColumn>& Columns() const { return columns_; }

private:
    std::vector<model3::LabelColumn> columns_;
};

}  // namespace velm
