#include "TableDialog.h"
#include "core/DataMode.h"
#include "core/shell/GridFunctions.h"
#include "core/shell/formLogin.h"
#include "grid/DbGridDataSet.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include "grid/TavInplaceEdit.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSetErrors.h"
#include <utility>
#include <QChildEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace velm {

namespace {
QToolButton* button(QToolBar* bar, const char* name, const char* icon, const QString& hint) {
    auto* b = new QToolButton(bar);
    b->setObjectName(QLatin1String(name));
    b->setIcon(QIcon::fromTheme(QLatin1String(icon)));
    b->setToolTip(hint);
    b->setFixedSize(31, 30);
    bar->addWidget(b);
    return b;
}
}  // namespace

TTableDialog::TTableDialog(QWidget* parent, const char* name, const QString& caption, db::DataSet* (*table)())
    : QDialog(parent), table_(table) {
    setObjectName(QLatin1String(name));
    setWindowTitle(caption);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    tbAdd = button(ToolBar1, "tbAdd", "list-add", QStringLiteral("Добавить новый земельный участок"));
    tbEdit = button(ToolBar1, "tbEdit", "document-edit", QStringLiteral("Редактировать таблицу участков"));
    tbEdit->setCheckable(true);
    tbDelete = button(ToolBar1, "tbDelete", "list-remove", QStringLiteral("Удалить земельный участок"));
    connect(tbAdd, &QToolButton::clicked, this, [this] { tbAddClick(); });
    connect(tbEdit, &QToolButton::clicked, this, [this] { tbEditClick(); });
    connect(tbDelete, &QToolButton::clicked, this, [this] { tbDeleteClick(); });
    // Escape drops the changes of a pending row, as the grid does; with nothing pending it
    // closes the dialog (the grid would otherwise keep the key to itself).
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { EscapePressed(); });
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->addWidget(ToolBar1);
}

TTableDialog::~TTableDialog() { freeGrid(); }

void TTableDialog::watchTable() {
    db::DataSet* t = table();
    if (!t || t == watched_) return;
    watched_ = t;
    QPointer<TTableDialog> self(this);
    auto refuse = [self](db::DataSet&) {
        if (!self || IsAdmin) return;
        RequireAdminRole();
        db::abortSilently();
    };
    t->beforePost.connect(refuse);
    t->beforeDelete.connect(refuse);
    auto refresh = [self](db::DataSet&) {
        if (self) self->UpdateButtons();
    };
    t->afterPost.connect(refresh);
    t->afterDelete.connect(refresh);
    t->afterCancel.connect(refresh);
    t->afterOpen.connect(refresh);
}

bool TTableDialog::InEditMode() const { return grid_ && (grid_->RequestedOptions & grid::goEditing); }

void TTableDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    watchTable();
    // The role or the project may have changed since the dialog was last shown.
    if (!IsAdmin) leaveEditMode();
    UpdateButtons();
}

void TTableDialog::hideEvent(QHideEvent* e) {
    leaveEditMode();
    QDialog::hideEvent(e);
}

void TTableDialog::buildGrid(const char* gridName, const std::vector<Column>& columns, int captionHeight, bool numberRow) {
    if (grid_ || !dm || !dm->Connected() || !table()) return;
    db::DataSet& t = *table();
    if (!t.isActive()) t.open();
    view_ = std::make_unique<grid::DbGridDataSet>(t);
    auto* g = new grid::TTavDBGrid(this);
    g->setObjectName(QLatin1String(gridName));
    g->DefaultRowHeight = 18;
    g->SetColCount(int(columns.size()));
    g->SetFixedRows(numberRow ? 2 : 1);
    g->FixedCols = 1;
    g->Header.CaptionRow = 0;
    g->SetRowHeight(0, captionHeight);
    g->SetOptions((g->Options() | grid::goTabs | grid::goDrawFocusSelected | grid::goColSizing) & ~grid::goRangeSelect);
    for (int c = 0; c < int(columns.size()); ++c) {
        grid::TTavField& f = g->Column(c)->Field;
        f.SetField(view_->findField(QLatin1String(columns[size_t(c)].field)));
        if (columns[size_t(c)].width > 0) f.SetDisplayWidth(columns[size_t(c)].width);
        if (columns[size_t(c)].centred) f.SetAlignment(2);
        const int width = columns[size_t(c)].width > 0 ? columns[size_t(c)].width : std::max(f.Field ? f.Field->displayWidth() : 10, 8);
        g->SetColWidth(c, g->ZeroWidth() * width);
    }
    if (numberRow) NumberVisibleColumns(g, 1);
    g->SetDataSource(view_.get());
    // The grid and its editor (made on the grid's viewport when first needed) tell the dialog
    // of Return.
    g->installEventFilter(this);
    g->viewport()->installEventFilter(this);
    // Ctrl+Delete in the grid deletes the dialog's way: asked, and the segment's plots detached.
    g->OnDeleteRecord = [this](grid::TTavDBGrid*) { tbDeleteClick(); };
    layout_->addWidget(g, 1);
    // A grid made while the dialog is being shown is shown and placed at once.
    if (isVisible()) {
        g->show();
        layout_->activate();
    }
    grid_ = g;
    fitWidthToColumns();
    watchTable();
    UpdateButtons();
}

