/*
 * Fills the table-view dialog's column list from the grid, shows it modally and, on OK, sets each
 * listed column's width: its display width when ticked, zero when not. Each item keeps its grid
 * column index, so the write-back finds the right column even though hidden fields were skipped.
 */
#include "GridColumnChooser.h"
#include "core/shell/formTableView.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include <QListWidget>

namespace velm::model3 {

bool ChooseGridColumns(grid::TTavDBGrid* g) {
    if (!g || !frmTableView) return false;
    QListWidget* list = frmTableView->clbColumns;
    list->clear();
    // Column 0 is never offered.
    for (int c = 1; c < g->GetColCount(); ++c) {
        const grid::TTavField& field = g->Column(c)->Field;
        if (!field.Visible) continue;
        QString caption = field.GetCaption();
        // Line breaks in a multi-line caption become spaces, so each item reads on one line.
        caption.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
        auto* item = new QListWidgetItem(caption.simplified(), list);
        item->setData(Qt::UserRole, c);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // A column counts as shown when its width is positive; a column of width zero is hidden.
        item->setCheckState(g->ColWidth(c) > 0 ? Qt::Checked : Qt::Unchecked);
    }
    if (frmTableView->exec() != QDialog::Accepted) return false;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        const int c = item->data(Qt::UserRole).toInt();
        g->SetColWidth(c, item->checkState() == Qt::Checked ? g->ZeroWidth() * g->Column(c)->Field.GetDisplayWidth() : 0);
    }
    g->update();
    return true;
}

}  // namespace velm::model3
