// Keyboard, mouse, scroll bar, wheel and cell hints.
#include "TavDBGrid.h"
#include "platform/db/DbErrorText.h"
#include "GridPaste.h"
#include "KeyRefusal.h"
#include "TavInplaceEdit.h"
#include "platform/AppMessageBox.h"
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolTip>
#include <QWheelEvent>

namespace velm::grid {

// ---------------------------------------------------------------- current cell

bool TTavDBGrid::SelectCell(int c, int r) {
    // A footer row is never a cell to select: with rowCount_ 12 and footerRows() 2, rows 10 and 11
    // are refused here before any handler is asked.
    if (footerRows() > 0 && r >= rowCount_ - footerRows()) return false;
    // OnSelectingCell can veto the move by setting cancel; a vetoed move leaves alignment and the
    // editing rule untouched.
    if (OnSelectingCell) {
        bool cancel = false;
        OnSelectingCell(this, c, r, cancel);
        if (cancel) return false;
    }
    // Runs before setCurrent writes col_ and row_, so the editor's alignment and the editing rule
    // are set for the target column c rather than the column being left.
    SetEditorAlignment(c);
    ApplyEditingRule(c);
    return true;
}

void TTavDBGrid::setCurrent(int c, int r) {
    // Out-of-range targets are pulled to the nearest edge: c = -3 becomes 0, r = rowCount_ + 5
    // becomes rowCount_ - 1.
    c = std::clamp(c, 0, colCount_ - 1);
    r = std::clamp(r, 0, rowCount_ - 1);
    // When SelectCell refuses, col_ and row_ keep their values and nothing is repainted.
    if (!SelectCell(c, r)) return;
    const int oldRow = row_;
    const int oldCol = col_;
    col_ = c;
    row_ = r;
    // A row change repaints both whole rows, since the row as a whole is drawn as current; a
    // column change within the row repaints just the two cells.
    if (oldRow != r) {
        InvalidateRow(oldRow);
        InvalidateRow(r);
    } else if (oldCol != c) {
        InvalidateCell(oldCol, r);
        InvalidateCell(c, r);
    }
}

// The third parameter is not read; show asks that the new cell be scrolled into view.
void TTavDBGrid::MoveColRow(int c, int r, bool, bool show) {
    setCurrent(c, r);
    // Scrolls left straight to the column, or right one column at a time until the column's right
    // edge fits in the viewport, stopping once leftCol_ reaches col_ even if the column is still
    // wider than the view.
    if (show && col_ >= FixedCols) {
        if (col_ < leftCol_) leftCol_ = col_;
        else
            while (leftCol_ < col_ && colLeft(col_) + ColWidth(col_) > viewport()->width()) ++leftCol_;
        // Blocked so that setting the value raises no valueChanged signal while leftCol_ has
        // already been updated here.
        QSignalBlocker block(horizontalScrollBar());
        // The bar counts only scrollable columns: with FixedCols 1 and leftCol_ 4 its value is 3.
        horizontalScrollBar()->setValue(leftCol_ - FixedCols);
    }
    // Only a grid without a data source scrolls its rows here; topRow_ never goes above
    // fixedRows_.
    if (show && !GetDataSource()) {
        if (row_ < topRow_) topRow_ = std::max(row_, fixedRows_);
        while (row_ > topRow_ && rowTop(row_) + RowHeight(row_) > viewport()->height()) ++topRow_;
        // The footer rows are never current: at the last data row they come into view with it.
        const int last = rowCount_ - 1;
        // With rowCount_ 12 and footerRows() 2, last is 11 and the check fires when row 9 is
        // current, scrolling further until row 11 is fully visible.
        if (footerRows() > 0 && row_ == last - footerRows())
            while (topRow_ < row_ && rowTop(last) + RowHeight(last) > viewport()->height()) ++topRow_;
    }
    // The open editor follows the cell, which may have moved on screen by the scrolling above.
    if (EditorMode()) Editor->placeOver(CellRect(col_, row_));
    viewport()->update();
}

// Choosing the current column only scrolls it into view; another column first has the edited text
// written back, then the editor is refreshed to show the new column's value and its style.
void TTavDBGrid::SetCol(int col) {
    if (col == col_) {
        MoveColRow(col, row_, true, true);
        return;
    }
    if (EditorMode() && Editor->Modified) writeBack();
    MoveColRow(col, row_, true, true);
    if (EditorMode()) RefreshEditor();
}

void TTavDBGrid::SetRow(int row) {
    // Fixed rows and the current row are ignored.
    if (row < fixedRows_ || row == row_) return;
    MoveColRow(col_, row, true, true);
}

// These four searches treat a column as visible when its width is above zero, and return col_ when
// no such column exists, so callers that compare the result with col_ read that as there being
// nowhere to go.
int TTavDBGrid::FirstVisibleCol() const {
    for (int c = FixedCols; c < colCount_; ++c)
        if (ColWidth(c) > 0) return c;
    return col_;
}

int TTavDBGrid::LastVisibleCol() const {
    for (int c = colCount_ - 1; c >= FixedCols; --c)
        if (ColWidth(c) > 0) return c;
    return col_;
}

int TTavDBGrid::NextVisibleCol() const {
    for (int c = col_ + 1; c < colCount_; ++c)
        if (ColWidth(c) > 0) return c;
    return col_;
}

int TTavDBGrid::PriorVisibleCol() const {
    for (int c = col_ - 1; c >= FixedCols; --c)
        if (ColWidth(c) > 0) return c;
    return col_;
}

// Writes the edit back before anything else; d gives the direction for skipping zero-width
// columns, so with d 1, a hidden column 5 and a 40-pixel column 6, c becomes 6. A walk that runs
// off either end leaves the cell where it is.
void TTavDBGrid::moveCol(int c, int d) {
    writeBack();
    c = std::clamp(c, FixedCols, colCount_ - 1);
    if (d != 0) {
        while (c >= FixedCols && c < colCount_ && ColWidth(c) <= 0) c += d;
        if (c < FixedCols || c >= colCount_) return;
    }
    if (c == col_) return;
    // Without goAlwaysShowEditor the editor is hidden first, which makes the RefreshEditor below
    // do nothing.
    if (!(RequestedOptions & goAlwaysShowEditor)) HideEditor();
    MoveColRow(c, row_, true, true);
    // An editor kept open moves with the cell: it shows the new cell's value (selected whole,
    // so typing replaces it) and its list or button, never the text typed into the cell left.
    RefreshEditor();
}

// Only SilentAbort is swallowed; any other exception from the move reaches the caller.
void TTavDBGrid::moveDataSet(int n) {
    try {
        Link.MoveBy(n);
    } catch (const SilentAbort&) {
    }
}

void TTavDBGrid::moveBySelect(int n) { moveDataSet(n); }

// A new record nobody typed into is cancelled instead of being left with a move, so arrowing off
// an empty inserted row discards it rather than posting it.
void TTavDBGrid::nextRow() {
    writeBack();
    GridDataSet* ds = DataSet();
    if (ds && ds->state() == DataSetState::Insert && !ds->modified()) ds->cancel();
    else moveBySelect(1);
    SyncRecordIndex();
}

void TTavDBGrid::priorRow() {
    writeBack();
    GridDataSet* ds = DataSet();
    if (ds && ds->state() == DataSetState::Insert && !ds->modified()) ds->cancel();
    else moveBySelect(-1);
    SyncRecordIndex();
}

// When there is no further visible column in the row, the move wraps to the next or prior row and
// then to its first or last visible column.
void TTavDBGrid::tab(bool forward) {
    int c = forward ? NextVisibleCol() : PriorVisibleCol();
    // Wrapping lands on the first or last visible column, so that hidden columns are skipped.
    if (c == col_) {
        if (forward) nextRow();
        else priorRow();
        // A row whose post was refused is still being edited: the cell stays where the user was,
        // so that the next key or click goes to the cell that was refused.
        const GridDataSet* ds = DataSet();
        // An unmodified inserted record was already cancelled by nextRow or priorRow, so it does
        // not stop the wrap here.
        if (ds && (ds->state() == DataSetState::Edit || (ds->state() == DataSetState::Insert && ds->modified()))) return;
        c = forward ? FirstVisibleCol() : LastVisibleCol();
    }
    moveCol(c, 0);
}

// ---------------------------------------------------------------- keyboard

void TTavDBGrid::KeyDown(int key, Qt::KeyboardModifiers shift) {
    // OnKeyDown sees every key first and cannot stop it.
    if (OnKeyDown) OnKeyDown(this, key, shift);
    GridDataSet* ds = DataSet();
    // Without a dataset keys move over the grid's own rows, clamped to fixedRows_ and rowCount_ -
    // 1; PageDown from row 5 with ten visible rows and rowCount_ 12 targets row 11. A target in
    // the footer rows is refused by SelectCell, so the cell stays put.
    if (!ds) {
        const int oldRow = row_;
        int r = row_, c = col_;
        switch (key) {
        case Qt::Key_Up: r = std::max(row_ - 1, fixedRows_); break;
        case Qt::Key_Down: r = std::min(row_ + 1, rowCount_ - 1); break;
        case Qt::Key_PageUp: r = std::max(row_ - VisibleRowCount(), fixedRows_); break;
        case Qt::Key_PageDown: r = std::min(row_ + VisibleRowCount(), rowCount_ - 1); break;
        case Qt::Key_Home: r = (shift & Qt::ControlModifier) ? fixedRows_ : row_; c = FirstVisibleCol(); break;
        case Qt::Key_End: r = (shift & Qt::ControlModifier) ? rowCount_ - 1 : row_; c = LastVisibleCol(); break;
        case Qt::Key_Left: c = PriorVisibleCol(); break;
        case Qt::Key_Right: c = NextVisibleCol(); break;
        case Qt::Key_Tab: c = NextVisibleCol(); break;
        case Qt::Key_Backtab: c = PriorVisibleCol(); break;
        default: return;
        }
        MoveColRow(c, r, true, true);
        // The scroll bar is updated only when the row actually changed.
        if (row_ != oldRow) UpdateScrollBar();
        return;
    }
    if (!Link.Active()) return;
    // -1 means no target; the keys below set TargetRecNo to the record number they aim at and
    // TargetCol to the column.
    TargetRecNo = -1;
    const bool ctrl = shift & Qt::ControlModifier;
    // With Ctrl, Up and PageUp move by -ActiveRecord and Down and PageDown by RecordCount -
    // ActiveRecord - 1: with ActiveRecord 3 and RecordCount 10 that is 6 forward, onto the last
    // record the link holds.
    if (ctrl) {
        switch (key) {
        case Qt::Key_PageUp:
        case Qt::Key_Up: moveDataSet(-Link.ActiveRecord()); break;
        case Qt::Key_PageDown:
        case Qt::Key_Down: moveDataSet(Link.RecordCount() - Link.ActiveRecord() - 1); break;
        case Qt::Key_End: ds->last(); break;
        case Qt::Key_Home: ds->first(); break;
        case Qt::Key_Left: moveCol(FirstVisibleCol(), 1); break;
        case Qt::Key_Right: moveCol(LastVisibleCol(), -1); break;
        // Ctrl+Delete does nothing on an empty or unmodifiable dataset; an OnDeleteRecord handler
        // replaces the default delete.
        case Qt::Key_Delete:
            if (ds->isEmpty() || !ds->canModify()) break;
            if (OnDeleteRecord) OnDeleteRecord(this);
            else ds->deleteRecord();
            break;
        default: break;
        }
        return;
    }
    // With a single data column, or whole rows selected, Home and End go to the first and last
    // record instead of the first and last column.
    const bool oneColumn = colCount_ == FixedCols + 1 || (RequestedOptions & goRowSelect);
    switch (key) {
    case Qt::Key_Tab:
        if (!(shift & Qt::AltModifier)) tab(!(shift & Qt::ShiftModifier));
        break;
    case Qt::Key_Backtab: tab(false); break;
    case Qt::Key_Escape:
        if (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert) ds->cancel();
        // What was typed goes with the edit: the cell shows its stored value again, and nothing
        // of the text is written back when the cell is left.
        if (Editor) Editor->Modified = false;
        // With goAlwaysShowEditor the editor stays and is refreshed to the stored value.
        if (!(RequestedOptions & goAlwaysShowEditor)) HideEditor();
        else RefreshEditor();
        break;
    // Page keys move the record by as many rows as are visible.
    case Qt::Key_PageUp: moveDataSet(-VisibleRowCount()); break;
    case Qt::Key_PageDown: moveDataSet(VisibleRowCount()); break;
    case Qt::Key_End:
        TargetRecNo = ds->recordCount();
        TargetCol = LastVisibleCol();
        if (oneColumn) ds->last();
        else moveCol(TargetCol, -1);
        break;
    case Qt::Key_Home:
        TargetRecNo = 1;
        if (oneColumn) {
            TargetCol = col_;
            ds->first();
        } else {
            TargetCol = FirstVisibleCol();
            moveCol(TargetCol, 1);
        }
        break;
    case Qt::Key_Left:
        // With row selection Left and Right act as Up and Down; otherwise they stop at the first
        // and last column.
        if (RequestedOptions & goRowSelect) {
            TargetRecNo = ds->recNo() - 1;
            TargetCol = col_;
            priorRow();
        } else if (col_ > FixedCols) {
            TargetRecNo = ds->recNo();
            TargetCol = PriorVisibleCol();
            moveCol(TargetCol, -1);
        }
        break;
    case Qt::Key_Right:
        if (RequestedOptions & goRowSelect) {
            TargetRecNo = ds->recNo() + 1;
            TargetCol = col_;
            nextRow();
        } else if (col_ < colCount_ - 1) {
            TargetRecNo = ds->recNo();
            TargetCol = NextVisibleCol();
            moveCol(TargetCol, 1);
        }
        break;
    case Qt::Key_Up:
        TargetRecNo = ds->recNo() - 1;
        TargetCol = col_;
        priorRow();
        break;
    case Qt::Key_Down:
        TargetRecNo = ds->recNo() + 1;
        TargetCol = col_;
        nextRow();
        break;
    // Insert needs goEditing; an OnInsertRecord handler replaces the default, which inserts only
    // into a modifiable dataset.
    case Qt::Key_Insert:
        if (!(RequestedOptions & goEditing)) break;
        if (OnInsertRecord) OnInsertRecord(this);
        else if (ds->canModify()) ds->insert();
        break;
    case Qt::Key_F2: EditCellInPlace(); break;
    default: break;
    }
}

// Enter toggles the editor only without goAlwaysShowEditor; the link's UpdateData runs before the
// editor is hidden or shown.
void TTavDBGrid::KeyPress(QChar ch) {
    if (ch.unicode() == 13) {
        if (!(RequestedOptions & goAlwaysShowEditor)) {
            Link.UpdateData();
            if (EditorMode()) HideEditor();
            else ShowEditor();
        }
    }
}

void TTavDBGrid::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    // Return and Enter both become character 13 for KeyPress.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        KeyPress(QChar(13));
        return;
    }
    // The keys KeyDown handles; any other key falls through to paste, typing or the base class.
    static const int navigation[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_PageUp,
                                     Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End, Qt::Key_Tab, Qt::Key_Backtab,
                                     Qt::Key_Escape, Qt::Key_Insert, Qt::Key_Delete, Qt::Key_F2};
    if (std::find(std::begin(navigation), std::end(navigation), key) != std::end(navigation)) {
        KeyDown(key, e->modifiers());
        return;
    }
    // PasteBlock gets the clipboard text first; when it returns false the paste is sent to the
    // editor, opened on the cell if needed.
    if (e->matches(QKeySequence::Paste) && (options_ & goEditing)) {
        if (PasteBlock(*this, QGuiApplication::clipboard()->text())) return;
        if (!EditorMode()) ShowEditor();
        if (EditorMode()) QApplication::sendEvent(Editor, e);
        return;
    }
    // Typing on a cell opens the editor with the typed character.
    const QString text = e->text();
    // A printable key held with Ctrl or Meta is a command, not typing, and goes to the base class.
    const bool command = e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    if (!text.isEmpty() && text.at(0).isPrint() && !command && (options_ & goEditing)) {
        if (!EditorMode()) ShowEditor();
        if (EditorMode()) QApplication::sendEvent(Editor, e);
        return;
    }
    QAbstractScrollArea::keyPressEvent(e);
}

