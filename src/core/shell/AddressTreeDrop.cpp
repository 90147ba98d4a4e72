/*
 * Places the frmTreeKLADR window under a grid cell and sends its pick back into the list row the
 * drop started from, through a PickerRow captured at drop time.
 */
#include "AddressTreeDrop.h"
#include "PickerRow.h"
#include "formTreeKLADR.h"
#include "grid/TavDBGrid.h"
#include "platform/db/DataSet.h"
#include <QScreen>

namespace velm {

bool DropAddressTreeUnderCell(grid::TTavDBGrid* grid, db::DataSet* list,
                              std::function<void(db::DataSet& list, const QString& code)> write) {
    const PickerRow row(list);
    if (!frmTreeKLADR || !grid || !row.Valid()) return false;
    const db::Field* kladr = list->findField(QStringLiteral("KLADR"));
    const QRect cell = grid->CellRect(grid->Col(), grid->Row());
    QPoint at = grid->viewport()->mapToGlobal(cell.bottomLeft());
    const QRect screen = grid->screen()->availableGeometry();
    // When 300 pixels would pass the screen's bottom, the tree opens above the cell instead: with
    // the cell's bottom at 900, its height 20 and the screen's bottom at 1000, the tree starts at
    // 580 and ends at the cell's top.
    if (at.y() + 300 > screen.bottom()) at.setY(at.y() - cell.height() - 300);
    frmTreeKLADR->setGeometry(at.x(), at.y(), std::max(cell.width(), 200), 300);
    frmTreeKLADR->SelectCode(kladr ? kladr->asString() : QString());
    // An empty code or a failed Edit writes nothing.
    frmTreeKLADR->OnSelect = [row, list, write = std::move(write)](const QString& code, const QString&) {
        if (code.isEmpty() || !row.Edit()) return;
        write(*list, code);
    };
    frmTreeKLADR->DropButton = nullptr;
    frmTreeKLADR->show();
    return true;
}

}  // namespace velm
