/*
 * Builds the dialog that diagram windows share: a top panel, then a chart view that takes the
 * remaining height. It also gives subclasses helpers to clear the chart, add a bar series with
 * both axes, and show bar hints. Panel controls, the chart and its view are created once here and
 * kept for the window's life. Subclasses fill the chart through ClearChart then AddBars.
 */
#include "ChartWindow.h"
#include "core/DataMode.h"
#include <QAbstractBarSeries>
#include <QBarCategoryAxis>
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

namespace velm {

TChartWindow::TChartWindow(const QString& objectName, const QString& caption, const QStringList& kinds, QSize size,
                           QWidget* parent)
    : QDialog(parent) {
    setObjectName(objectName);
    setWindowTitle(caption);
    resize(size);
    // The chart is of rows of the open project: it closes with the project.
    connect(&ProjectEvents(), &TProjectEvents::Closing, this, [this] { hide(); });
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* label = new QLabel(QStringLiteral("Вид диаграммы"), Panel1);
    label->setObjectName(QStringLiteral("Label1"));
    cbTypeGraph = new QComboBox(Panel1);
    cbTypeGraph->setObjectName(QStringLiteral("cbTypeGraph"));
    cbTypeGraph->addItems(kinds);
    cbMarks = new QCheckBox(QStringLiteral("Подписи"), Panel1);
    cbMarks->setObjectName(QStringLiteral("cbMarks"));
    cbMarks->setChecked(true);
    panelLayout_ = new QHBoxLayout(Panel1);
    panelLayout_->addWidget(label);
    panelLayout_->addWidget(cbTypeGraph);
    panelLayout_->addSpacing(16);
    panelLayout_->addWidget(cbMarks);
    panelLayout_->addStretch();

    // The legend is aligned to the bottom but starts hidden; a subclass that wants it must show
    // it.
    Chart = new QChart;
    Chart->legend()->setAlignment(Qt::AlignBottom);
    Chart->legend()->hide();
    QLinearGradient background(0, 0, 0, 1);
    // Bounding-box coordinates make 0..1 span the chart's own area, so the gradient runs top to
    // bottom at any window size.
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
    layout->addWidget(Panel1);
    layout->addWidget(ChartView, 1);
    // Centres the dialog over its parent's frame, using the size set by resize above.
    if (parent) move(parent->frameGeometry().center() - rect().center());
}

QString TChartWindow::SelectionTitle(const QString& address, const QString& landUser) {
    // With one part empty the other is returned alone, with no comma; both empty gives an empty
    // title.
    return address.isEmpty() || landUser.isEmpty() ? address + landUser : address + QStringLiteral(", ") + landUser;
}

void TChartWindow::AddPanelControl(QWidget* control) {
    // The last item is the stretch added in the constructor, so each control lands just before it,
    // after the controls added earlier.
    panelLayout_->insertWidget(panelLayout_->count() - 1, control);
}

void TChartWindow::ClearChart() {
    Chart->removeAllSeries();
    // The chart releases removed axes to the caller, so they are deleted here; series are already
    // deleted by removeAllSeries.
    for (QAbstractAxis* axis : Chart->axes()) {
        Chart->removeAxis(axis);
        delete axis;
    }
}

void TChartWindow::AddBars(QAbstractBarSeries* bars, const QStringList& labels, const QString& leftTitle,
                           const QString& bottomTitle, double low, double high) {
    // Labels follow the checkbox only at the moment the bars are added.
    bars->setLabelsVisible(cbMarks->isChecked());
    bars->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    bars->setLabelsFormat(QStringLiteral("@value"));
    Chart->addSeries(bars);
    auto* axisX = new QBarCategoryAxis;
    axisX->append(labels);
    axisX->setTitleText(bottomTitle);
    Chart->addAxis(axisX, Qt::AlignBottom);
    bars->attachAxis(axisX);
    auto* axisY = new QValueAxis;
    axisY->setTitleText(leftTitle);
    // The lower end always includes zero and the upper end is never empty: low -5 and high 40 give
    // -5.5 .. 44; low 3 and high 0 give 0 .. 1. Nice numbers then widen the range.
    axisY->setRange(std::min(low, 0.0) * 1.1, high > 0 ? high * 1.1 : 1);
    axisY->applyNiceNumbers();
    axisY->setLabelFormat(QStringLiteral("%.0f"));
    Chart->addAxis(axisY, Qt::AlignLeft);
    bars->attachAxis(axisY);
}

void TChartWindow::ShowBarHints(QBarSet* set, std::function<QString(int)> label) {
    connect(set, &QBarSet::hovered, this, [this, label = std::move(label)](bool on, int index) {
        if (on) QToolTip::showText(QCursor::pos(), label(index), ChartView);
        else QToolTip::hideText();
    });
}

}  // namespace velm