void TTableDialog::fitWidthToColumns() {
    int needed = 2 * grid_->frameWidth() + grid_->verticalScrollBar()->sizeHint().width() + 4;
    for (int c = 0; c < grid_->GetColCount(); ++c) needed += grid_->ColWidth(c) + grid_->GridLineWidth;
    const QScreen* s = parentWidget() ? parentWidget()->screen() : screen();
    const int room = s ? s->availableGeometry().width() : needed;
    if (needed > width()) resize(std::min(needed, room), height());
}

bool TTableDialog::eventFilter(QObject* watched, QEvent* event) {
    if (grid_ && watched == grid_->viewport() && event->type() == QEvent::ChildAdded)
        static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
    if (grid_ && event->type() == QEvent::KeyPress && (watched == grid_ || watched == grid_->Editor)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && InEditMode() && grid_->Col() == grid_->LastVisibleCol()) {
            postTypedRow();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TTableDialog::postTypedRow() {
    db::DataSet* t = table();
    if (!t || !t->isActive()) return;
    // The editor's text first; a value the field refuses is told and keeps the row in edit.
    grid_->Link.UpdateData();
    try {
        if (t->isEditing() && t->isModified()) t->post();
    } catch (const std::exception& e) {
        dm->ShowDbError(e);
    }
    grid_->RefreshEditor();
}

void TTableDialog::freeGrid() {
    if (!grid_) return;
    grid_->SetDataSource(nullptr);
    // The grid's children go after the grid has become a plain widget; the dialog's event filter,
    // which watches them, must no longer take it for the grid meanwhile.
    delete std::exchange(grid_, nullptr);
    view_.reset();
}

void TTableDialog::EscapePressed() {
    db::DataSet* t = table();
    const bool pending = grid_ && ((t && t->isEditing()) || (grid_->EditorMode() && grid_->Editor->Modified));
    if (pending) grid_->KeyDown(Qt::Key_Escape, {});
    else reject();
}

void TTableDialog::leaveEditMode() {
    tbEdit->setChecked(false);
    if (!InEditMode()) return;
    // Stored or dropped as every dialog with a grid does at its close; then nothing is pending.
    StoreOrDropPendingRow(grid_);
    if (!ToggleGridEdit(grid_, false)) {
        if (db::DataSet* t = table(); t && t->isEditing()) t->cancel();
        grid_->SetOptions(grid_->Options() & ~(grid::goEditing | grid::goAlwaysShowEditor));
        grid_->HideEditor();
    }
}

void TTableDialog::UpdateButtons() {
    db::DataSet* t = table();
    const bool open = t && t->isActive();
    tbAdd->setEnabled(open && IsAdmin);
    // A row being added counts: edit mode must be left to store it.
    tbEdit->setEnabled(open && IsAdmin && (!t->isEmpty() || t->isEditing()));
    tbDelete->setEnabled(open && IsAdmin && !t->isEmpty());
    // A pencil that can no longer be pressed leaves no grid open for typing.
    if (!tbEdit->isEnabled() && (tbEdit->isChecked() || InEditMode())) leaveEditMode();
}

void TTableDialog::tbAddClick() {
    if (!IsAdmin || !table() || !table()->isActive()) return;
    table()->append();
    tbEdit->setChecked(true);
    ToggleGridEdit(grid_, true);
    UpdateButtons();
}

void TTableDialog::tbEditClick() {
    if (!IsAdmin) {
        leaveEditMode();
        return;
    }
    ToggleGridEdit(grid_, tbEdit->isChecked());
    UpdateButtons();
}

}  // namespace velm
