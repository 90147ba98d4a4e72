/*
 * Builds a page's TTavDBGrid from a GridSpec over a DbGridDataSet view of the dataset, and
 * TPageGrid owns that view. Build runs once: it creates the view and the grid, applies the rows,
 * options and column bindings, and attaches the view as the data source last. grid_ is a QPointer,
 * so it reads null once the parent has deleted the grid.
 */
#include "PageGrid.h"
#include "core/shell/GridFunctions.h"
#include "grid/DbGridDataSet.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"

namespace velm {

TPageGrid::TPageGrid() = default;

grid::TTavDBGrid* TPageGrid::Grid() const { return grid_; }

TPageGrid::~TPageGrid() {
    // The grid is detached here, in the destructor body, because view_ is destroyed only after the
    // body runs. If the grid is already gone, the QPointer is null and the step is skipped.
    if (grid_) grid_->SetDataSource(nullptr);
}

void BindPageColumn(grid::TTavDBGrid* g, grid::GridDataSet& view, int c, const PageColumn& pc) {
    grid::TTavDataColumn* column = g->Column(c);
    grid::TTavField& f = column->Field;
    // A column without a field becomes the row-number column.
    if (pc.field)
        f.SetField(view.findField(QLatin1String(pc.field)));
    else
        f.SetKind(grid::TTavField::KindRowNumber);
    // Each setting is applied only when the spec differs from its "keep the field's own" value.
    if (pc.width > 0) f.SetDisplayWidth(pc.width);
    if (pc.align != kAlignField) f.SetAlignment(quint8(pc.align));
    if (pc.access != FieldAccess) f.SetReadOnly(pc.access == ReadOnly);
    if (pc.caption) f.SetCaption(QString::fromUtf8(pc.caption));
    if (pc.editButton) column->ButtonStyle = 1;
    // A row-dependent list gets an empty PickListSQL, because the page fills it itself.
    if (pc.pickSql || pc.pickList) {
        column->PickList = std::make_unique<grid::TPickList>();
        column->PickListSQL = pc.pickSql ? QString::fromUtf8(pc.pickSql) : QString();
        column->KeyFieldName = pc.pickKey ? QLatin1String(pc.pickKey) : QString();
    }
    // The pixel width is ZeroWidth times the width in characters, for example 8 × 7 = 56. A width
    // of 0 falls back to the field's DisplayWidth.
    g->SetColWidth(c, g->ZeroWidth() * (pc.width > 0 ? pc.width : f.DisplayWidth));
}

grid::TTavDBGrid* TPageGrid::Build(QWidget* parent, db::DataSet& ds, const GridSpec& spec) {
    // A second call returns the existing grid. A nameless spec returns grid_, which is null when
    // nothing was built.
    if (grid_ || !spec.name) return grid_;
    view_ = std::make_unique<grid::DbGridDataSet>(ds);
    auto* g = new grid::TTavDBGrid(parent);
    g->setObjectName(QLatin1String(spec.name));
    g->DefaultRowHeight = spec.rowHeight;
    g->SetColCount(int(spec.columns.size()));
    g->SetFixedRows(spec.headerRows);
    g->FixedCols = spec.fixedCols;
    g->Header.CaptionRow = spec.captionRow;
    if (spec.captionHeight > 0) g->SetRowHeight(spec.captionRow, spec.captionHeight);
    grid::GridOptions options = g->Options() | grid::goTabs | grid::goDrawFocusSelected | grid::goColSizing;
    if (spec.alwaysEditing) options |= grid::goEditing | grid::goAlwaysShowEditor;
    // Range selection is taken out of the grid's own options unless the spec asks to keep it.
    if (!spec.rangeSelect) options &= ~grid::goRangeSelect;
    g->SetOptions(options);
    for (int c = 0; c < int(spec.columns.size()); ++c) BindPageColumn(g, *view_, c, spec.columns[size_t(c)]);
    if (spec.numberRow >= 0) NumberVisibleColumns(g, spec.numberRow);
    // The data source is attached only after every column is bound.
    g->SetDataSource(view_.get());
    grid_ = g;
    return g;
}

}  // namespace velm
