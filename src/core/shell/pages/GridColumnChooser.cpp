/*
 * Carries the grid's column visibility to and from a checkable list and runs the shared column
 * dialog between the two. FillColumnChooser writes one line per offered column with its index as
 * the line's data, and ApplyColumnChooser reads the same indices back to set widths. A width of -1
 * marks a hidden column.
 */
#include "GridColumnChooser.h"
#include "core/shell/formTableView.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include <QListWidget>

namespace velm {

void FillColumnChooser(const grid::TTavDBGrid* grid, QListWidget* list) {
    list->clear();
    if (!grid) return;
    // Starts at 1, so column 0 is never listed.
    for (int c = 1; c < grid->GetColCount(); ++c) {
        const grid::TTavDataColumn* column = grid->Column(c);
        if (!column || !column->Field.Visible) continue;
        // The caption's line breaks become blanks.
        auto* item = new QListWidgetItem(column->Field.Caption.simplified(), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setData(Qt::UserRole, c);
        item->setCheckState(grid->ColWidth(c) != -1 ? Qt::Checked : Qt::Unchecked);
    }
}

void ApplyColumnChooser(grid::TTavDBGrid* grid, const QListWidget* list) {
    if (!grid) return;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        const int c = item->data(Qt::UserRole).toInt();
        const grid::TTavDataColumn* column = grid->Column(c);
        if (!column) continue;
        // A ticked column's width is ZeroWidth times the field's DisplayWidth; 7 and 10 give 70.
        grid->SetColWidth(c, item->checkState() == Qt::Checked ? grid->ZeroWidth() * column->Field.DisplayWidth : -1);
    }
}

bool ChooseGridColumns(grid::TTavDBGrid* grid) {
    if (!grid) return false;
    // The dialog is made on the first call and reused after that.
    if (!frmTableView) frmTableView = new TfrmTableView(grid->window());
    FillColumnChooser(grid, frmTableView->clbColumns);
    if (frmTableView->exec() != QDialog::Accepted) return false;
    ApplyColumnChooser(grid, frmTableView->clbColumns);
    return true;
}

}  // namespace velm
