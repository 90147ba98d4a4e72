/*
 * Implements a grid that shows either its own text cells or the records of a dataset reached
 * through its link, with a header of merged boxes over several fixed rows and optional footer
 * rows. The handlers DataChanged, Scrolled, EditingChanged, RecordChanged and FieldRemoved re-lay
 * the rows, set the vertical bar and move the current row when the dataset changes. Geometry comes
 * from rowTop and colLeft, which count the fixed rows and columns first and then the scrolled ones
 * from topRow_ and leftCol_. Painting gathers the rows and columns in view, draws the grid lines,
 * then each cell by its kind; while Frozen a grabbed snapshot stands in.
 */
#include "TavDBGrid.h"
#include "PickListFill.h"
#include "FigureFit.h"
#include "TavInplaceEdit.h"
#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

namespace velm::grid {

namespace {
int rightOf(const QRect& r) { return r.x() + r.width(); }
int bottomOf(const QRect& r) { return r.y() + r.height(); }

// The options a new grid starts with; SetOptions adds goFixedRowClick to whatever it is given.
const GridOptions kDefaultOptions = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;
const QColor kInfoBk(0xFF, 0xFF, 0xE1);
const QColor kMenuHighlight(0x33, 0x99, 0xFF);

// The two sort marks (5 x 9 pixels), made once for all grids.
const QPixmap& sortMark(bool up) {
    // Each of the 9 rows gets half-width min(2, row/2): rows 0 and 1 are one pixel wide, rows 2
    // and 3 three, rows from 4 on five; ascending puts the narrow end at the top.
    static const auto make = [](bool ascending) {
        QImage img(5, 9, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        for (int y = 0; y < 9; ++y) {
            // A wedge that widens toward the bottom (ascending) or the top (descending).
            const int row = ascending ? y : 8 - y;
            const int half = std::min(2, row / 2);
            for (int x = 2 - half; x <= 2 + half; ++x) img.setPixelColor(x, y, QColor(0x40, 0x40, 0x40));
        }
        return QPixmap::fromImage(img);
    };
    static const QPixmap upMark = make(true);
    static const QPixmap downMark = make(false);
    return up ? upMark : downMark;
}
}  // namespace

TTavDBGrid::TTavDBGrid(QWidget* parent)
    : QAbstractScrollArea(parent), RequestedOptions(kDefaultOptions), Link(this), Header(this), Footer(this),
      options_(kDefaultOptions) {
    // Starts as an unbound 5 x 5 grid of 64-pixel columns with one fixed row; the current cell and
    // the first shown cell lie just past the fixed ones.
    colCount_ = 5;
    fixedRows_ = 1;
    rowCount_ = 5;
    colWidths_.assign(5, 64);
    col_ = FixedCols;
    row_ = fixedRows_;
    topRow_ = fixedRows_;
    leftCol_ = FixedCols;
    TitleFont = font();
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setVisible(false);
    Header.Build();
    // Bar actions become the grid's own scroll commands, so a bound grid moves the dataset rather
    // than scrolling pixels.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        // Ignores actions while UpdateScrollBar is writing the bar itself.
        if (updatingBar_) return;
        QScrollBar* bar = verticalScrollBar();
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: WMVScroll(SB_LINEDOWN, 0); break;
        case QAbstractSlider::SliderSingleStepSub: WMVScroll(SB_LINEUP, 0); break;
        case QAbstractSlider::SliderPageStepAdd: WMVScroll(SB_PAGEDOWN, 0); break;
        case QAbstractSlider::SliderPageStepSub: WMVScroll(SB_PAGEUP, 0); break;
        case QAbstractSlider::SliderToMinimum: WMVScroll(SB_TOP, 0); break;
        case QAbstractSlider::SliderToMaximum: WMVScroll(SB_BOTTOM, 0); break;
        // A dragged thumb passes the slider's position, which for a sequenced dataset is a record
        // number.
        case QAbstractSlider::SliderMove: WMVScroll(SB_THUMBPOSITION, bar->sliderPosition()); break;
        default: break;
        }
        // The grid, not the bar, decides where the bar stands.
        bar->setSliderPosition(scroll_.Visible ? scroll_.Pos : bar->value());
    });
    LayoutRows();
    UpdateScrollBar();
    UpdateActive();
}

TTavDBGrid::~TTavDBGrid() {
    // The editor asks its grid about every event it gets, and QWidget's destructor hides and
    // deletes the children only once this grid is no longer a grid: end the editor first.
    delete Editor;
    Editor = nullptr;
    Link.SetDataSet(nullptr);
}

// ---------------------------------------------------------------- model

