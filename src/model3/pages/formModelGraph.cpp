/*
 * A dialog that plots, for each analog in the training or control half of the sample, its market
 * value beside the value of the chosen model, taken from the ModellingSession state. Redraw
 * rebuilds both series together with ids_ and names_, whose indexes equal the points' x positions.
 * The event filter on the chart's viewport maps the mouse position to that index, showing the
 * analog's name on hover. A left click toggles the analog's exclusion in the session, redraws, and
 * emits refitted with the session's error text.
 */
#include "formModelGraph.h"
#include "core/DataMode.h"
#include "model3/engine/ModellingSession.h"
#include "platform/AppMessageBox.h"
#include "platform/db/Connection.h"
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScatterSeries>
#include <QToolTip>
#include <QValueAxis>
#include <QVBoxLayout>
#include <cmath>

namespace velm {

using namespace model3;

namespace {
// Market points always use this colour. Model points are coloured one by one: green with a value,
// red when excluded, yellow without a model value.
const QColor kMarketColour(0x80, 0xFF, 0xFF);
const QColor kModelColour(Qt::green);
const QColor kExcludedColour(Qt::red);
const QColor kNoValueColour(Qt::yellow);

// Returns a series with size-9 markers and a dark gray border; the caller adds it to the chart.
QScatterSeries* pointSeries(const QString& title, QScatterSeries::MarkerShape shape, const QColor& colour) {
    auto* s = new QScatterSeries;
    s->setName(title);
    s->setMarkerShape(shape);
    s->setMarkerSize(9);
    s->setColor(colour);
    s->setBorderColor(Qt::darkGray);
    return s;
}
}  // namespace

TfrmModelGraph::TfrmModelGraph(ModellingSession& session, QWidget* parent) : QDialog(parent), session_(session) {
    setObjectName(QStringLiteral("frmModelGraph"));
    setWindowTitle(QStringLiteral("График отклонения моделей"));
    resize(900, 600);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    cbAnalogs = new QComboBox(this);
    cbAnalogs->setObjectName(QStringLiteral("cbAnalogs"));
    cbAnalogs->addItems({QStringLiteral("Обучающая"), QStringLiteral("Контрольная")});
    cbModel = new QComboBox(this);
    cbModel->setObjectName(QStringLiteral("cbModel"));
    cbModel->addItems({QStringLiteral("Линейная"), QStringLiteral("Мультипликативная"), QStringLiteral("Экспоненциальная")});
    bar->addWidget(new QLabel(QStringLiteral("Выборка:"), this));
    bar->addWidget(cbAnalogs);
    bar->addWidget(new QLabel(QStringLiteral("Модель:"), this));
    bar->addWidget(cbModel);
    bar->addStretch();
    layout->addLayout(bar);
    connect(cbAnalogs, &QComboBox::activated, this, [this] { Redraw(); });
    connect(cbModel, &QComboBox::activated, this, [this] { Redraw(); });

    Chart = new QChart;
    // In ObjectBoundingMode the gradient's 0..1 spans the background from top to bottom.
    QLinearGradient background(0, 0, 0, 1);
    background.setCoordinateMode(QGradient::ObjectBoundingMode);
    background.setColorAt(0, QColor(0xF0, 0xF4, 0xFF));
    background.setColorAt(1, Qt::white);
    Chart->setBackgroundBrush(background);
    Chart->legend()->setAlignment(Qt::AlignTop);
    Series1 = pointSeries(QStringLiteral("Рыночный показатель"), QScatterSeries::MarkerShapeRectangle, kMarketColour);
    Series2 = pointSeries(QStringLiteral("Расчетный показатель"), QScatterSeries::MarkerShapeCircle, kModelColour);
    Chart->addSeries(Series1);
    Chart->addSeries(Series2);
    auto* x = new QValueAxis;
    x->setTitleText(QStringLiteral("Объекты-аналоги"));
    // No figures under the analogs; the labels keep their room so that the title is not cut.
    x->setLabelsColor(Qt::transparent);
    x->setGridLineVisible(false);
    auto* y = new QValueAxis;
    y->setTitleText(QStringLiteral("Удельная стоимость (руб./м2)"));
    Chart->addAxis(x, Qt::AlignBottom);
    Chart->addAxis(y, Qt::AlignLeft);
    for (QScatterSeries* s : {Series1, Series2}) s->attachAxis(x), s->attachAxis(y);
    ChartView = new QChartView(Chart, this);
    ChartView->setObjectName(QStringLiteral("Chart"));
    ChartView->setRenderHint(QPainter::Antialiasing);
    ChartView->setMouseTracking(true);
    ChartView->viewport()->setMouseTracking(true);
    // Clicks and moves on the viewport reach eventFilter; mouse tracking delivers moves with no
    // button held, which the hover tooltip needs.
    ChartView->viewport()->installEventFilter(this);
    layout->addWidget(ChartView, 1);
    Redraw();
}

// The combo indexes map onto the enums: the model kind is index + 1 and the sample half is the
// index itself. Point i is drawn at x = i.
void TfrmModelGraph::Redraw() {
    Series1->clear();
    Series2->clear();
    ids_.clear();
    names_.clear();
    const ModelKind kind = static_cast<ModelKind>(cbModel->currentIndex() + 1);
    const SampleHalf half = static_cast<SampleHalf>(cbAnalogs->currentIndex());
    const std::vector<DeviationPoint> points = DeviationPoints(session_.state(), kind, half);
    const std::vector<qint64>& analogIds = session_.analogs().ids;
    double low = 0.0, high = 1.0;
    bool first = true;
    for (const DeviationPoint& p : points) {
        const int i = int(ids_.size());
        // A sample row outside the analog list gives ID 0, which TogglePoint ignores.
        const qint64 id = p.sampleRow < int(analogIds.size()) ? analogIds[size_t(p.sampleRow)] : 0;
        ids_.push_back(id);
        names_.push_back(dm ? dm->ADOConnection.scalar(QStringLiteral("SELECT Name FROM Analogs WHERE ID = ?1"), {id}).toString() : QString());
        // A point without a model value is drawn at 0 in yellow.
        const double model = p.model.value_or(0.0);
        Series1->append(i, p.market);
        Series2->append(i, model);
        const QColor colour = p.excluded ? kExcludedColour : (p.model ? kModelColour : kNoValueColour);
        Series2->setPointConfiguration(i, QXYSeries::PointConfiguration::Color, colour);
        for (double v : {p.market, model}) {
            low = first ? v : std::min(low, v);
            high = first ? v : std::max(high, v);
            first = false;
        }
    }
    // The margin is 5% of the span, plus 1 when all values are equal. For values 100..300 the
    // margin is 10, and the axis runs from min(0, 90) = 0 to 310, so 0 is always shown.
    const double margin = (high - low) * 0.05 + (high == low ? 1.0 : 0.0);
    // Each point gets half a unit either side; with no points the axis runs from -0.5 to 0.5.
    Chart->axes(Qt::Horizontal).front()->setRange(-0.5, std::max<double>(0.5, double(ids_.size()) - 0.5));
    Chart->axes(Qt::Vertical).front()->setRange(std::min(0.0, low - margin), high + margin);
}

// Maps a viewport position through the scene into chart values and rounds x to the nearest index
// (2.4 gives 2, 2.5 gives 3). Positions outside every band give -1.
int TfrmModelGraph::PointAt(const QPoint& viewportPosition) const {
    if (ids_.empty()) return -1;
    const QPointF scene = ChartView->mapToScene(viewportPosition);
    const QPointF value = Chart->mapToValue(Chart->mapFromScene(scene), Series1);
    // Each point owns the band of half the spacing either side of it.
    const double index = std::floor(value.x() + 0.5);
    if (index < 0 || index >= double(ids_.size())) return -1;
    return int(index);
}

// The reverse mapping, from point i to viewport coordinates; an invalid index gives a null QPoint.
QPoint TfrmModelGraph::PointPosition(int i) const {
    if (i < 0 || i >= Series1->count()) return {};
    const QPointF inChart = Chart->mapToPosition(Series1->at(i), Series1);
    return ChartView->mapFromScene(Chart->mapToScene(inChart));
}

// Redraws before emitting, so listeners see the chart with the new exclusion already drawn.
void TfrmModelGraph::TogglePoint(int i) {
    const qint64 id = AnalogOfPoint(i);
    if (id == 0) return;
    const QString error = session_.ToggleAnalogExclusion(id);
    Redraw();
    emit refitted(error);
}

bool TfrmModelGraph::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ChartView->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) TogglePoint(PointAt(mouse->position().toPoint()));
        } else if (event->type() == QEvent::MouseMove) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const int i = PointAt(mouse->position().toPoint());
            if (i >= 0) QToolTip::showText(mouse->globalPosition().toPoint(), NameOfPoint(i), ChartView);
        }
    }
    // Both handled events still go on to the base filter, so the chart view receives them too.
    return QDialog::eventFilter(watched, event);
}

}  // namespace velm