bool IsCellTabKey(const QEvent* e) {
    if (e->type() != QEvent::KeyPress) return false;
    // Ctrl+Tab and Alt+Tab are left to the window.
    const auto* key = static_cast<const QKeyEvent*>(e);
    return (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
           !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

bool TTavDBGrid::event(QEvent* e) {
    // With goTabs, Tab and Shift+Tab move between the cells instead of leaving the grid.
    if ((options_ & goTabs) && IsCellTabKey(e)) {
        keyPressEvent(static_cast<QKeyEvent*>(e));
        return true;
    }
    return QAbstractScrollArea::event(e);
}

bool TTavDBGrid::TryAcquireFocus() {
    // Returns true without trying when no focus is asked for, the grid cannot take focus or is
    // disabled; focus in the grid's own editor counts as the grid's.
    if (!AcquireFocus || focusPolicy() == Qt::NoFocus || !isEnabled()) return true;
    if (!hasFocus() && !(Editor && Editor->hasFocus())) setFocus(Qt::MouseFocusReason);
    // A window that is not active (offscreen tests, a modal dialog on top) cannot hand the focus
    // over; the grid still takes the input then.
    return hasFocus() || (Editor && Editor->hasFocus()) || !window()->isActiveWindow();
}

// ---------------------------------------------------------------- mouse

void TTavDBGrid::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint p, bool dbl) {
    // Input is dropped when the grid wanted the focus and could not get it.
    if (!TryAcquireFocus()) return;
    if (dbl && button == Qt::LeftButton) {
        if (OnDblClick) OnDblClick(this);
        else EditCellInPlace();
        return;
    }
    // A left press near a column's right edge in the header starts sizing that column; the edit is
    // written back first.
    if (const int border = sizingBorderAt(p); border >= 0 && button == Qt::LeftButton) {
        writeBack();
        sizingCol_ = border;
        return;
    }
    int c, r;
    if (!MouseToCell(p, c, r)) return;
    // A header or fixed-column click goes to FixedCellClick, which sorts.
    if (r < fixedRows_ || c < FixedCols) {
        FixedCellClick(c, r);
        return;
    }
    if (GetDataSource() && isFooterRow(r)) return;
    // The target record is recNo + r - row_: with recNo 20, row_ 3 and a click on row 6 it is 23.
    if (hasRecords()) {
        const int oldCol = col_, oldRow = row_;
        const bool wasCurrent = (c == col_ && r == row_);
        try {
            GridDataSet* ds = DataSet();
            TargetCol = c;
            TargetRecNo = ds->recNo() + r - row_;
            writeBack();
            HideEditor();
            bool aborted = false;
            // Leaving a row being edited posts it first; a SilentAbort keeps the cell and the
            // record where they were, while any other exception goes to the handlers below.
            if (r != row_ && ds->state() != DataSetState::Browse) {
                try {
                    ds->post();
                } catch (const SilentAbort&) {
                    aborted = true;
                }
            }
            if (!aborted && r >= fixedRows_ && r != row_ && !isFooterRow(r)) moveDataSet(r - row_);
            if (!aborted && c >= FixedCols) MoveColRow(c, row_, !(shift & Qt::ShiftModifier), true);
            // The editor opens on a left click of the cell already current, or on any left click
            // with goAlwaysShowEditor.
            if (button == Qt::LeftButton && (wasCurrent || (RequestedOptions & goAlwaysShowEditor))) ShowEditor();
            if (!aborted) RefreshEditor();
        } catch (const std::exception& e) {
            MoveColRow(oldCol, oldRow, true, true);
            RefreshEditor();
            ShowEditor();
            AppMessageBox(db::UserErrorText(e), MB_ERROR);
        } catch (...) {
            MoveColRow(oldCol, oldRow, true, true);
            RefreshEditor();
            ShowEditor();
        }
    } else {
        // Without records the click moves straight to the cell without scrolling.
        const int oldRow = row_;
        MoveColRow(c, r, false, false);
        InvalidateRow(oldRow);
        InvalidateRow(r);
        if (!GetDataSource()) UpdateScrollBar();
    }
    // A press on the editor's right square, as wide as the editor is high, counts as its button:
    // for a 120 by 20 editor, x between 100 and 120. It drops the pick list or runs the ellipsis,
    // and OnMouseDown is not called.
    if (EditorMode()) {
        const QPoint q = Editor->mapFrom(viewport(), p);
        if (q.y() > 0 && q.y() < Editor->height() && q.x() > Editor->width() - Editor->height() && q.x() < Editor->width()) {
            if (Editor->EditStyle == esPickList) Editor->DropDown();
            else if (Editor->EditStyle == esEllipsis) Editor->DoEditButtonClick();
            return;
        }
    }
    if (OnMouseDown) OnMouseDown(this, button, shift, p.x(), p.y());
}

void TTavDBGrid::MouseUp(Qt::MouseButton, QPoint p) {
    int c, r;
    // OnClick fires only for a release over a data cell.
    if (TryAcquireFocus() && MouseToCell(p, c, r) && r >= fixedRows_ && c >= FixedCols && OnClick) OnClick(this);
}

void TTavDBGrid::MouseMove(QPoint p) {
    // No hints while painting is locked or the dataset is closed.
    if (PaintLocked) return;
    GridDataSet* ds = DataSet();
    if (ds && !ds->active()) return;
    // A grid without a dataset (the page's arrays, as the statistics show) hints its rows too: a
    // figure drawn in a shorter form has its whole text at hand there as well.
    const int dataRows = ds ? ds->recordCount() : rowCount_ - fixedRows_ - footerRows();
    int c, r;
    const bool inCell = MouseToCell(p, c, r);
    // Only data rows get hints; headers and footers clear none here and show none.
    if (inCell && r >= fixedRows_ && r < dataRows + fixedRows_ && !isFooterRow(r)) {
        QString hint;
        int offsetX = 0, offsetY = 0;
        // OnGetCellHint can supply the hint text and shift its position by offsetX and offsetY.
        if (OnGetCellHint) OnGetCellHint(this, c, r, hint, offsetX, offsetY);
        TTavDataColumn* column = Column(c);
        if (hint.isEmpty() && column) {
            const int kind = column->Field.GetKind();
            // Kinds below 6 hint the text as shown, KindCells the cell's own content.
            if (kind < 6) {
                if (ds && !hasRecords()) return;
                hint = ShownText(c, r);
            } else if (kind == TTavField::KindCells) {
                hint = Cell(c, r);
            }
        }
        const QRect rect = CellRect(c, r);
        // The hint shows when its text is wider than the cell less 4 pixels, or always when a hint
        // handler is set.
        if (TextWidth(hint) > rect.width() - 4 || OnGetCellHint) {
            // The same hint at the same height is not hidden and shown again, so moving within the
            // cell keeps the tip steady.
            if (!(Hint == hint && rect.top() + offsetY - 1 == HintY)) {
                Hint = hint;
                HintX = rect.left() + offsetX - 1;
                HintY = rect.top() + offsetY - 1;
                QToolTip::hideText();
                if (!Hint.isEmpty()) QToolTip::showText(viewport()->mapToGlobal(QPoint(HintX, HintY)), Hint, viewport());
            }
        } else {
            Hint.clear();
            QToolTip::hideText();
        }
    } else if (!Hint.isEmpty()) {
        Hint.clear();
        QToolTip::hideText();
    }
}

void TTavDBGrid::mousePressEvent(QMouseEvent* e) {
    MouseDown(e->button(), e->modifiers(), e->position().toPoint());
}

void TTavDBGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    MouseDown(e->button(), e->modifiers(), e->position().toPoint(), true);
}