void TTavDBGrid::SetColCount(int n) {
    // The header and footer lay out their cells per column, so they are cleared before the count
    // changes and built again after it.
    if (n == colCount_) return;
    Header.Clear();
    if (Footer.RowCount) Footer.Clear();
    // At least one column; new columns take 64 pixels. The current column stays in range: with
    // FixedCols 1 and 3 columns it lies in 1..2, with a single column it is 0.
    colCount_ = std::max(n, 1);
    colWidths_.resize(size_t(colCount_), 64);
    col_ = std::clamp(col_, std::min(FixedCols, colCount_ - 1), colCount_ - 1);
    leftCol_ = std::clamp(leftCol_, FixedCols, std::max(FixedCols, colCount_ - 1));
    Header.Build();
    if (Footer.RowCount) Footer.Build();
    updateHorizontalBar();
    viewport()->update();
}

void TTavDBGrid::SetFixedRows(int n) {
    if (n == fixedRows_) return;
    Header.Clear();
    fixedRows_ = std::max(n, 0);
    // Keeps at least one row below the fixed ones.
    if (rowCount_ <= fixedRows_) rowCount_ = fixedRows_ + 1;
    row_ = std::clamp(row_, fixedRows_, rowCount_ - 1);
    topRow_ = std::max(topRow_, fixedRows_);
    Header.Build();
    LayoutRows();
    viewport()->update();
}

void TTavDBGrid::SetRowCount(int n) {
    // A bound grid's bar follows the dataset, so only an unbound grid recalculates it here.
    rowCount_ = std::max(n, fixedRows_ + 1);
    row_ = std::clamp(row_, fixedRows_, rowCount_ - 1);
    topRow_ = std::clamp(topRow_, fixedRows_, rowCount_ - 1);
    if (!GetDataSource()) UpdateScrollBar();
    viewport()->update();
}

int TTavDBGrid::ColWidth(int c) const { return c >= 0 && c < colCount_ ? colWidths_[size_t(c)] : 0; }

void TTavDBGrid::SetColWidth(int c, int w) {
    if (c < 0 || c >= colCount_) return;
    colWidths_[size_t(c)] = w;
    updateHorizontalBar();
    if (!PaintLocked) viewport()->update();
}

// Rows without a height of their own take DefaultRowHeight.
int TTavDBGrid::RowHeight(int r) const { return rowHeights_.value(r, DefaultRowHeight); }

void TTavDBGrid::SetRowHeight(int r, int h) {
    rowHeights_[r] = h;
    LayoutRows();
    UpdateScrollBar();
    viewport()->update();
}

void TTavDBGrid::SetCell(int c, int r, const QString& text) {
    // An empty text removes the entry, so the map holds only cells that have text.
    if (text.isEmpty()) cells_.remove(key(c, r));
    else cells_[key(c, r)] = text;
    InvalidateCell(c, r);
}

QStringList TTavDBGrid::captionLines(const TTavHeaderColumn& anchor, int col, int row) const {
    QString text = anchor.Caption;
    // In the caption row, a header box without text falls back to the bound column's caption.
    if (text.isEmpty() && row == Header.CaptionRow)
        if (TTavDataColumn* column = Column(col)) text = column->Field.Caption;
    if (text.isEmpty()) return {};
    // A caption "Area\r\nm2" gives two lines.
    return text.split(QRegularExpression(QStringLiteral("\r\n|\n")));
}

void TTavDBGrid::FitRowToUprightCaptions(int r) {
    int height = RowHeight(r);
    for (int c = 0; c < colCount_; ++c) {
        const TTavHeaderColumn* cell = Header.HeaderCells.at(c, r);
        // Only upright captions anchored in this cell and confined to this one row count; boxes
        // spanning rows are skipped.
        if (!cell || !cell->Vertical || cell->FirstCol != c || cell->FirstRow != r || cell->LastRow != r) continue;
        // The text starts 6 pixels above the bottom edge and needs a few pixels of air at the top.
        for (const QString& line : captionLines(*cell, c, r)) height = std::max(height, TextWidth(line) + 12);
    }
    // The height starts from the row's own, so the row only grows.
    if (height != RowHeight(r)) SetRowHeight(r, height);
}

int TTavDBGrid::TextWidth(const QString& text) const { return QFontMetrics(font()).horizontalAdvance(text); }

// Without a current column the shared empty field stands in, so callers always get a reference.
TTavField& TTavDBGrid::GetCurrentField() const {
    TTavDataColumn* column = GetCurrentColumn();
    return column ? column->Field : EmptyTavField();
}

TPickList* TTavDBGrid::GetCurrentPickList() const {
    TTavDataColumn* column = GetCurrentColumn();
    return column ? column->PickList.get() : nullptr;
}

void TTavDBGrid::SetOptions(GridOptions options) {
    if (options == options_) return;
    // Pending editor text goes into the record first, as the rule applied below may hide the
    // editor.
    if (Editor && Editor->Modified) UpdateData();
    options |= goFixedRowClick;
    options_ = options;
    // RequestedOptions keeps what was asked for; options_ holds what ApplyEditingRule lets
    // through.
    RequestedOptions = options;
    ApplyEditingRule(col_);
    viewport()->update();
}

