/*
 * Draws the type-1 bar chart: DrawChart asks the page's selection callback what is listed, titles
 * the chart, reads bars for that land user and code, and builds one bar set whose heights are
 * rounded areas or counts depending on the combo. The bar labels are kept in labels_ in the same
 * order as the bars, so the hint for a bar index finds its label. The chart is redrawn on every
 * show and every combo choice; the marks box toggles labels on the current series.
 */
#include "formType1Graph.h"
#include "core/DataMode.h"
#include "registers/calc/Type1Chart.h"
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QLinearGradient>
#include <cmath>

namespace velm {

TfrmType1Graph* frmType1Graph = nullptr;

namespace {
const QColor kBarColour(255, 128, 0);
}

TfrmType1Graph::TfrmType1Graph(QWidget* parent)
    : TChartWindow(QStringLiteral("frmType1Graph"), QStringLiteral("Земельные участки 1 ВИ"),
                   {QStringLiteral("УПКС - Площадь участков"), QStringLiteral("УПКС - Количество участков")},
                   QSize(782, 535), parent) {
    connect(cbTypeGraph, &QComboBox::activated, this, [this] { DrawChart(); });
    connect(cbMarks, &QCheckBox::toggled, this, [this] { cbMarksClick(); });
}

void TfrmType1Graph::showEvent(QShowEvent* e) {
    // The base show runs first, then the chart is redrawn so it reflects the page's selection at
    // that moment.
    QDialog::showEvent(e);
    DrawChart();
}

QString TfrmType1Graph::BarLabel(int index) const {
    return index >= 0 && index < labels_.size() ? labels_[index] : QString();
}

void TfrmType1Graph::cbMarksClick() {
    // Series2 is null until the first draw.
    if (Series2) Series2->setLabelsVisible(cbMarks->isChecked());
}

void TfrmType1Graph::DrawChart() {
    // Without a source, the default selection is used, with landUserId -1.
    const Type1ChartSelection sel = source_ ? source_() : Type1ChartSelection{};
    Chart->setTitle(SelectionTitle(sel.addressText, sel.landUserName));
    ClearChart();
    labels_.clear();
    // Index 1 gives counts; any other index gives areas.
    const bool byCount = cbTypeGraph->currentIndex() == 1;
    std::vector<registers::ChartBar> bars;
    // Without a connection the bar list stays empty and an empty chart is drawn with an axis top
    // of 0.
    if (dm && dm->Connected()) bars = registers::Type1ChartBars(dm->ADOConnection, sel.landUserId, sel.kladrCode);

    auto* set = new QBarSet(QString());
    set->setColor(kBarColour);
    // In ObjectBoundingMode the coordinates run 0 to 1 within each bar, so the gradient goes from
    // a lighter colour at the bar's top to the base colour at its foot.
    QLinearGradient fill(0, 0, 0, 1);
    fill.setCoordinateMode(QGradient::ObjectBoundingMode);
    fill.setColorAt(0, kBarColour.lighter(140));
    fill.setColorAt(1, kBarColour);
    set->setBrush(fill);
    set->setLabelColor(Qt::black);
    double top = 0;
    for (const registers::ChartBar& b : bars) {
        // Heights are rounded, so an area of 1234.6 draws as 1235.
        const double height = std::round(byCount ? b.count : b.area);
        set->append(height);
        labels_ << b.label;
        top = std::max(top, height);
    }
    Series2 = new QBarSeries;
    Series2->setObjectName(QStringLiteral("Series2"));
    Series2->append(set);
    AddBars(Series2, labels_, byCount ? QStringLiteral("Количество участков") : QStringLiteral("Площадь (м2)"),
            QStringLiteral("УПКС (руб./м2)"), 0, top);
    // labels_ and the set are appended together, so a bar's index in the set is its index in
    // labels_.
    ShowBarHints(set, [this](int index) { return BarLabel(index); });
}

TfrmType1Graph::~TfrmType1Graph() {
    if (frmType1Graph == this) frmType1Graph = nullptr;
}

}  // namespace velm
