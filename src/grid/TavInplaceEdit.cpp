/*
 * Provides the grid's in-place cell editor and its drop-down lists. TTavInplaceEdit is a line edit
 * on the grid's viewport that shows the current field's display text. It may carry a button that
 * opens a pick list or calls the grid's ellipsis handler. TTavDBLookupListBox is a popup filled
 * from a lookup dataset's key and result fields. Typed text goes to the grid through SetEditText,
 * and the first change puts the link into edit state via EditCanModify. Keys that move between
 * cells go to the grid's KeyDown; Enter or a click inside an open list writes the choice back.
 */
#include "TavInplaceEdit.h"
#include "GridPaste.h"
#include "TavDBGrid.h"
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <QToolTip>

namespace velm::grid {

// ---------------------------------------------------------------- lookup list

TTavDBLookupListBox::TTavDBLookupListBox(QWidget* parent) : QListWidget(parent) {
    setWindowFlags(Qt::Popup);
    setMouseTracking(true);
    hide();
}

// Keys runs parallel to the item rows. With no current row the result is an invalid QVariant.
QVariant TTavDBLookupListBox::KeyValue() const {
    const int i = currentRow();
    return i >= 0 && i < int(Keys.size()) ? Keys[size_t(i)] : QVariant();
}

// Selects the first row whose key equals the given one; no match clears the selection.
void TTavDBLookupListBox::SetKeyValue(const QVariant& key) {
    for (size_t i = 0; i < Keys.size(); ++i)
        if (Keys[i] == key) {
            setCurrentRow(int(i));
            return;
        }
    setCurrentRow(-1);
}

void TTavDBLookupListBox::Fill(GridDataSet* lookup, const QString& keyField, const QString& resultField) {
    clear();
    Keys.clear();
    if (!lookup || !lookup->active()) return;
    GridField* key = lookup->findField(keyField);
    GridField* result = lookup->findField(resultField);
    if (!key || !result) return;
    // The value returned here is put back after the loop, so the lookup dataset reads the same
    // record it read before filling.
    const int previous = lookup->setReadRecord(0);
    // Records are numbered from 1. Each pass appends a key and a text, so Keys[i] belongs to row
    // i.
    for (int rec = 1; rec <= lookup->recordCount(); ++rec) {
        lookup->setReadRecord(rec);
        Keys.push_back(key->value());
        addItem(result->displayText());
    }
    lookup->setReadRecord(previous);
}

void TTavDBLookupListBox::mouseMoveEvent(QMouseEvent* e) {
    const int h = fontMetrics().height();
    // With a font height of 16 and the mouse at y 40 this is row 2, shifted by the scroll position
    // to find the item.
    const int row = h > 0 ? int(e->position().y()) / h : -1;
    const QListWidgetItem* it = item(row + verticalScrollBar()->value());
    const QString text = it ? it->text() : QString();
    // A tooltip is shown only when the item's text is wider than the viewport.
    if (viewport()->width() >= fontMetrics().horizontalAdvance(text)) {
        setToolTip(QString());
        QToolTip::hideText();
    } else if (toolTip() != text) {
        setToolTip(text);
        HintPosX = viewport()->geometry().left() - 1;
        HintPosY = row * h - 3;
        QToolTip::hideText();
        QToolTip::showText(mapToGlobal(QPoint(HintPosX, HintPosY)), text, this, QRect(), 5000);
    }
    QListWidget::mouseMoveEvent(e);
}

// ---------------------------------------------------------------- editor

TTavInplaceEdit::TTavInplaceEdit(TTavDBGrid* grid) : QLineEdit(grid->viewport()), Grid(grid) {
    setFrame(false);
    hide();
    button_ = new QToolButton(this);
    button_->setFocusPolicy(Qt::NoFocus);
    button_->hide();
    // The button toggles the pick list, or for the ellipsis style calls the grid's handler; other
    // styles ignore the click.
    connect(button_, &QToolButton::clicked, this, [this] {
        if (EditStyle == esPickList) {
            if (ListVisible()) CloseUp(false);
            else DropDown();
        } else if (EditStyle == esEllipsis) {
            DoEditButtonClick();
        }
    });
    pickList_ = new QListWidget(this);
    pickList_->setWindowFlags(Qt::Popup);
    pickList_->hide();
    // Filtered so Enter, Escape and mouse release on the list are handled in eventFilter.
    pickList_->installEventFilter(this);
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        // A paste changes the text without a typed key: it is written back (and checked) as typing is.
        if (!Modified && TakesTyping()) EditCanModify();
        // Every edited text reaches the grid at its current cell, not only when editing is
        // finished.
        Grid->SetEditText(Grid->Col(), Grid->Row(), text);
    });
}