void TTavDBGrid::ApplyEditingRule(int c) {
    // A grid never asked to edit is left as it is.
    if (!(RequestedOptions & goEditing)) return;
    TTavDataColumn* column = Column(c);
    // A row being inserted into an empty table counts: it is there to be typed into.
    const bool empty = Link.RecordCount() == 0 && !(DataSet() && DataSet()->state() == DataSetState::Insert);
    // A column whose value is picked through its "…" button keeps the editor for the button,
    // also where it cannot be typed into.
    const bool locked = column && column->Field.ReadOnly && column->ButtonStyle != 1;
    // An inactive link, no data source, an empty table not being inserted into, or a read-only
    // column without its "…" button turn editing and the always-shown editor off.
    if (!Link.Active() || !GetDataSource() || empty || locked) {
        options_ &= ~(goEditing | goAlwaysShowEditor);
        if (EditorMode()) HideEditor();
    } else {
        options_ = RequestedOptions;
    }
}

// ---------------------------------------------------------------- data source

void TTavDBGrid::SetDataSource(GridDataSet* ds) {
    if (ds == GetDataSource()) return;
    Link.SetDataSet(ds);
    // The link starts with one buffered record; LayoutRows then sizes the buffer to the viewport.
    Link.SetBufferCount(1);
    LayoutRows();
    UpdateScrollBar();
    UpdateActive();
    ApplyEditingRule(col_);
}

void TTavDBGrid::SyncRecordIndex() {
    GridDataSet* ds = DataSet();
    const int rec = Link.ReadRecNo();
    // RecordIndex is 0-based, and 0 also when there is no active dataset or read record.
    RecordIndex = (ds && ds->active() && rec > 0) ? rec - 1 : 0;
}

void TTavDBGrid::LayoutRows() {
    if (!GetDataSource()) {
        ApplyEditingRule(col_);
        return;
    }
    const int f = footerRows();
    // Keeps at least one data row between the header and the footer.
    if (fixedRows_ + f >= rowCount_) rowCount_ = fixedRows_ + f + 1;
    if (Link.Active() && Link.DataSet()->recordCount() > 0) {
        int h = f * DefaultRowHeight;
        for (int r = 0; r < fixedRows_; ++r) h += RowHeight(r);
        // The buffer holds as many records as default-height rows fit below the fixed and footer
        // rows, less 5 pixels: a 300-pixel viewport, one 20-pixel fixed row, no footer,
        // DefaultRowHeight 18 and a 1-pixel line give (300 - 20 - 5) / 19 = 14.
        const int n = (viewport()->height() - h - 5) / (DefaultRowHeight + GridLineWidth);
        Link.SetBufferCount(n < 1 ? 1 : n);
        // The rows mirror the buffered records, so the dataset scrolls, not the grid: topRow_
        // stays on the first data row.
        rowCount_ = Link.RecordCount() + fixedRows_ + f;
        topRow_ = fixedRows_;
        UpdateActive();
    } else {
        // Without records there is one empty data row.
        rowCount_ = fixedRows_ + f + 1;
        topRow_ = fixedRows_;
    }
    row_ = std::clamp(row_, fixedRows_, rowCount_ - 1);
    ApplyEditingRule(col_);
}

void TTavDBGrid::UpdateScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    ScrollInfo info = scroll_;
    GridDataSet* ds = DataSet();
    if (ds) {
        if (!Link.Active()) {
            info.Visible = false;
        } else if (ds->isSequenced()) {
            const int n = ds->recordCount();
            info.Visible = n > 1;
            info.Min = 1;
            info.Page = Link.BufferCount();
            info.Max = n + info.Page - 1;
            // During an insert the bar keeps its previous position.
            if (ds->state() != DataSetState::Insert) info.Pos = ds->recNo();
        } else {
            // Without record numbers the bar has only three places: start (0), middle (2) and end
            // (4).
            info.Visible = true;
            info.Min = 0;
            info.Max = 4;
            info.Page = 0;
            info.Pos = ds->bof() ? 0 : ds->eof() ? 4 : 2;
        }
    } else {
        // An unbound grid scrolls its own rows.
        const int visible = std::max(VisibleRowCount(), 1);
        const int room = maximumViewportSize().height();
        // Also shown when the rows fit only while no horizontal bar takes its height.
        info.Visible = tableHeight() > room ||
                       (wantsHorizontalBar(false) && tableHeight() > room - horizontalScrollBar()->sizeHint().height());
        info.Min = fixedRows_;
        info.Page = visible;
        info.Max = rowCount_ - 1 + visible - 1;
        info.Pos = row_;
    }
    scroll_ = info;
    updatingBar_ = true;
    bar->setVisible(info.Visible);
    if (info.Visible) {
        // The range ends where the last page begins, Max - Page + 1; a page of 0 counts as 1.
        bar->setRange(info.Min, std::max(info.Min, info.Max - std::max(info.Page, 1) + 1));
        bar->setPageStep(std::max(info.Page, 1));
        bar->setValue(info.Pos);
    } else {
        bar->setRange(0, 0);  // a bar with a range is shown again by the scroll area's layout
    }
    updatingBar_ = false;
}

