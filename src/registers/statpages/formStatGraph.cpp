/*
 * A dialog that charts one slot of a page's statistics table as bars per row, pulling the table
 * through a StatView callback on every fill. FillSeries rebuilds the selector, bars, categories
 * and value marks in one series and one pair of axes that live as long as the window. PlaceMarks
 * then puts a text mark over each bar, again whenever the plot area changes. The check boxes
 * choose the figures, the count never shown with the other three. Mouse moves show the row's name
 * as a tooltip.
 */
#include "formStatGraph.h"
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolTip>
#include <QGraphicsSimpleTextItem>
#include <QValueAxis>

namespace velm {

namespace {

// Colours of the minimum, mean, maximum and count series (light red, light green, grey blue,
// light violet).
const QColor kSeriesColours[] = {QColor(0xFF, 0x80, 0x80), QColor(0x80, 0xFF, 0x80), QColor(0x80, 0x80, 0xC0),
                                 QColor(0xFF, 0x80, 0xFF)};

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption, const QString& hint, bool checked) {
    auto* b = new QCheckBox(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setChecked(checked);
    return b;
}

}  // namespace

// With numberedItems the selector lists "1".."n" instead of the slot captions.
TfrmStatGraph::TfrmStatGraph(QWidget* parent, std::function<StatView()> view, const QString& selectorLabel,
                             bool numberedItems)
    : QDialog(parent), view_(std::move(view)), numberedItems_(numberedItems) {
    setWindowTitle(QStringLiteral("Показатели по районам"));
    resize(802, 511);
    auto* label1 = new QLabel(QStringLiteral("Показатели:"), this);
    Label2 = new QLabel(selectorLabel, this);
    cbVi = new QComboBox(this);
    cbVi->setObjectName(QStringLiteral("cbVi"));
    cbVi->setMinimumContentsLength(12);
    cbMin = checkBox(this, "cbMin", QStringLiteral("Мин."), QStringLiteral("Минимальное значение УПКС"), true);
    cbAv = checkBox(this, "cbAv", QStringLiteral("Среднее"), QStringLiteral("Среднее значение УПКС"), false);
    cbMax = checkBox(this, "cbMax", QStringLiteral("Макс."), QStringLiteral("Максимальное значение УПКС"), false);
    cbKol = checkBox(this, "cbKol", QStringLiteral("Кол-во"), QStringLiteral("Количество участков"), false);
    Chart = new QChart;
    Chart->legend()->hide();
    QLinearGradient background(0, 0, 0, 1);
    background.setCoordinateMode(QGradient::ObjectBoundingMode);
    background.setColorAt(0, Qt::white);
    background.setColorAt(1, QColor(0xFF, 0xFF, 0x80));
    Chart->setBackgroundBrush(background);
    ChartView = new QChartView(Chart, this);
    ChartView->setObjectName(QStringLiteral("Chart"));
    ChartView->setMouseTracking(true);
    // The filter on the viewport lets eventFilter see mouse moves for the hints; mouse tracking
    // delivers them with no button held.
    ChartView->viewport()->installEventFilter(this);

    auto* top = new QHBoxLayout;
    top->addWidget(label1);
    top->addSpacing(12);
    top->addWidget(Label2);
    top->addWidget(cbVi);
    for (QCheckBox* b : {cbMin, cbAv, cbMax, cbKol}) {
        top->addWidget(b);
        // All four boxes share one handler, which is told which box was clicked.
        connect(b, &QCheckBox::clicked, this, [this, b] { cbMinClick(b); });
    }
    top->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(ChartView, 1);
    connect(cbVi, &QComboBox::activated, this, [this] { FillSeries(); });
    series_ = new QBarSeries;
    series_->setLabelsVisible(false);  // the marks are drawn by PlaceMarks
    Chart->addSeries(series_);
    axisX_ = new QBarCategoryAxis;
    axisX_->setTitleText(QStringLiteral("Район/Город (№ п/п)"));
    Chart->addAxis(axisX_, Qt::AlignBottom);
    series_->attachAxis(axisX_);
    axisY_ = new QValueAxis;
    Chart->addAxis(axisY_, Qt::AlignLeft);
    series_->attachAxis(axisY_);
    // The marks are free text items, not bar labels, so they are moved whenever the plot area
    // changes.
    connect(Chart, &QChart::plotAreaChanged, this, [this] { PlaceMarks(); });
}

void TfrmStatGraph::showEvent(QShowEvent* e) {
    // Filled before showing, so the window opens on the table's current figures.
    FillSeries();
    QDialog::showEvent(e);
}

QStringList TfrmStatGraph::selectorItems() const {
    return numberedItems_ ? NumberedCaptions(QString(), shown_.slotCount()) : shown_.slotCaptions;
}

// Joins the checked minimum, mean and maximum (min and max give "Минимальное, максимальное
// значение УПКС"); a checked count replaces the whole title.
void TfrmStatGraph::UpdateTitle() {
    QString title;
    if (cbMin->isChecked()) title = QStringLiteral("Минимальное");
    if (cbAv->isChecked()) title = title.isEmpty() ? QStringLiteral("Среднее") : title + QStringLiteral(", среднее");
    if (cbMax->isChecked()) title = title.isEmpty() ? QStringLiteral("Максимальное") : title + QStringLiteral(", максимальное");
    if (!title.isEmpty()) title += QStringLiteral(" значение УПКС");
    if (cbKol->isChecked()) title = QStringLiteral("Количество участков");
    Chart->setTitle(title);
}

void TfrmStatGraph::cbMinClick(QCheckBox* sender) {
    // inClick_ keeps a nested call from acting while the boxes are adjusted.
    if (inClick_) return;
    inClick_ = true;
    // Checking the count clears the three others; unchecking it with none of them checked checks
    // the minimum; clicking any other box clears the count.
    if (sender == cbKol) {
        if (cbKol->isChecked()) {
            for (QCheckBox* b : {cbMin, cbAv, cbMax}) b->setChecked(false);
        } else if (!cbMin->isChecked() && !cbAv->isChecked() && !cbMax->isChecked()) {
            cbMin->setChecked(true);
        }
    } else {
        cbKol->setChecked(false);
    }
    inClick_ = false;
    FillSeries();
}

void TfrmStatGraph::FillSeries() {
    // The view is fetched anew, since the page's table may have been rebuilt or moved.
    shown_ = view_ ? view_() : StatView{};
    // The selector follows the table's slots (a new grouping changes them), keeping the position.
    const int kept = cbVi->currentIndex();
    const QStringList items = selectorItems();
    // Items are replaced only when their number or any text differs, so the user's choice survives
    // unchanged slots.
    if (cbVi->count() != items.size() || [&] {
            for (int i = 0; i < cbVi->count(); ++i)
                if (cbVi->itemText(i) != items[i]) return true;
            return false;
        }()) {
        cbVi->clear();
        cbVi->addItems(items);
        // The kept position is restored when it is still in range; otherwise -1, and the next line
        // falls back to the first item.
        cbVi->setCurrentIndex(kept >= 0 && kept < cbVi->count() ? kept : -1);
    }
    if (cbVi->currentIndex() < 0 && cbVi->count() > 0) cbVi->setCurrentIndex(0);
    UpdateTitle();

    // One series and one pair of axes live as long as the window: a fill replaces their bars,
    // bar labels and range, so that nothing of an earlier fill stays drawn under the new one.
    series_->clear();
    axisX_->clear();
    for (QList<QGraphicsSimpleTextItem*>& marks : marks_) qDeleteAll(marks);
    marks_ = {{}, {}, {}, {}};
    values_ = {{}, {}, {}, {}};
    categories_.clear();
    // k is the 1-based slot; it is 0 when the selector is empty, and the chart then stays empty
    // with a 0..1 axis.
    const int k = cbVi->currentIndex() + 1;
    const bool active[] = {cbMin->isChecked(), cbAv->isChecked(), cbMax->isChecked(), cbKol->isChecked()};
    const bool counts = active[3];
    axisY_->setTitleText(counts ? QString() : QStringLiteral("руб./м2"));
    if (k < 1) {
        axisY_->setRange(0, 1);
        return;
    }
    // The counts leave out the region: their bars start with the first district.
    for (int row = counts ? 1 : 0; row < shown_.rows; ++row) categories_ << QString::number(row + 1);
    double top = 0;
    for (int i = 0; i < 4; ++i) {
        if (!active[i]) continue;
        auto* set = new QBarSet(QString());
        set->setColor(kSeriesColours[i]);
        // Count bars start at row 1, the same as the categories, so bar index and category line
        // up.
        for (int row = i == 3 ? 1 : 0; row < shown_.rows; ++row) {
            const double v = shown_.figure(row, k, i);
            values_[i] << v;
            *set << v;
            // The mark says what the table says of the figure, not the chart's own rendering.
            auto* mark = new QGraphicsSimpleTextItem(StatFigureText(i, v), Chart);
            mark->setZValue(Chart->zValue() + 10);
            marks_[i] << mark;
            top = std::max(top, v);
        }
        series_->append(set);
    }
    axisX_->append(categories_);
    // The axis ends 15% above the largest value: a top of 2000 gives 2300 before rounding to nice
    // numbers. With no positive value it spans 0..1.
    axisY_->setRange(0, top > 0 ? top * 1.15 : 1);
    axisY_->applyNiceNumbers();
    PlaceMarks();
}

// Returns the values of figure i from the last fill, or an empty list for an index out of range.
QList<double> TfrmStatGraph::SeriesValues(int i) const { return i >= 0 && i < values_.size() ? values_[i] : QList<double>{}; }

QStringList TfrmStatGraph::Categories() const { return categories_; }
QStringList TfrmStatGraph::MarkTexts(int i) const {
    QStringList out;
    if (i >= 0 && i < marks_.size())
        for (const QGraphicsSimpleTextItem* m : marks_[i]) out << m->text();
    return out;
}

void TfrmStatGraph::PlaceMarks() {
    // The bars of one category share the series' bar width, one slice per active figure, in
    // the order the sets were appended.
    const qreal width = series_->barWidth();
    const QList<QBarSet*> sets = series_->barSets();
    const int n = int(sets.size());
    int slice = 0;
    for (int i = 0; i < marks_.size(); ++i) {
        if (marks_[i].isEmpty()) continue;
        for (int bar = 0; bar < marks_[i].size(); ++bar) {
            QGraphicsSimpleTextItem* m = marks_[i][bar];
            // Category `bar` is centred at x = bar and its bar width is shared by n slices. With
            // width 0.5 and n = 2, slice 1 is at bar − 0.25 + 1.5 · 0.25 = bar + 0.125.
            const qreal x = bar - width / 2 + (slice + 0.5) * width / n;
            const QPointF top = Chart->mapToPosition(QPointF(x, values_[i].value(bar)), series_);
            const QRectF box = m->boundingRect();
            // The mark is centred over the bar's top, 2 pixels above it.
            m->setPos(top.x() - box.width() / 2, top.y() - box.height() - 2);
        }
        ++slice;
    }
}

QString TfrmStatGraph::HintAt(const QPointF& chartPos) const {
    if (categories_.isEmpty()) return {};
    // Rounding the value x gives the nearest category, as bars are centred on whole indexes.
    const QPointF value = Chart->mapToValue(chartPos, series_);
    const int bar = int(std::lround(value.x()));
    if (bar < 0 || bar >= categories_.size()) return {};
    // The category text is row + 1, so subtracting 1 gives the row whose name is shown.
    return shown_.name(categories_[bar].toInt() - 1);
}

bool TfrmStatGraph::eventFilter(QObject* o, QEvent* e) {
    if (o == ChartView->viewport() && e->type() == QEvent::MouseMove) {
        auto* me = static_cast<QMouseEvent*>(e);
        // Hints follow only moves with no button and no Shift held; other moves leave the tooltip
        // as it is.
        if (me->buttons() == Qt::NoButton && !(me->modifiers() & Qt::ShiftModifier)) {
            const QString hint = HintAt(ChartView->mapToScene(me->position().toPoint()));
            if (hint.isEmpty()) QToolTip::hideText();
            else QToolTip::showText(me->globalPosition().toPoint(), hint, ChartView);
        }
    }
    // The event is always passed on, never consumed here.
    return QDialog::eventFilter(o, e);
}

}  // namespace velm