// The lookup list is used only when it is wanted and already created; otherwise the pick list.
QListWidget* TTavInplaceEdit::ActiveList() const { return UseLookupList && LookupList ? LookupList : pickList_; }

bool TTavInplaceEdit::ListVisible() const {
    return pickList_->isVisible() || (LookupList && LookupList->isVisible());
}

// A square at the right edge, its side the editor's height.
QRect TTavInplaceEdit::ButtonRect() const { return QRect(width() - height(), 0, height(), height()); }

void TTavInplaceEdit::placeOver(const QRect& cellRect) {
    // An empty rectangle, such as for a cell out of view, hides the editor instead of moving it.
    if (cellRect.isEmpty()) {
        hide();
        return;
    }
    setGeometry(cellRect);
}

void TTavInplaceEdit::resizeEvent(QResizeEvent* e) {
    QLineEdit::resizeEvent(e);
    button_->setGeometry(ButtonRect());
    // The right margin keeps the text from running under the button.
    setTextMargins(0, 0, EditStyle == esSimple ? 0 : height(), 0);
}

void TTavInplaceEdit::UpdateContents() {
    // The lookup list is created on the first update that needs it and filtered like the pick
    // list.
    if (UseLookupList && !LookupList) {
        LookupList = new TTavDBLookupListBox(this);
        LookupList->installEventFilter(this);
    }
    TTavDataColumn* column = Grid->GetCurrentColumn();
    setReadOnly(column && column->Field.ReadOnly);
    if (column) {
        const int a = column->Field.Alignment;
        // 1 is right, 2 is centre, any other value left.
        setAlignment(a == 1 ? Qt::AlignRight : a == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
    }
    setText(Grid->GetCurrentField().GetDisplayText());
    button_->setText(EditStyle == esEllipsis ? QStringLiteral("…") : QStringLiteral("▾"));
    button_->setVisible(EditStyle != esSimple);
    setTextMargins(0, 0, EditStyle == esSimple ? 0 : height(), 0);
}

bool TTavInplaceEdit::EditCanModify() {
    // A read-only editor refuses the change and leaves the dataset state alone.
    if (isReadOnly()) return false;
    Modified = true;
    if (!Grid->Link.Editing()) {
        // Entering edit state refreshes the editor from the record: keep what is being typed.
        const QString typed = text();
        const int cursor = cursorPosition(), selStart = selectionStart(), selLength = int(selectedText().size());
        Grid->Link.Edit();
        if (text() != typed) setText(typed);
        // Restores the selection if there was one, otherwise the caret.
        if (selStart >= 0) setSelection(selStart, selLength);
        else setCursorPosition(cursor);
        Modified = true;
    }
    return true;
}

void TTavInplaceEdit::PrepareList() {
    TTavDataColumn* column = Grid->GetCurrentColumn();
    if (!column) return;
    if (UseLookupList && LookupList) {
        TTavField& f = column->Field;
        LookupList->setFont(font());
        // The list is refilled on every drop-down, and its selection follows the current value of
        // the bound key field.
        LookupList->Fill(f.GetLookupDataSet(), f.GetLookupKeyFields(), f.GetLookupResultField());
        GridDataSet* ds = f.GetDataSet();
        GridField* key = ds ? ds->findField(f.GetKeyFields()) : nullptr;
        LookupList->SetKeyValue(key ? key->value() : QVariant());
        // May be 0 for an empty lookup; showList still sizes for one row.
        DropDownRows = std::min(LookupList->count(), column->DropDownRows);
        return;
    }
    // The grid loads the column's list first; each item keeps its ID under Qt::UserRole.
    Grid->LoadPickList();
    pickList_->clear();
    if (column->PickList)
        for (int i = 0; i < column->PickList->count(); ++i) {
            auto* item = new QListWidgetItem(column->PickList->at(i).text, pickList_);
            item->setData(Qt::UserRole, column->PickList->at(i).id);
        }
    DropDownRows = column->DropDownRows;
    // An empty list keeps the column's setting. A column of 10 rows with 3 items shows 3.
    if (pickList_->count() > 0 && pickList_->count() < DropDownRows) DropDownRows = pickList_->count();
    // The current item is the one whose text exactly equals the editor's text.
    const QList<QListWidgetItem*> same = pickList_->findItems(text(), Qt::MatchExactly);
    pickList_->setCurrentItem(same.isEmpty() ? nullptr : same.first());
}

void TTavInplaceEdit::showList(QListWidget* list, int rows) {
    // Font height 14 gives 16 per row, so 8 rows make 8 × 16 + 4 = 132 pixels. The width is at
    // least the column's.
    const int rowHeight = list->fontMetrics().height() + 2;
    const int w = std::max(Grid->ColWidth(Grid->Col()), width());
    list->resize(w, std::max(rows, 1) * rowHeight + 4);
    // The popup is top-level, so it is placed in global coordinates just below the editor.
    list->move(mapToGlobal(QPoint(0, height())));
    list->show();
    list->setFocus();
}

void TTavInplaceEdit::DropDown() {
    if (ListVisible()) return;
    PrepareList();
    showList(ActiveList(), DropDownRows);
}

void TTavInplaceEdit::CloseUp(bool accept) {
    if (!ListVisible()) return;
    QListWidget* list = ActiveList();
    const bool lookup = list == LookupList && LookupList;
    QVariant keyValue;
    QString pickedText;
    int pickedId = 0;
    bool hasValue = false;
    // The choice is read before hiding, and a cancel returns right after hiding, writing nothing.
    if (lookup) {
        keyValue = LookupList->KeyValue();
    } else if (QListWidgetItem* item = pickList_->currentItem()) {
        pickedText = item->text();
        pickedId = item->data(Qt::UserRole).toInt();
        hasValue = true;
    }
    list->hide();
    update();
    if (!accept) return;
    TTavDataColumn* column = Grid->GetCurrentColumn();
    if (!column) return;
    if (lookup) {
        GridDataSet* ds = Grid->DataSet();
        GridField* key = ds ? ds->findField(column->Field.GetKeyFields()) : nullptr;
        // The key value goes into the bound dataset's key field only if that field can change and
        // edit state is reached.
        if (key && key->canModify() && Grid->Link.Edit()) {
            key->setValue(keyValue);
            Grid->RefreshEditor();
        }
        return;
    }
    if (!hasValue) return;
    // The picked text goes to the grid cell and the field, then the editor shows the stored value.
    if (EditCanModify() && !column->Field.ReadOnly && Grid->Link.Edit()) {
        Grid->SetEditText(Grid->Col(), Grid->Row(), pickedText);
        column->Field.SetText(pickedText);
        Grid->RefreshEditor();
    }
    // The chosen ID is passed to the grid whether or not the text was written.
    Grid->writePickChoice(column, pickedId, false);
    Modified = false;
}

void TTavInplaceEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // The focus leaving the editor for anything but its grid, its own list or the picker of its
    // "…" button leaves the grid.
    QWidget* to = QApplication::focusWidget();
    if (to != Grid && !ListVisible() && !Grid->PickerOpen() && !(to && isAncestorOf(to))) Grid->CMExit();
}