void TTavDBGrid::UpdateActive() {
    if (!Link.Active()) return;
    // The link's active record, 0-based among the buffered ones, becomes a grid row after the
    // fixed rows.
    const int r = Link.ActiveRecord() + fixedRows_;
    if (Link.ActiveRecord() >= 0 && row_ != r) {
        // Moving to another row hides the editor unless it is always shown, then refreshes it for
        // the new cell.
        if (!(RequestedOptions & goAlwaysShowEditor)) HideEditor();
        setCurrent(col_, r);
        RefreshEditor();
    }
    // Also refreshes when the field's displayed text no longer matches what the editor holds.
    if (GetCurrentField().GetDisplayText() != EditText) RefreshEditor();
    SyncRecordIndex();
}

// A change of the whole data set: the rows, bar, current row and editor are all rebuilt before a
// repaint.
void TTavDBGrid::DataChanged() {
    SyncRecordIndex();
    LayoutRows();
    UpdateScrollBar();
    UpdateActive();
    RefreshEditor();
    viewport()->update();
}

void TTavDBGrid::Scrolled() {
    SyncRecordIndex();
    // A record past the laid-out rows means the buffer grew: the rows are laid out again.
    if (Link.ActiveRecord() >= rowCount_ - fixedRows_ - footerRows()) LayoutRows();
    UpdateScrollBar();
    UpdateActive();
    // Drawn at once rather than queued.
    if (!PaintLocked) viewport()->repaint();
}

void TTavDBGrid::EditingChanged() {
    SyncRecordIndex();
    TTavDataColumn* first = Column(0);
    // A first column without a field is redrawn on the current row when editing starts or ends.
    if (first && !first->Field.Field) InvalidateCell(0, row_);
    RefreshEditor();
    if (Editor && !Editor->InCellMode()) Editor->deselect();
}

void TTavDBGrid::RecordChanged(GridField* field) {
    SyncRecordIndex();
    // Columns that follow a key are updated before any cell is redrawn.
    FollowKey(*this, field);
    if (field) {
        for (int c = 0; c < colCount_; ++c)
            if (Column(c) && Column(c)->Field.Field == field) {
                InvalidateCell(c, row_);
                break;
            }
        // When the editor already shows the field's new text, it is left untouched.
        if (GetCurrentField().GetText() == EditText) return;
    } else {
        // No field given means the whole record changed: everything is redrawn.
        viewport()->update();
    }
    RefreshEditor();
    if (Editor && !Editor->InCellMode()) Editor->deselect();
}

void TTavDBGrid::FieldRemoved(GridField* field) {
    bool current = false;
    for (int c = 0; c < colCount_; ++c) {
        TTavDataColumn* column = Column(c);
        if (!column || !field || column->Field.Field != field) continue;
        // The column keeps its place but loses the field and turns read-only, so nothing reaches
        // the field once it is gone.
        column->Field.Field = nullptr;
        column->Field.ReadOnly = true;
        current = current || c == col_;
    }
    // The editor over a column that lost its field is hidden.
    if (current) HideEditor();
    viewport()->update();
}

void TTavDBGrid::SetFrozen(bool v) {
    if (v == Frozen) return;
    if (v) {
        snapshot_.reset();
        // The snapshot is grabbed only while the grid is visible; a hidden grid freezes without
        // one, and its data cells then draw their background only.
        if (isVisible()) snapshot_ = std::make_unique<QPixmap>(viewport()->grab());
        Frozen = true;
    } else {
        Frozen = false;
        snapshot_.reset();
        // Repainted at once, so the live cells replace the snapshot without a gap.
        viewport()->repaint();
    }
}

// ---------------------------------------------------------------- geometry

int TTavDBGrid::rowTop(int r) const {
    // Returns -1 for rows out of range or scrolled above topRow_.
    if (r < 0 || r >= rowCount_) return -1;
    int y = 0;
    if (r < fixedRows_) {
        // Fixed rows stack from the top whatever the scroll position.
        for (int i = 0; i < r; ++i) y += RowHeight(i) + GridLineWidth;
        return y;
    }
    if (r < topRow_) return -1;
    for (int i = 0; i < fixedRows_; ++i) y += RowHeight(i) + GridLineWidth;
    for (int i = topRow_; i < r; ++i) {
        y += RowHeight(i) + GridLineWidth;
        if (y > viewport()->height() + 1) return y;   // below the client area; callers clip
    }
    return y;
}