void TTavDBGrid::mouseReleaseEvent(QMouseEvent* e) {
    // Releasing after sizing only ends the sizing, so no OnClick fires.
    if (sizingCol_ >= 0) {
        sizingCol_ = -1;
        return;
    }
    MouseUp(e->button(), e->position().toPoint());
}

void TTavDBGrid::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (sizingCol_ >= 0) {
        // The column takes the pointer's distance from its left edge, at least 1 pixel, and the
        // editor is moved to match.
        SetColWidth(sizingCol_, std::max(1, p.x() - colLeft(sizingCol_)));
        if (EditorMode()) Editor->placeOver(CellRect(col_, row_));
        return;
    }
    // The split cursor marks a border that can be dragged.
    viewport()->setCursor(sizingBorderAt(p) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
    MouseMove(p);
}

// Only with goColSizing and only within the header rows, whose height sums each row plus
// GridLineWidth; a border matches within 2 pixels, so a column at x 100 and 80 wide is caught from
// x 178 to 182.
int TTavDBGrid::sizingBorderAt(QPoint p) const {
    if (!(options_ & goColSizing)) return -1;
    int headerHeight = 0;
    for (int r = 0; r < fixedRows_; ++r) headerHeight += RowHeight(r) + GridLineWidth;
    if (p.y() >= headerHeight) return -1;
    for (int c = 0; c < colCount_; ++c) {
        const int x = colLeft(c), w = ColWidth(c);
        if (x >= 0 && w > 0 && std::abs(p.x() - (x + w)) <= 2) return c;
    }
    return -1;
}

