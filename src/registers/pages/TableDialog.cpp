#include "TableDialog.h"
#include "core/DataMode.h"
#include "core/shell/GridFunctions.h"
#include "core/shell/formLogin.h"
#include "grid/DbGridDataSet.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include "grid/TavInplaceEdit.h"
#include "platform/db/DataSet.h"
#include <QIcon>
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
    layout_->addWidget(g, 1);
    // A grid made while the dialog is being shown is shown and placed at once.
    if (isVisible()) {
        g->show();
        layout_->activate();
    }
    grid_ = g;
    UpdateButtons();
}

void TTableDialog::freeGrid() {
    if (!grid_) return;
    grid_->SetDataSource(nullptr);
    delete grid_;
    grid_ = nullptr;
    view_.reset();
}

void TTableDialog::EscapePressed() {
    db::DataSet* t = table();
    const bool pending = grid_ && ((t && t->isEditing()) || (grid_->EditorMode() && grid_->Editor->Modified));
    if (pending) grid_->KeyDown(Qt::Key_Escape, {});
    else reject();
}

void TTableDialog::leaveEditMode() {
    if (tbEdit->isChecked()) {
        tbEdit->setChecked(false);
        ToggleGridEdit(grid_, false);
    }
}

void TTableDialog::UpdateButtons() {
    db::DataSet* t = table();
    const bool open = t && t->isActive();
    tbAdd->setEnabled(open && IsAdmin);
    // A row being added counts: edit mode must be left to store it.
    tbEdit->setEnabled(open && IsAdmin && (!t->isEmpty() || t->isEditing()));
    tbDelete->setEnabled(open && IsAdmin && !t->isEmpty());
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
        tbEdit->setChecked(false);
        return;
    }
    ToggleGridEdit(grid_, tbEdit->isChecked());
    UpdateButtons();
}

}  // namespace velm
