/*
 * Draws the soil-row diagrams. On each draw it asks the selection source for the address and land
 * user, reads the chart points from the database, and builds either one pie series or one or two
 * bar sets from them. The points kept in points_ also supply the slice labels and the bar hints
 * through PointLabel, so they stay in step with the series until the next draw. The type combo,
 * the marks box and the percent box each either redraw or restyle the current series, and showing
 * the window draws it too.
 */
#include "formZPGraph.h"
#include "core/DataMode.h"
#include "core/ProjectVars.h"
#include <QBarSeries>
#include <QChart>
#include <QLegend>
#include <QBarSet>
#include <QCheckBox>
#include <QComboBox>
#include <QPieSeries>
#include <QPieSlice>

namespace velm {

TfrmZPGraph* frmZPGraph = nullptr;

namespace {
const QColor kRentColour(255, 128, 0);
}

TfrmZPGraph::TfrmZPGraph(QWidget* parent)
    : TChartWindow(QStringLiteral("frmZPGraph"), QStringLiteral("Почвенные разности"), agro::SoilChartKindNames(),
                   QSize(820, 560), parent) {
    cbPercent = new QCheckBox(QStringLiteral("В процентах"), Panel1);
    cbPercent->setObjectName(QStringLiteral("cbPercent"));
    AddPanelControl(cbPercent);
    // Changing the type re-reads the rows, while the two check boxes only restyle the series
    // already drawn.
    connect(cbTypeGraph, &QComboBox::activated, this, [this] { cbTypeGraphSelect(); });
    connect(cbMarks, &QCheckBox::toggled, this, [this] { cbMarksClick(); });
    connect(cbPercent, &QCheckBox::toggled, this, [this] { cbPercentClick(); });
}

TfrmZPGraph::~TfrmZPGraph() {
    if (frmZPGraph == this) frmZPGraph = nullptr;
}

// A combo with no current item reports -1, which is clamped to the first kind, 0.
agro::SoilChartKind TfrmZPGraph::Kind() const { return agro::SoilChartKind(std::max(0, cbTypeGraph->currentIndex())); }

void TfrmZPGraph::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Every show re-reads the rows, so a window opened from the soil-rows page draws without any
    // further call.
    DrawChart();
}

QString TfrmZPGraph::PointLabel(int index) const {
    // An index outside points_ gives an empty label instead of reading past the vector.
    return index >= 0 && index < int(points_.size()) ? points_[std::size_t(index)].label : QString();
}

void TfrmZPGraph::cbTypeGraphSelect() {
    DrawChart();
    // Percentages apply only to slices, so the percent box is enabled just for pie kinds.
    cbPercent->setEnabled(agro::IsPieKind(Kind()));
}

void TfrmZPGraph::cbMarksClick() {
    // The labels of the pie series and of every bar series in the chart all follow the marks box.
    if (Series1) Series1->setLabelsVisible(cbMarks->isChecked());
    for (QAbstractSeries* s : Chart->series())
        if (auto* bars = qobject_cast<QBarSeries*>(s)) bars->setLabelsVisible(cbMarks->isChecked());
}

void TfrmZPGraph::cbPercentClick() { StyleSlices(); }

void TfrmZPGraph::StyleSlices() {
    if (!Series1) return;
    // The sum of all slices is the base of the percentages. For example, slices of 30 and 10 read
    // 75.0% and 25.0% when checked, and 30 and 10 when unchecked. A zero sum shows 0.0% on every
    // slice.
    double sum = 0;
    for (const QPieSlice* s : Series1->slices()) sum += s->value();
    const QList<QPieSlice*> slices = Series1->slices();
    for (int i = 0; i < slices.size(); ++i) {
        const double v = slices[i]->value();
        const QString figure = cbPercent->isChecked()
                                   ? QString::number(sum > 0 ? v * 100.0 / sum : 0.0, 'f', 1) + QLatin1Char('%')
                                   : QString::number(v, 'f', 0);
        // Slice i takes the label of point i, which holds because DrawChart appends the slices in
        // the order of points_.
        slices[i]->setLabel(PointLabel(i) + QStringLiteral(": ") + figure);
    }
    Series1->setLabelsVisible(cbMarks->isChecked());
}

void TfrmZPGraph::DrawChart() {
    // Without a source, an empty selection is used: land user 0 and an empty address pattern.
    const SoilChartSource src = source_ ? source_() : SoilChartSource{};
    Chart->setTitle(SelectionTitle(src.addressText, src.landUserName));
    ClearChart();
    // The pointers are reset so that cbMarksClick and StyleSlices never touch the series of a
    // former draw.
    Series1 = nullptr;
    Series2 = Series3 = nullptr;
    points_.clear();
    const agro::SoilChartKind kind = Kind();
    // Without a connection points_ stays empty, and an empty diagram is drawn with the title still
    // set.
    if (dm && dm->Connected()) {
        const double kk = GetProjectVar(QStringLiteral("KK")).toDouble();
        points_ = agro::ReadSoilChart(dm->ADOConnection, kind, {src.landUserId, src.addressPattern}, kk);
    }
    // Only the rent-and-area kind has two bar sets, so only it needs a legend to tell them apart.
    const bool both = kind == agro::SoilChartKind::RentAndAreaByVariety;
    Chart->legend()->setVisible(both);

    if (agro::IsPieKind(kind)) {
        Series1 = new QPieSeries;
        Series1->setObjectName(QStringLiteral("Series1"));
        for (const agro::SoilChartPoint& p : points_) Series1->append(p.label, p.value);
        Chart->addSeries(Series1);
        // Labels can be styled only once every slice exists, so this call must follow the appends.
        StyleSlices();
        return;
    }

    Series2 = new QBarSet(both ? QStringLiteral("УПЗР") : QString());
    Series2->setObjectName(QStringLiteral("Series2"));
    Series2->setColor(kRentColour);
    Series2->setLabelColor(Qt::black);
    auto* bars = new QBarSeries;
    bars->append(Series2);
    if (both) {
        Series3 = new QBarSet(QStringLiteral("Площадь"));
        Series3->setObjectName(QStringLiteral("Series3"));
        Series3->setLabelColor(Qt::black);
        bars->append(Series3);
    }
    QStringList labels;
    // Both ends start at 0, so the value range always includes zero. For example, values 5 and -2
    // give a range from -2 to 5.
    double top = 0, bottom = 0;
    for (const agro::SoilChartPoint& p : points_) {
        Series2->append(p.value);
        if (Series3) Series3->append(p.second);
        labels << p.label;
        top = std::max({top, p.value, p.second});
        bottom = std::min({bottom, p.value, p.second});
    }
    const agro::SoilChartAxes titles = agro::SoilChartAxisTitles(kind);
    // The axis titles depend on the kind. The range found above is passed on for the value axis.
    AddBars(bars, labels, titles.left, titles.bottom, bottom, top);
    // The hint over a bar names its soil code (or its land rent).
    for (QBarSet* set : bars->barSets()) ShowBarHints(set, [this](int index) { return PointLabel(index); });
}

}  // namespace velm