bool TTavDBGrid::viewportEvent(QEvent* e) {
    // The grid places its own hints; the default tool-tip request is not wanted.
    if (e->type() == QEvent::ToolTip) return true;
    return QAbstractScrollArea::viewportEvent(e);
}

// ---------------------------------------------------------------- scrolling

void TTavDBGrid::WMVScroll(int code, int pos) {
    // With a dataset the codes move records; when it is not sequenced the thumb position is read
    // as 0 top, 1 page up, 3 page down and 4 bottom, and any other value does nothing.
    if (!TryAcquireFocus()) return;
    GridDataSet* ds = DataSet();
    if (ds) {
        if (!Link.Active()) return;
        switch (code) {
        case SB_LINEUP: moveDataSet(-1); break;
        case SB_LINEDOWN: moveDataSet(1); break;
        case SB_PAGEUP: moveDataSet(-VisibleRowCount()); break;
        case SB_PAGEDOWN: moveDataSet(VisibleRowCount()); break;
        case SB_THUMBPOSITION:
            if (ds->isSequenced()) {
                if (pos <= 1) ds->first();
                else if (pos >= ds->recordCount()) ds->last();
                else ds->setRecNo(pos);
            } else {
                if (pos == 0) ds->first();
                else if (pos == 1) moveDataSet(-VisibleRowCount());
                else if (pos == 3) moveDataSet(VisibleRowCount());
                else if (pos == 4) ds->last();
            }
            break;
        case SB_TOP: ds->first(); break;
        case SB_BOTTOM: ds->last(); break;
        default: break;
        }
        return;
    }
    const int oldRow = row_;
    int r = row_;
    const int visible = VisibleRowCount();
    // The last row that can be current: the footer rows below it cannot.
    const int lastRow = std::max(rowCount_ - 1 - footerRows(), fixedRows_);
    switch (code) {
    case SB_LINEUP: r = std::max(row_ - 1, fixedRows_); break;
    case SB_LINEDOWN: r = std::min(row_ + 1, lastRow); break;
    case SB_PAGEUP: r = row_ - visible >= fixedRows_ ? row_ - visible : fixedRows_; break;
    case SB_PAGEDOWN: r = row_ + visible <= lastRow ? row_ + visible : lastRow; break;
    // A thumb position is taken as the row number itself, clamped to the first and last selectable
    // rows.
    case SB_THUMBPOSITION: r = pos <= 1 ? fixedRows_ : pos >= lastRow ? lastRow : pos; break;
    case SB_TOP: r = fixedRows_; break;
    case SB_BOTTOM: r = lastRow; break;
    default: break;
    }
    if (r != oldRow) {
        MoveColRow(col_, r, true, true);
        UpdateScrollBar();
    }
}

