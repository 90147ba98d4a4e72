#pragma once
// "Почвенные разности": ten diagrams of the soil rows that the soil-rows page lists (its land
// user, or every land user of its address): areas and numbers of rows by suitability group, by
// the land use the valuation chose and by sub-zone, and the land rent and areas of the soil
// varieties.
#include "agro/calc/SoilChart.h"
#include "core/shell/ChartWindow.h"
#include <functional>

class QBarSet;
class QCheckBox;
class QPieSeries;

namespace velm {

// What the soil-rows page lists when the diagram is drawn.
struct SoilChartSource {
    QString addressText;   // the picker's text
    QString landUserName;  // the land-user combo's text; empty when none is chosen
    qint64 landUserId = 0; // 0: none chosen
    QString addressPattern;  // the LIKE pattern of the picker's code
};

class TfrmZPGraph : public TChartWindow {
    Q_OBJECT
public:
    explicit TfrmZPGraph(QWidget* parent = nullptr);
    ~TfrmZPGraph() override;

    QCheckBox* cbPercent;
    // The series of the current diagram (rebuilt by every draw; null when not drawn).
    QPieSeries* Series1 = nullptr;  // group kinds
    QBarSet* Series2 = nullptr;     // variety kinds: the land rent or the area
    QBarSet* Series3 = nullptr;     // "УПЗР и площади": the area

    void SetSelectionSource(std::function<SoilChartSource()> source) { source_ = std::move(source); }
    agro::SoilChartKind Kind() const;
    // Re-reads the soil rows and redraws.
    void DrawChart();
    void cbTypeGraphSelect();
    void cbMarksClick();
    void cbPercentClick();
    // The label of point `index` (a slice's group, a bar's soil code or land rent): the hint
    // shown over a bar.
    QString PointLabel(int index) const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void StyleSlices();
    std::function<SoilChartSource()> source_;
    std::vector<agro::SoilChartPoint> points_;
};

extern TfrmZPGraph* frmZPGraph;

}  // namespace velm