// In cell mode the whole text is selected, and Left and Right leave the cell.
void TTavInplaceEdit::SelectCell() {
    cellMode_ = true;
    selectAll();
}

// In place the caret sits at the end, and Left and Right move within the text.
void TTavInplaceEdit::EditInPlace() {
    cellMode_ = false;
    deselect();
    end(false);
}

void TTavInplaceEdit::mousePressEvent(QMouseEvent* e) {
    cellMode_ = false;   // a click puts the caret into the text
    QLineEdit::mousePressEvent(e);
}

void TTavInplaceEdit::mouseDoubleClickEvent(QMouseEvent*) { EditInPlace(); }

void TTavInplaceEdit::DoEditButtonClick() { Grid->EditButtonClick(); }

// Enter accepts and Escape cancels. A mouse release accepts only inside the list's rectangle. Each
// returns focus to the editor and consumes the event.
bool TTavInplaceEdit::eventFilter(QObject* o, QEvent* e) {
    if (o == pickList_ || (LookupList && o == LookupList)) {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                CloseUp(true);
                setFocus();
                return true;
            }
            if (key == Qt::Key_Escape) {
                CloseUp(false);
                setFocus();
                return true;
            }
        } else if (e->type() == QEvent::MouseButtonRelease) {
            CloseUp(static_cast<QListWidget*>(o)->rect().contains(static_cast<QMouseEvent*>(e)->position().toPoint()));
            setFocus();
            return true;
        }
    }
    return QLineEdit::eventFilter(o, e);
}