void TTavDBGrid::WMMouseWheel(int delta) {
    // Each wheel event moves one record or row whatever its size; a negative delta, the wheel
    // turned toward the user, moves down.
    if (delta == 0) return;
    if (GridDataSet* ds = DataSet()) {
        if (!Link.Active()) return;
        (void)ds;
        moveDataSet(delta < 0 ? 1 : -1);
        return;
    }
    const int lastRow = rowCount_ - 1 - footerRows();
    const int r = delta < 0 ? std::min(row_ + 1, lastRow) : std::max(row_ - 1, fixedRows_);
    if (r != row_) {
        MoveColRow(col_, r, true, true);
        UpdateScrollBar();
    }
}

void TTavDBGrid::wheelEvent(QWheelEvent* e) {
    WMMouseWheel(e->angleDelta().y());
    // Accepted so the wheel event does not reach the parent widget.
    e->accept();
}

void TTavDBGrid::CMExit() {
    // Nothing is written while a key refusal's message has the focus, so the half-typed text stays
    // out of the record.
    if (!Link.Active() || KeyRefusalShown::active()) return;
    GridDataSet* ds = DataSet();
    try {
        // An untouched new record is cancelled on leaving; otherwise the edit is stored, and a
        // failure takes the focus back so the user stays on the row.
        if (ds->state() == DataSetState::Insert && !ds->modified()) ds->cancel();
        else Link.UpdateData();
    } catch (...) {
        setFocus();
    }
}

void TTavDBGrid::focusOutEvent(QFocusEvent* e) {
    QWidget* to = QApplication::focusWidget();
    const bool toOwnEditor = to && Editor && (to == Editor || Editor->isAncestorOf(to));
    // Focus moving into the grid's own editor, its dropped list or an open picker is not leaving
    // the grid and stores nothing.
    if (!toOwnEditor && !(Editor && Editor->ListVisible()) && !PickerOpen()) CMExit();
    QAbstractScrollArea::focusOutEvent(e);
}

void TTavDBGrid::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // Rows are laid out again and both scroll bars fitted to the new size.
    LayoutRows();
    UpdateScrollBar();
    updateHorizontalBar();
}

}  // namespace velm::grid
