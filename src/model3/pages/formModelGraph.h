#pragma once
#include "model3/engine/ModelChartData.h"
#include <QDialog>

class QComboBox;
class QChart;
class QChartView;
class QScatterSeries;

namespace velm {

namespace model3 { class ModellingSession; }

// The window "График отклонения моделей": for the analogs of the modelling page's subgroup,
// point by point, the market specific value and the value one of the three fitted models gives,
// for the training or the control half. A left click on an analog switches its exclusion; the
// subgroup is refitted, its model stored and the chart redrawn. Hovering shows the name.
class TfrmModelGraph : public QDialog {
    Q_OBJECT
public:
    explicit TfrmModelGraph(model3::ModellingSession& session, QWidget* parent = nullptr);

    QComboBox* cbAnalogs;
    QComboBox* cbModel;
    QChartView* ChartView;
    QChart* Chart;
    QScatterSeries* Series1;  // market values
    QScatterSeries* Series2;  // model values, labelled with the analogs' names

    void Redraw();
    // The point under a position of the chart view (its viewport), or -1.
    int PointAt(const QPoint& viewportPosition) const;
    // The viewport position of point i (of the market series).
    QPoint PointPosition(int i) const;
    // Switches the exclusion of the analog of point i and refits.
    void TogglePoint(int i);
    qint64 AnalogOfPoint(int i) const { return i >= 0 && i < int(ids_.size()) ? ids_[size_t(i)] : 0; }
    QString NameOfPoint(int i) const { return i >= 0 && i < int(names_.size()) ? names_[size_t(i)] : QString(); }

signals:
    // An analog was switched and the subgroup refitted; the error of the refit or an empty text.
    void refitted(const QString& error);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    model3::ModellingSession& session_;
    std::vector<qint64> ids_;
    std::vector<QString> names_;
};

}  // namespace velm