int TTavDBGrid::colLeft(int c) const {
    if (c < 0 || c >= colCount_) return -1;
    int x = 0;
    const int fixed = std::min(FixedCols, colCount_);
    if (c < fixed) {
        // Columns of zero or negative width take neither room nor a grid line.
        for (int i = 0; i < c; ++i) x += std::max(ColWidth(i), 0) + (ColWidth(i) > 0 ? GridLineWidth : 0);
        return x;
    }
    if (c < leftCol_) return -1;
    for (int i = 0; i < fixed; ++i) x += std::max(ColWidth(i), 0) + (ColWidth(i) > 0 ? GridLineWidth : 0);
    for (int i = leftCol_; i < c; ++i) x += std::max(ColWidth(i), 0) + (ColWidth(i) > 0 ? GridLineWidth : 0);
    return x;
}

QRect TTavDBGrid::CellRect(int c, int r) const {
    const int x = colLeft(c), y = rowTop(r), w = ColWidth(c);
    // An empty rect for a cell out of view or of no width.
    if (x < 0 || y < 0 || w <= 0) return {};
    return QRect(x, y, w, RowHeight(r));
}

QRect TTavDBGrid::BoxRect(int c1, int r1, int c2, int r2) const {
    QRect box;
    // Empty rects of hidden cells add nothing, so a merged box covers only its visible parts.
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c) box = box.united(CellRect(c, r));
    return box;
}

bool TTavDBGrid::MouseToCell(QPoint p, int& c, int& r) const {
    c = r = -1;
    for (int i = 0; i < colCount_; ++i) {
        const int x = colLeft(i), w = ColWidth(i);
        // A cell's hit area includes the grid line to its right, and below for rows.
        if (x >= 0 && w > 0 && p.x() >= x && p.x() < x + w + GridLineWidth) { c = i; break; }
    }
    for (int i = 0; i < rowCount_; ++i) {
        const int y = rowTop(i);
        if (y >= 0 && p.y() >= y && p.y() < y + RowHeight(i) + GridLineWidth) { r = i; break; }
        // Rows past the viewport cannot be hit: the search stops.
        if (y > viewport()->height()) break;
    }
    return c >= 0 && r >= 0;
}

int TTavDBGrid::VisibleRowCount() const {
    int y = 0;
    for (int i = 0; i < fixedRows_; ++i) y += RowHeight(i) + GridLineWidth;
    int n = 0;
    // A bound grid's footer rows are not data rows to count.
    const int lastDataRow = GetDataSource() ? rowCount_ - footerRows() : rowCount_;
    for (int r = topRow_; r < lastDataRow; ++r) {
        y += RowHeight(r) + GridLineWidth;
        if (y > viewport()->height()) break;
        ++n;
    }
    return n;
}

void TTavDBGrid::InvalidateCell(int c, int r) {
    // Widened by one line so the grid lines beside the cell are redrawn too.
    if (!PaintLocked) viewport()->update(CellRect(c, r).adjusted(0, 0, GridLineWidth, GridLineWidth));
}

void TTavDBGrid::InvalidateRow(int r) {
    const int y = rowTop(r);
    if (y >= 0 && !PaintLocked) viewport()->update(QRect(0, y, viewport()->width(), RowHeight(r) + GridLineWidth));
}

// With 1-pixel lines, columns of 64, 0 and 80 give 65 + 0 + 81 = 146.
int TTavDBGrid::tableWidth() const {
    // Every column takes its width and a grid line beside it, the fixed ones included: the
    // scrolled columns get only what the fixed ones leave of the viewport.
    int total = 0;
    for (int c = 0; c < colCount_; ++c) total += std::max(ColWidth(c), 0) + (ColWidth(c) > 0 ? GridLineWidth : 0);
    return total;
}

int TTavDBGrid::tableHeight() const {
    int total = 0;
    for (int r = 0; r < rowCount_; ++r) total += RowHeight(r) + GridLineWidth;
    return total;
}

bool TTavDBGrid::wantsHorizontalBar(bool verticalShown) const {
    const int room = maximumViewportSize().width() - (verticalShown ? verticalScrollBar()->sizeHint().width() : 0);
    // A grid of fixed columns only never scrolls sideways.
    return colCount_ > FixedCols && tableWidth() > room;
}

void TTavDBGrid::updateHorizontalBar() {
    QScrollBar* bar = horizontalScrollBar();
    const bool need = wantsHorizontalBar(scroll_.Visible);
    bar->setVisible(need);
    // The bar's value counts scrolled columns: 0 shows the first column after the fixed ones, and
    // the maximum is lastLeftCol - FixedCols.
    bar->setRange(0, need ? std::max(0, lastLeftCol() - FixedCols) : 0);
    // The scroll area shows or hides the bar's holder only when it next lays itself out (queued
    // after the range changes): until then the bar could not be used and the viewport kept the
    // bar's room, so the last column could not be reached. Laid out now, the grid scrolls at once.
    if (QWidget* holder = bar->parentWidget(); holder && holder != this && holder->isHidden() == need)
        setViewportMargins(viewportMargins());
}

