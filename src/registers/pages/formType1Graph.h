#pragma once
#include "core/shell/ChartWindow.h"
#include <functional>

class QBarSet;
class QBarSeries;

namespace velm {

// What the type-1 page has chosen when the chart is drawn.
struct Type1ChartSelection {
    QString addressText;    // the picker's text
    QString landUserName;   // the land-use combo's text
    qint64 landUserId = -1; // -1: none chosen
    QString kladrCode;      // the picker's code
};

// "Земельные участки 1 ВИ": the specific values of the type-1 plots the page selects, one bar
// per distinct value, as high as the plots' total area or their number.
class TfrmType1Graph : public TChartWindow {
    Q_OBJECT
public:
    explicit TfrmType1Graph(QWidget* parent = nullptr);
    ~TfrmType1Graph() override;

    QBarSeries* Series2 = nullptr;

    // The page tells the chart what it lists.
    void SetSelectionSource(std::function<Type1ChartSelection()> source) { source_ = std::move(source); }
    // Re-reads the plots and redraws.
    void DrawChart();
    void cbMarksClick();
    // The label of bar `index` (the hint under the mouse).
    QString BarLabel(int index) const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    std::function<Type1ChartSelection()> source_;
    QStringList labels_;
};

extern TfrmType1Graph* frmType1Graph;

}  // namespace velm
