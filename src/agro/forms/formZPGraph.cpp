#include "formZPGraph.h"
#include "core/DataMode.h"
#include "core/ProjectVars.h"
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPieSeries>
#include <QPieSlice>
#include <QToolTip>
#include <QValueAxis>
#include <QVBoxLayout>

namespace velm {

TfrmZPGraph* frmZPGraph = nullptr;

namespace {
const QColor kRentColour(255, 128, 0);
}

TfrmZPGraph::TfrmZPGraph(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmZPGraph"));
    setWindowTitle(QStringLiteral("Почвенные разности"));
    resize(820, 560);
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto* label = new QLabel(QStringLiteral("Вид диаграммы"), panel);
    label->setObjectName(QStringLiteral("Label1"));
    cbTypeGraph = new QComboBox(panel);
    cbTypeGraph->setObjectName(QStringLiteral("cbTypeGraph"));
    cbTypeGraph->addItems(agro::SoilChartKindNames());
    cbTypeGraph->setCurrentIndex(0);
    cbMarks = new QCheckBox(QStringLiteral("Подписи"), panel);
    cbMarks->setObjectName(QStringLiteral("cbMarks"));
    cbMarks->setChecked(true);
    cbPercent = new QCheckBox(QStringLiteral("В процентах"), panel);
    cbPercent->setObjectName(QStringLiteral("cbPercent"));
    auto* bar = new QHBoxLayout(panel);
    bar->addWidget(label);
    bar->addWidget(cbTypeGraph);
    bar->addSpacing(16);
    bar->addWidget(cbMarks);
    bar->addWidget(cbPercent);
    bar->addStretch();

    Chart = new QChart;
    QLinearGradient background(0, 0, 0, 1);
    background.setCoordinateMode(QGradient::ObjectBoundingMode);
    background.setColorAt(0, QColor(250, 250, 255));
    background.setColorAt(1, QColor(214, 222, 236));
    Chart->setBackgroundBrush(background);
    Chart->legend()->setAlignment(Qt::AlignBottom);
    Chart->legend()->hide();
    QFont titleFont = Chart->titleFont();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setBold(true);
    Chart->setTitleFont(titleFont);
    ChartView = new QChartView(Chart, this);
    ChartView->setObjectName(QStringLiteral("Chart"));
    ChartView->setRenderHint(QPainter::Antialiasing);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    layout->addWidget(ChartView, 1);

    connect(cbTypeGraph, &QComboBox::activated, this, [this] { cbTypeGraphSelect(); });
    connect(cbMarks, &QCheckBox::toggled, this, [this] { cbMarksClick(); });
    connect(cbPercent, &QCheckBox::toggled, this, [this] { cbPercentClick(); });
    if (parent) move(parent->frameGeometry().center() - rect().center());
}

TfrmZPGraph::~TfrmZPGraph() {
    if (frmZPGraph == this) frmZPGraph = nullptr;
}

agro::SoilChartKind TfrmZPGraph::Kind() const { return agro::SoilChartKind(std::max(0, cbTypeGraph->currentIndex())); }

void TfrmZPGraph::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    DrawChart();
}

QString TfrmZPGraph::PointLabel(int index) const {
    return index >= 0 && index < int(points_.size()) ? points_[std::size_t(index)].label : QString();
}

void TfrmZPGraph::cbTypeGraphSelect() {
    DrawChart();
    cbPercent->setEnabled(agro::IsPieKind(Kind()));
}

void TfrmZPGraph::cbMarksClick() {
    if (Series1) Series1->setLabelsVisible(cbMarks->isChecked());
    for (QAbstractSeries* s : Chart->series())
        if (auto* bars = qobject_cast<QBarSeries*>(s)) bars->setLabelsVisible(cbMarks->isChecked());
}

void TfrmZPGraph::cbPercentClick() { StyleSlices(); }

void TfrmZPGraph::StyleSlices() {
    if (!Series1) return;
    double sum = 0;
    for (const QPieSlice* s : Series1->slices()) sum += s->value();
    const QList<QPieSlice*> slices = Series1->slices();
    for (int i = 0; i < slices.size(); ++i) {
        const double v = slices[i]->value();
        const QString figure = cbPercent->isChecked()
                                   ? QString::number(sum > 0 ? v * 100.0 / sum : 0.0, 'f', 1) + QLatin1Char('%')
                                   : QString::number(v, 'f', 0);
        slices[i]->setLabel(PointLabel(i) + QStringLiteral(": ") + figure);
    }
    Series1->setLabelsVisible(cbMarks->isChecked());
}

void TfrmZPGraph::DrawChart() {
    const SoilChartSource src = source_ ? source_() : SoilChartSource{};
    QString title = src.addressText;
    if (!title.isEmpty() && !src.landUserName.isEmpty()) title += QStringLiteral(", ");
    Chart->setTitle(title + src.landUserName);

    Chart->removeAllSeries();
    for (QAbstractAxis* axis : Chart->axes()) {
        Chart->removeAxis(axis);
        delete axis;
    }
    Series1 = nullptr;
    Series2 = Series3 = nullptr;
    points_.clear();
    const agro::SoilChartKind kind = Kind();
    if (dm && dm->Connected()) {
        const double kk = GetProjectVar(QStringLiteral("KK")).toDouble();
        points_ = agro::ReadSoilChart(dm->ADOConnection, kind, {src.landUserId, src.addressPattern}, kk);
    }
    const bool both = kind == agro::SoilChartKind::RentAndAreaByVariety;
    Chart->legend()->setVisible(both);

    if (agro::IsPieKind(kind)) {
        Series1 = new QPieSeries;
        Series1->setObjectName(QStringLiteral("Series1"));
        for (const agro::SoilChartPoint& p : points_) Series1->append(p.label, p.value);
        Chart->addSeries(Series1);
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
    double top = 0, bottom = 0;
    for (const agro::SoilChartPoint& p : points_) {
        Series2->append(p.value);
        if (Series3) Series3->append(p.second);
        labels << p.label;
        top = std::max({top, p.value, p.second});
        bottom = std::min({bottom, p.value, p.second});
    }
    bars->setLabelsVisible(cbMarks->isChecked());
    bars->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    bars->setLabelsFormat(QStringLiteral("@value"));
    Chart->addSeries(bars);

    const agro::SoilChartAxes titles = agro::SoilChartAxisTitles(kind);
    auto* axisX = new QBarCategoryAxis;
    axisX->append(labels);
    axisX->setTitleText(titles.bottom);
    Chart->addAxis(axisX, Qt::AlignBottom);
    bars->attachAxis(axisX);
    auto* axisY = new QValueAxis;
    axisY->setTitleText(titles.left);
    axisY->setRange(bottom * 1.1, top > 0 ? top * 1.1 : 1);
    axisY->applyNiceNumbers();
    axisY->setLabelFormat(QStringLiteral("%.0f"));
    Chart->addAxis(axisY, Qt::AlignLeft);
    bars->attachAxis(axisY);

    // The hint over a bar names its soil code (or its land rent).
    for (QBarSet* set : bars->barSets())
        connect(set, &QBarSet::hovered, this, [this](bool on, int index) {
            if (on) QToolTip::showText(QCursor::pos(), PointLabel(index), ChartView);
            else QToolTip::hideText();
        });
}

}  // namespace velm