int TTavDBGrid::lastLeftCol() const {
    // The bar ends where the last columns fill the room the fixed ones leave: scrolled further,
    // the grid showed only empty room (columns of no width after the last one shown count for
    // nothing). A last column wider than the room is still reached.
    int room = viewport()->width();
    for (int c = 0; c < std::min(FixedCols, colCount_); ++c)
        room -= ColWidth(c) > 0 ? ColWidth(c) + GridLineWidth : 0;
    // Walks leftward from the last column while the columns still fit: with 200 pixels of room and
    // last columns of 80, 80 and 80 with 1-pixel lines, 81 + 81 fit and a third would need 243, so
    // the bar stops at the second-to-last column.
    int left = colCount_ - 1, used = 0;
    for (int c = colCount_ - 1; c >= FixedCols; --c) {
        const int width = ColWidth(c) > 0 ? ColWidth(c) + GridLineWidth : 0;
        if (used + width > room) {
            // A single column wider than the room is still the last place the bar reaches.
            if (used == 0) left = c;
            break;
        }
        used += width;
        left = c;
    }
    return std::max(left, FixedCols);
}

void TTavDBGrid::scrollContentsBy(int dx, int) {
    if (dx != 0) {
        // Sideways scrolling goes by whole columns, the bar's value added to FixedCols; dy is
        // ignored, as vertical moves go through the bar's action handler.
        leftCol_ = std::clamp(FixedCols + horizontalScrollBar()->value(), FixedCols, std::max(FixedCols, colCount_ - 1));
        // The editor follows its cell to the new position.
        if (EditorMode()) Editor->placeOver(CellRect(col_, row_));
        viewport()->update();
    }
}

// ---------------------------------------------------------------- painting

void TTavDBGrid::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    // While PaintLocked nothing is drawn.
    if (PaintLocked) return;
    if (Frozen && snapshot_) {
        p.drawPixmap(0, 0, *snapshot_);
        return;
    }
    p.fillRect(viewport()->rect(), palette().color(QPalette::Window));
    const int height = viewport()->height(), width = viewport()->width();
    std::vector<int> rows, cols;
    for (int r = 0; r < rowCount_; ++r) {
        // Scrolled rows between the fixed ones and topRow_ are skipped.
        if (r >= fixedRows_ && r < topRow_) continue;
        const int y = rowTop(r);
        if (y < 0) continue;
        // rowTop stops counting past the viewport, so a larger y ends the rows in view.
        if (y > height) break;
        rows.push_back(r);
    }
    for (int c = 0; c < colCount_; ++c) {
        const int x = colLeft(c);
        if (x < 0 || ColWidth(c) <= 0) continue;
        if (x > width) break;
        cols.push_back(c);
    }
    // Grid lines first: a merged header box then paints over the lines inside it.
    p.setPen(QColor(0xA0, 0xA0, 0xA0));
    for (int r : rows) {
        const int y = rowTop(r) + RowHeight(r);
        p.drawLine(0, y, width, y);
    }
    for (int c : cols) {
        const int x = colLeft(c) + ColWidth(c);
        p.drawLine(x, 0, x, rows.empty() ? 0 : rowTop(rows.back()) + RowHeight(rows.back()));
    }
    // Merged header boxes are drawn once, keyed by their anchor (first column, last row); the
    // other cells of a box are skipped.
    QSet<quint64> painted;
    for (int r : rows) {
        for (int c : cols) {
            unsigned state = 0;
            // Header, fixed-column and footer cells are fixed.
            if (r < fixedRows_ || c < FixedCols || (GetDataSource() && isFooterRow(r))) state |= gdFixed;
            // Fixed cells are never marked selected; with goRowSelect the whole current row is.
            if (r == row_ && (c == col_ || (options_ & goRowSelect)) && !(state & gdFixed)) state |= gdSelected;
            if (r == row_ && c == col_ && hasFocus()) state |= gdFocused;
            if (r < fixedRows_) {
                const TTavHeaderColumn* anchor = Header.HeaderCells.anchorOf(c, r);
                const quint64 k = anchor ? key(anchor->FirstCol, anchor->LastRow) : key(c, r);
                if (painted.contains(k)) continue;
                painted.insert(k);
            }
            DrawCell(p, c, r, CellRect(c, r), state);
        }
    }
}

void TTavDBGrid::DrawCell(QPainter& p, int c, int r, const QRect& rect, unsigned state) {
    // A cell of negative size, or any cell while PaintLocked, draws nothing.
    if (rect.width() < 0 || rect.height() < 0 || PaintLocked) return;
    if (Frozen && snapshot_) {
        // Frozen, the cell gets its own area of the snapshot.
        p.drawPixmap(rect, *snapshot_, rect);
        return;
    }
    if (r < fixedRows_) drawHeaderCell(p, c, r);
    else if (footerRows() > 0 && isFooterRow(r)) drawFooterCell(p, c, r);
    else drawDataCell(p, c, r, rect, state);
}