bool TTavInplaceEdit::event(QEvent* e) {
    // Tab and Shift+Tab go to the grid (its next or prior cell, with what was typed written
    // back) when the grid moves between cells with them, instead of taking the focus away.
    if ((Grid->Options() & goTabs) && IsCellTabKey(e)) {
        keyPressEvent(static_cast<QKeyEvent*>(e));
        return true;
    }
    return QLineEdit::event(e);
}

void TTavInplaceEdit::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers();
    // A block of cells goes into the cells it covers; a single value is pasted as typed text,
    // without the line break a table program ends its copy of one cell with.
    if (e->matches(QKeySequence::Paste)) {
        const QString clip = QGuiApplication::clipboard()->text();
        // The clipboard is first offered as a block; only if that is refused is it treated as one
        // value.
        if (PasteBlock(*Grid, clip)) return;
        QString value = clip;
        while (value.endsWith(QLatin1Char('\n')) || value.endsWith(QLatin1Char('\r'))) value.chop(1);
        // A read-only editor ignores a single-value paste.
        if (!isReadOnly()) insert(value);
        return;
    }
    // Alt+Down opens the list only for the pick-list style.
    if ((key == Qt::Key_Down && (mods & Qt::AltModifier)) && EditStyle == esPickList) {
        DropDown();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter reaches the grid as character 13.
        Grid->KeyPress(QChar(13));
        return;
    }
    if (key == Qt::Key_F2) {
        EditInPlace();
        return;
    }
    // In cell mode Left and Right always leave the cell. Otherwise they leave it only at the
    // text's edge with nothing selected: a caret at 0 sends Left to the grid.
    const bool atStart = cellMode_ || (cursorPosition() == 0 && !hasSelectedText());
    const bool atEnd = cellMode_ || (cursorPosition() == text().size() && !hasSelectedText());
    const bool toGrid = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown ||
                        key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Escape ||
                        (key == Qt::Key_Left && atStart) || (key == Qt::Key_Right && atEnd) ||
                        ((mods & Qt::ControlModifier) && (key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_Delete));
    if (toGrid) {
        Grid->KeyDown(key, mods);
        return;
    }
    // A bound column with a list or a button takes its value only from there.
    if (!TakesTyping()) return;
    const QString typed = e->text();
    // Ctrl with a letter is a command (paste, copy), never a typed character.
    const bool command = mods & (Qt::ControlModifier | Qt::MetaModifier);
    // Character code 8 (backspace) counts as an edit, as printable characters do.
    const bool edits = !typed.isEmpty() && !command && (typed.at(0).isPrint() || typed.at(0).unicode() == 8);
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete || edits) {
        // An editor the grid has put away (its cell left for one it does not open) takes no key:
        // nothing typed there is judged by the rule of a figure the cell shown would never take.
        if (isHidden()) return;
        const QChar ch = key == Qt::Key_Backspace ? QChar(8) : (edits ? typed.at(0) : QChar(8));
        // The grid may veto the character. Delete skips that check but still needs EditCanModify.
        if (key != Qt::Key_Delete && !Grid->EditorKeyPress(ch)) return;
        if (!EditCanModify()) return;
        cellMode_ = false;   // the first key typed starts editing in place
    }
    QLineEdit::keyPressEvent(e);
}

bool TTavInplaceEdit::TakesTyping() const {
    const TTavDataColumn* column = Grid->GetCurrentColumn();
    // Typing is allowed unless the current column is bound and has a pick list or button style 1;
    // with no current column it is allowed.
    return !(column && column->Field.Field && (column->PickList || column->ButtonStyle == 1));
}

void TTavInplaceEdit::wheelEvent(QWheelEvent* e) {
    // Only the vertical delta goes to the grid; the event is accepted so the line edit does not
    // handle it.
    Grid->WMMouseWheel(e->angleDelta().y());
    e->accept();
}

}  // namespace velm::grid
