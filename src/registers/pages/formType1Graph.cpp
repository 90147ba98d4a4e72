#include "formType1Graph.h"
#include "core/DataMode.h"
#include "registers/calc/Type1Chart.h"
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
#include <QToolTip>
#include <QValueAxis>
#include <QVBoxLayout>
#include <cmath>

namespace velm {

TfrmType1Graph* frmType1Graph = nullptr;

namespace {
const QColor kBarColour(255, 128, 0);
}

TfrmType1Graph::TfrmType1Graph(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmType1Graph"));
    setWindowTitle(QStringLiteral("Земельные участки 1 ВИ"));
    resize(782, 535);
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto* label = new QLabel(QStringLiteral("Вид диаграммы"), panel);
    cbTypeGraph = new QComboBox(panel);
    cbTypeGraph->setObjectName(QStringLiteral("cbTypeGraph"));
    cbTypeGraph->addItems({QStringLiteral("УПКС - Площадь участков"), QStringLiteral("УПКС - Количество участков")});
    cbMarks = new QCheckBox(QStringLiteral("Подписи"), panel);
    cbMarks->setObjectName(QStringLiteral("cbMarks"));
    cbMarks->setChecked(true);
    auto* bar = new QHBoxLayout(panel);
    bar->addWidget(label);
    bar->addWidget(cbTypeGraph);
    bar->addSpacing(16);
    bar->addWidget(cbMarks);
    bar->addStretch();

    Chart = new QChart;
    Chart->legend()->hide();
    QLinearGradient background(0, 0, 0, 1);
    background.setCoordinateMode(QGradient::ObjectBoundingMode);
    background.setColorAt(0, QColor(250, 250, 255));
    background.setColorAt(1, QColor(214, 222, 236));
    Chart->setBackgroundBrush(background);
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

    connect(cbTypeGraph, &QComboBox::activated, this, [this] { DrawChart(); });
    connect(cbMarks, &QCheckBox::toggled, this, [this] { cbMarksClick(); });
}

void TfrmType1Graph::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    DrawChart();
}

QString TfrmType1Graph::BarLabel(int index) const {
    return index >= 0 && index < labels_.size() ? labels_[index] : QString();
}

void TfrmType1Graph::cbMarksClick() {
    if (Series2) Series2->setLabelsVisible(cbMarks->isChecked());
}

void TfrmType1Graph::DrawChart() {
    const Type1ChartSelection sel = source_ ? source_() : Type1ChartSelection{};
    QString title = sel.addressText;
    if (!title.isEmpty() && !sel.landUserName.isEmpty()) title += QStringLiteral(", ");
    Chart->setTitle(title + sel.landUserName);

    Chart->removeAllSeries();
    for (QAbstractAxis* axis : Chart->axes()) {
        Chart->removeAxis(axis);
        delete axis;
    }
    labels_.clear();
    const bool byCount = cbTypeGraph->currentIndex() == 1;
    std::vector<registers::ChartBar> bars;
    if (dm && dm->Connected()) bars = registers::Type1ChartBars(dm->ADOConnection, sel.landUserId, sel.kladrCode);

    auto* set = new QBarSet(QString());
    set->setColor(kBarColour);
    QLinearGradient fill(0, 0, 0, 1);
    fill.setCoordinateMode(QGradient::ObjectBoundingMode);
    fill.setColorAt(0, kBarColour.lighter(140));
    fill.setColorAt(1, kBarColour);
    set->setBrush(fill);
    set->setLabelColor(Qt::black);
    double top = 0;
    for (const registers::ChartBar& b : bars) {
        const double height = std::round(byCount ? b.count : b.area);
        set->append(height);
        labels_ << b.label;
        top = std::max(top, height);
    }
    Series2 = new QBarSeries;
    Series2->setObjectName(QStringLiteral("Series2"));
    Series2->append(set);
    Series2->setLabelsVisible(cbMarks->isChecked());
    Series2->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    Series2->setLabelsFormat(QStringLiteral("@value"));
    Chart->addSeries(Series2);

    auto* axisX = new QBarCategoryAxis;
    axisX->append(labels_);
    axisX->setTitleText(QStringLiteral("УПКС (руб./м2)"));
    Chart->addAxis(axisX, Qt::AlignBottom);
    Series2->attachAxis(axisX);
    auto* axisY = new QValueAxis;
    axisY->setTitleText(byCount ? QStringLiteral("Количество участков") : QStringLiteral("Площадь (м2)"));
    axisY->setRange(0, top > 0 ? top * 1.1 : 1);
    axisY->setLabelFormat(QStringLiteral("%.0f"));
    Chart->addAxis(axisY, Qt::AlignLeft);
    Series2->attachAxis(axisY);

    connect(set, &QBarSet::hovered, this, [this](bool on, int index) {
        if (on) QToolTip::showText(QCursor::pos(), BarLabel(index), ChartView);
        else QToolTip::hideText();
    });
}

TfrmType1Graph::~TfrmType1Graph() {
    if (frmType1Graph == this) frmType1Graph = nullptr;
}

}  // namespace velm