void TTavDBGrid::drawHeaderCell(QPainter& p, int c, int r) {
    const TTavHeaderColumn* cell = Header.HeaderCells.at(c, r);
    if (!cell) return;
    // A box's anchor is its cell at the first column and last row; its caption, colours and
    // alignment govern the whole box.
    const int ac = cell->FirstCol, ar = cell->LastRow;
    const TTavHeaderColumn* anchor = Header.HeaderCells.at(ac, ar);
    if (!anchor) return;
    const QRect R = BoxRect(anchor->FirstCol, anchor->FirstRow, anchor->LastCol, anchor->LastRow);
    if (R.isEmpty()) return;
    p.save();
    p.fillRect(R, FixedColor);
    p.setPen(Qt::white);
    p.drawLine(R.topLeft(), R.topRight());
    p.drawLine(R.topLeft(), R.bottomLeft());
    // Clipped so long captions never spill into neighbouring boxes.
    p.setClipRect(R);
    Lines = captionLines(*anchor, ac, ar);
    const QFontMetrics fm(font());
    const int h = fm.height();
    const int n = int(Lines.size());
    p.setFont(font());
    p.setPen(anchor->TextColor);
    if (anchor->Vertical) {
        int x = R.left() + 2;
        // Upright lines stack left to right, each one line-height wide; VertAlignment 2 centres
        // the stack across the box, 1 puts it at the right.
        if (anchor->VertAlignment == 2) x = R.left() + (R.width() - n * h) / 2 - 2;
        else if (anchor->VertAlignment == 1) x = rightOf(R) - n * h - 2;
        for (const QString& line : std::as_const(Lines)) {
            const int tw = fm.horizontalAdvance(line);
            int y = bottomOf(R) - 6;
            // HorzAlignment runs along the rotated text: by default it starts 6 pixels above the
            // bottom, 1 ends it 4 pixels below the top, 2 centres it.
            if (anchor->HorzAlignment == 2) y = bottomOf(R) - (R.height() - tw) / 2;
            else if (anchor->HorzAlignment == 1) y = R.top() + tw + 4;
            p.save();
            p.translate(x, y);
            // Turned by -90 degrees, the text reads bottom to top from (x, y).
            p.rotate(-90);
            p.drawText(QRect(0, 0, tw + 1, h), Qt::AlignLeft | Qt::AlignTop, line);
            p.restore();
            x += h;
        }
    } else {
        int y = R.top() + 2;
        if (anchor->VertAlignment == 2) y = R.top() + (R.height() - n * h) / 2;
        else if (anchor->VertAlignment == 1) y = bottomOf(R) - n * h - 2;
        for (const QString& line : std::as_const(Lines)) {
            const int tw = fm.horizontalAdvance(line);
            int x = R.left() + 2;
            if (anchor->HorzAlignment == 2) x = R.left() + (R.width() - tw) / 2;
            else if (anchor->HorzAlignment == 1) x = rightOf(R) - tw - 2;
            p.drawText(QRect(x, y, tw + 1, h), Qt::AlignLeft | Qt::AlignTop, line);
            y += h;
        }
    }
    // The sort mark goes in the caption-row box of the column whose sort name equals
    // SortFieldName, 8 pixels from the right and 12 from the bottom.
    if (ar == Header.CaptionRow && !SortFieldName.isEmpty()) {
        const QString name = sortNameOf(Column(ac), ac);
        if (!name.isEmpty() && name == SortFieldName)
            p.drawPixmap(rightOf(R) - 8, bottomOf(R) - 12, sortMark(SortAscending));
    }
    p.restore();
}

void TTavDBGrid::drawFooterCell(QPainter& p, int c, int r) {
    // Footer cells are numbered from the first footer row, base.
    const int base = rowCount_ - footerRows();
    const TTavFooterColumn* cell = Footer.cell(c, r - base);
    if (!cell) return;
    const TTavFooterColumn* anchor = Footer.cell(cell->FirstCol, cell->LastRow);
    if (!anchor) return;
    const QRect R = BoxRect(anchor->FirstCol, anchor->FirstRow + base, anchor->LastCol, anchor->LastRow + base);
    if (R.isEmpty()) return;
    p.save();
    // Filled one pixel wider and taller to cover the box's right and bottom grid lines.
    p.fillRect(R.adjusted(0, 0, 1, 1), Color);
    p.setClipRect(R);
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    const QFontMetrics fm(bold);
    const int h = fm.height();
    Lines = anchor->Text.isEmpty() ? QStringList() : anchor->Text.split(QRegularExpression(QStringLiteral("\r\n|\n")));
    // The lines are centred vertically as one block.
    int y = R.top() + (R.height() - int(Lines.size()) * h) / 2;
    p.setPen(palette().color(QPalette::WindowText));
    for (QString line : std::as_const(Lines)) {
        // A total is a figure: too wide for its box, it is shown in a form that fits, never cut.
        line = FigureForRoom(line, R.width() - 4, [&fm](const QString& t) { return fm.horizontalAdvance(t); });
        const int tw = fm.horizontalAdvance(line);
        int x = R.left() + 2;
        if (anchor->Alignment == 2) x = R.left() + (R.width() - tw) / 2;
        else if (anchor->Alignment == 1) x = rightOf(R) - tw - 2;
        p.drawText(QRect(x, y, tw + 1, h), Qt::AlignLeft | Qt::AlignTop, line);
        y += h;
    }
    p.restore();
}

