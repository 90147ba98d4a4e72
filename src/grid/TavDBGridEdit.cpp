// Editing in place, pick lists and sorting by a header click.
#include "TavDBGrid.h"
#include "PickListFill.h"
#include "KeyRefusal.h"
#include "TavInplaceEdit.h"
#include "TypedText.h"
#include "platform/AppMessageBox.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include <QApplication>
#include <QScopeGuard>

namespace velm::grid {

int TTavDBGrid::GetEditStyle(int, int) {
    if (Editor) Editor->UseLookupList = false;
    TTavDataColumn* column = GetCurrentColumn();
    if (!column) return esSimple;
    if (column->ButtonStyle == 1) return esEllipsis;
    if (column->ButtonStyle != 0) return esSimple;
    if (column->Field.GetKind() == fkLookup) {
        GridDataSet* ds = column->Field.GetDataSet();
        GridField* key = ds ? ds->findField(column->Field.GetKeyFields()) : nullptr;
        if (key && key->canModify() && Link.Active() && !Link.ReadOnly()) {
            if (Editor) Editor->UseLookupList = true;
            return esPickList;
        }
        return esSimple;
    }
    return (column->PickList && !column->Field.ReadOnly) ? esPickList : esSimple;
}

QString TTavDBGrid::GetEditText(int, int) {
    EditText = GetCurrentField().GetDisplayText();
    return EditText;
}

void TTavDBGrid::SetEditText(int, int, const QString& text) { EditText = text; }

void TTavDBGrid::SetEditorAlignment(int c) {
    if (!Editor) return;
    if (TTavDataColumn* column = Column(c)) {
        const int a = column->Field.Alignment;
        Editor->setAlignment(a == 1 ? Qt::AlignRight : a == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
    }
}

// Writes the record ID of a chosen pick-list item into the key field and the texts of the
// sibling columns that share that key field.
void TTavDBGrid::writePickChoice(TTavDataColumn* column, int id, bool clearMissingSiblings) {
    GridDataSet* ds = DataSet();
    if (column->KeyFieldName.isEmpty() || !ds) return;
    if (GridField* keyField = ds->findField(column->KeyFieldName)) {
        if (id != 0) keyField->setValue(id);
        else keyField->clear();
    }
    for (int c = 0; c < colCount_; ++c) {
        TTavDataColumn* sibling = Column(c);
        if (!sibling || sibling == column || sibling->KeyFieldName != column->KeyFieldName) continue;
        GridField* f = sibling->Field.Field;
        if (id == 0) {
            if (f) f->clear();
            continue;
        }
        const int at = sibling->PickList ? sibling->PickList->indexOfId(id) : -1;
        if (at >= 0) {
            if (f) f->setText(sibling->PickList->at(at).text);
        } else if (clearMissingSiblings) {
            sibling->Field.Clear();
        }
    }
}

void TTavDBGrid::UpdateData() {
    if (!Editor) return;
    TTavDataColumn* column = GetCurrentColumn();
    struct ClearModified {
        TTavInplaceEdit* e;
        ~ClearModified() { e->Modified = false; }
    } clearModified{Editor};
    if (!column || !Editor->Modified) return;
    const QString text = EditText;
    if (!Link.Editing()) Link.Edit();
    if (column->PickList) {
        if (column->PickList->isEmpty()) LoadPickList();
        const int i = column->PickList->indexOf(text);
        int id = 0;
        if (i < 0) {
            column->Field.Clear();
        } else {
            id = column->PickList->at(i).id;
            column->Field.SetText(text);
        }
        writePickChoice(column, id, true);
    } else {
        // A value the field cannot take as it stands is refused whole, never stored altered.
        if (const GridField* f = column->Field.Field)
            if (const QString refusal = RefusalOfText(*f, text, false); !refusal.isEmpty())
                throw std::invalid_argument(refusal.toStdString());
        column->Field.SetText(text);
    }
    if (column->Field.GetKind() == fkLookup && text.isEmpty()) {
        if (GridDataSet* ds = DataSet())
            if (GridField* key = ds->findField(column->Field.GetKeyFields()); key && !key->required()) key->clear();
    }
}

void TTavDBGrid::LoadPickList() {
    if (OnGetPickListSQL) OnGetPickListSQL(this);
    if (TTavDataColumn* column = GetCurrentColumn()) FillPickListFromSql(*column, DataSet());
}

void FillPickListFromSql(TTavDataColumn& column, GridDataSet* ds) {
    if (column.PickListSQL.isEmpty()) return;
    if (!column.PickList) column.PickList = std::make_unique<TPickList>();
    column.PickList->clear();
    db::Connection* connection = ds ? ds->connection() : nullptr;
    if (!connection) return;
    db::Statement query = connection->prepare(column.PickListSQL);
    while (query.step()) column.PickList->add(query.text(1), int(query.int64(0)));
}

void FollowKey(TTavDBGrid& grid, GridField* key) {
    // The names written below are fields of the same record: they are no keys to follow.
    static bool following = false;
    GridDataSet* ds = grid.DataSet();
    if (!key || !ds || following) return;
    if (ds->state() != DataSetState::Edit && ds->state() != DataSetState::Insert) return;
    const QScopeGuard done([] { following = false; });
    following = true;
    const QVariant id = key->value();
    for (int c = 0; c < grid.GetColCount(); ++c) {
        TTavDataColumn* column = grid.Column(c);
        GridField* name = column ? column->Field.Field : nullptr;
        if (!name || name == key || column->PickListSQL.isEmpty() ||
            column->KeyFieldName.compare(key->fieldName(), Qt::CaseInsensitive) != 0)
            continue;
        int at = -1;
        if (!id.isNull()) {
            FillPickListFromSql(*column, ds);
            at = column->PickList ? column->PickList->indexOfId(id.toInt()) : -1;
        }
        if (at < 0) {
            if (!name->isNull()) name->clear();
        } else if (const QString text = column->PickList->at(at).text; name->asString() != text) {
            name->setText(text);
        }
    }
}

void TTavDBGrid::EditButtonClick() {
    // Without a handler there is nothing to pop up: the program's datasets have no nested datasets.
    if (!OnEditButtonClick) return;
    {
        // A dropped tree takes the focus as it shows, a dialog as it opens: both while the
        // handler runs, and neither is the user leaving the row.
        ++pickerOpen_;
        const auto done = qScopeGuard([this] { --pickerOpen_; });
        QWidget* popupBefore = QApplication::activePopupWidget();
        OnEditButtonClick(this);
        if (QWidget* popup = QApplication::activePopupWidget(); popup && popup != popupBefore) pickerPopup_ = popup;
    }
    // A dialog answered at once has written into the row: the cell shows what it holds now.
    RefreshEditor();
}

// The editor is out from its show by the grid to its hide by the grid, also while the grid's window
// is hidden: what happens to the data meanwhile (the dataset closed with its project and opened
// again, the record moved) hides, moves or refreshes it as in sight. Were it counted out only while
// on screen, a hidden dialog's editor would come back over the cell it was left on while another
// row is the current one, take the click meant for that cell and write what is typed into the
// current row.
bool TTavDBGrid::EditorMode() const { return Editor && !Editor->isHidden(); }

void TTavDBGrid::ShowEditor() {
    if (!(options_ & goEditing) || (options_ & goRowSelect)) return;
    if (row_ < fixedRows_ || col_ < FixedCols || (GetDataSource() && isFooterRow(row_))) return;
    const QRect rect = CellRect(col_, row_);
    if (rect.isEmpty()) return;
    if (!Editor) {
        Editor = new TTavInplaceEdit(this);
        Editor->DropDownRows = 10;
        SetEditorAlignment(col_);
    }
    Editor->EditStyle = GetEditStyle(col_, row_);
    GetEditText(col_, row_);
    Editor->UpdateContents();
    Editor->placeOver(rect);
    Editor->show();
    Editor->setFocus();
    Editor->SelectCell();
    rememberEditorCell();
}

int TTavDBGrid::currentRecNo() const {
    const GridDataSet* ds = DataSet();
    return ds ? ds->recNo() : 0;
}

void TTavDBGrid::rememberEditorCell() {
    if (Editor && (editorCol_ != col_ || editorRow_ != row_ || editorRecNo_ != currentRecNo())) Editor->RefusalTold = false;
    editorCol_ = col_;
    editorRow_ = row_;
    editorRecNo_ = currentRecNo();
}

void TTavDBGrid::EditCellInPlace() {
    ShowEditor();
    if (EditorMode()) Editor->EditInPlace();
}

void TTavDBGrid::HideEditor() {
    if (!EditorMode()) return;
    Editor->RefusalTold = false;
    const bool hadFocus = Editor->hasFocus();
    Editor->CloseUp(false);
    Editor->hide();
    if (hadFocus) setFocus();
}

void TTavDBGrid::RefreshEditor() {
    if (!EditorMode()) return;
    Editor->EditStyle = GetEditStyle(col_, row_);
    GetEditText(col_, row_);
    const bool inPlace = !Editor->InCellMode() && editorCol_ == col_ && editorRow_ == row_ && editorRecNo_ == currentRecNo();
    Editor->UpdateContents();
    Editor->placeOver(CellRect(col_, row_));
    // A value refreshed on another cell is selected whole again; one being edited keeps its caret.
    if (!inPlace) Editor->SelectCell();
    rememberEditorCell();
}

bool TTavDBGrid::EditorKeyPress(QChar ch) {
    TTavDataColumn* column = GetCurrentColumn();
    if (!column || !column->Field.Field) return true;
    if (column->PickList || column->ButtonStyle == 1) return false;
    const ushort code = ch.unicode();
    // A key the cell takes ends a run of refused ones: the next refusal is told again, with its reason.
    if (code == 8 || code == 10 || code == 13) {
        if (Editor) Editor->RefusalTold = false;
        return true;
    }
    QString candidate = Editor ? Editor->text() : QString();
    int start = Editor ? Editor->cursorPosition() : candidate.size();
    if (Editor && Editor->hasSelectedText()) {
        start = Editor->selectionStart();
        candidate.remove(start, Editor->selectedText().size());
    }
    candidate.insert(start, ch);
    const QString refusal = RefusalOfText(*column->Field.Field, candidate, true);
    if (refusal.isEmpty()) {
        if (Editor) Editor->RefusalTold = false;
        return true;
    }
    // A number is refused with the reason, never by a bare beep: the user must not take the
    // cell for holding what was typed. A text too long is only beeped at, as in any edit.
    if (!column->Field.Field->isNumeric() || Editor->RefusalTold) {
        QApplication::beep();
        return false;
    }
    Editor->RefusalTold = true;
    // The message takes the focus from the editor; that must not write the text typed so far
    // into the record: half a number is not a value, and Escape must still find the old one.
    const KeyRefusalShown shown;
    AppMessageBox(refusal, MB_ERROR);
    return false;
}

void TTavDBGrid::FixedCellClick(int c, int r) {
    if (OnFixedCellClick) OnFixedCellClick(this, c, r);
    GridDataSet* ds = DataSet();
    if (!ds) {
        if (OnTitleClick) {
            bool allow = false;
            bool ascending = SortAscending;
            OnTitleClick(this, c, QString::number(c), ascending, allow);
            SortAscending = ascending;
        }
        return;
    }
    if (ds->state() != DataSetState::Browse && ds->state() != DataSetState::Inactive) {
        try {
            ds->post();
        } catch (...) {
            return;   // a record that cannot be posted is not sorted away from
        }
    }
    if (!ds->canSort() || r >= fixedRows_) return;
    TTavDataColumn* column = Column(c);
    if (!column) return;
    GridField* field = nullptr;
    if (column->Field.GetKind() != fkData && !column->KeyFieldName.isEmpty()) field = ds->findField(column->KeyFieldName);
    else field = column->Field.Field;
    if (!field || field->fieldKind() != fkData) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString name = field->fullName();
    if (name == QLatin1String("CadastralNo2")) name = QStringLiteral("CadastralNo");
    if (name != SortFieldName) {
        SortFieldName = name;
        SortAscending = true;
    } else if (SortAscending) {
        SortAscending = false;
    } else {
        SortFieldName.clear();
    }
    bool allow = true;
    try {
        if (OnTitleClick) OnTitleClick(this, c, SortFieldName, SortAscending, allow);
        if (!SortFieldName.isEmpty()) {
            if (allow) {
                ds->setIndexFieldNames(SortFieldName + (SortAscending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
                if (ds->recordCount() > 0) ds->setRecNo(1);
            }
            if (OnSort) OnSort(this);
        } else if (allow) {
            ds->setIndexFieldNames(QString());
        }
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    viewport()->update();
}

}  // namespace velm::grid
