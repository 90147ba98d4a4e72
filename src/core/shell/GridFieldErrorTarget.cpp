/*
 * Points a validator's field errors at a grid column: ColumnOfField scans the grid's columns for
 * the bound field's full name, and the target moves to that column or focuses the grid, doing
 * nothing once the grid has been destroyed.
 */
#include "GridFieldErrorTarget.h"
#include "grid/TavDBGrid.h"

namespace velm {

GridFieldErrorTarget::GridFieldErrorTarget(grid::TTavDBGrid* grid) : grid_(grid) {}

void GridFieldErrorTarget::setGrid(grid::TTavDBGrid* grid) { grid_ = grid; }

grid::TTavDBGrid* GridFieldErrorTarget::grid() const { return grid_.data(); }

int ColumnOfField(const grid::TTavDBGrid* grid, const QString& fieldName) {
    if (!grid) return -1;
    for (int c = 0; c < grid->GetColCount(); ++c) {
        const grid::TTavDataColumn* column = grid->Column(c);
        // Columns without a bound field are skipped; the first match wins.
        if (column && column->Field.Field && column->Field.Field->fullName() == fieldName) return c;
    }
    return -1;
}

void GridFieldErrorTarget::selectFieldColumn(const QString& fieldName) {
    const int c = ColumnOfField(grid_, fieldName);
    if (c >= 0) grid_->SetCol(c);
}

void GridFieldErrorTarget::focusGrid() {
    if (grid_ && grid_->isVisible() && grid_->isEnabled()) grid_->setFocus();
}

}  // namespace velm