void TTavDBGrid::drawDataCell(QPainter& p, int c, int r, const QRect& rect, unsigned state) {
    QColor background, textColor;
    if (state & gdSelected) {
        background = kMenuHighlight;
        textColor = Qt::white;
    } else if (r == row_ && HighlightCurrentRow) {
        background = kInfoBk;
        textColor = Qt::black;
    } else {
        // Footer and fixed data cells take FixedColor, others the grid's Color.
        background = (state & gdFixed) ? FixedColor : Color;
        textColor = Qt::black;
    }
    p.fillRect(rect, background);
    if (Frozen) return;   // a worker moves the dataset meanwhile: no text
    const QFontMetrics fm(font());
    const int h = fm.height();
    const int y = rect.top() + (rect.height() - h) / 2;
    TTavDataColumn* column = Column(c);
    // DrawnCellText gives figures too wide for the cell in a form that fits.
    QString text = DrawnCellText(*this, c, r, rect.width());
    const int tw = fm.horizontalAdvance(text);
    int x = rect.left() + 2;
    const int alignment = column ? column->Field.Alignment : 0;
    if (alignment == 2) x = rect.left() + (rect.width() - tw) / 2;
    else if (alignment == 1) x = rightOf(rect) - tw - 2;
    p.save();
    p.setClipRect(rect);
    p.setFont(font());
    p.setPen(textColor);
    p.drawText(QRect(x, y, tw + 1, h), Qt::AlignLeft | Qt::AlignTop, text);
    p.restore();
    // The hook runs after the default drawing, so it can paint over it.
    if (OnDrawDataCell) OnDrawDataCell(this, text, c, r, rect, state);
}

QString TTavDBGrid::ShownText(int c, int r) {
    TTavDataColumn* column = Column(c);
    // Kinds up to 5 read from the dataset: the link's active record moves to this row for the read
    // and is put back after. A cell without a column counts as KindCells.
    const int kind = column ? column->Field.GetKind() : TTavField::KindCells;
    const bool moved = kind <= 5 && hasRecords();
    const int saved = moved ? Link.ActiveRecord() : 0;
    if (moved) Link.SetActiveRecord(r - fixedRows_);
    else if (!GetDataSource()) RecordIndex = r - fixedRows_;
    // Text set with SetCell comes before the field's.
    QString text = Cell(c, r);
    if (text.isEmpty() && column) {
        if (kind == TTavField::KindRowNumber) {
            // Shows the 1-based data row: with one fixed row, grid row 3 shows 3.
            if (!GetDataSource() || hasRecords()) text = QString::number(r - fixedRows_ + 1);
        } else if (kind < 6 && (!GetDataSource() || hasRecords())) {
            text = column->Field.GetDisplayText();
        }
    }
    if (moved) Link.SetActiveRecord(saved);
    return text;
}

bool ColumnHoldsFigures(const TTavDBGrid& grid, int c) {
    const TTavDataColumn* column = grid.Column(c);
    if (!column) return false;
    const TTavField& f = column->Field;
    // A bound field decides by its type; otherwise the column's kind does.
    if (f.Field) return f.Field->isNumeric();
    switch (f.Kind) {
    case TTavField::KindRowNumber: return true;
    case TTavField::KindArray: return f.DataKind == TTavField::IntArray || f.DataKind == TTavField::DoubleArray;
    // A grid's own cells hold texts (codes among them); those it aligns right are its figures.
    case TTavField::KindCells: return f.Alignment == 1;
    default: return false;
    }
}

QString DrawnCellText(TTavDBGrid& grid, int c, int r, int cellWidth) {
    const QString text = grid.ShownText(c, r);
    // Only figure columns are shortened to fit; other text is cut by the cell's clip.
    if (!ColumnHoldsFigures(grid, c)) return text;
    const QFontMetrics fm(grid.font());
    return FigureForRoom(text, cellWidth - 4, [&fm](const QString& t) { return fm.horizontalAdvance(t); });
}

QString TTavDBGrid::sortNameOf(const TTavDataColumn* column, int c) const {
    if (!column) return {};
    if (GridField* f = column->Field.Field) {
        const QString name = f->fullName();
        // A column of CadastralNo2 reports the sort name CadastralNo, so its mark shows when the
        // grid sorts by that field.
        return name == QLatin1String("CadastralNo2") ? QStringLiteral("CadastralNo") : name;
    }
    // A column without a field has a sort name only when OnTitleClick is set: its index.
    return OnTitleClick ? QString::number(c) : QString();
}

}  // namespace velm::grid
