#include "AddressTreeDrop.h"
#include "formTreeKLADR.h"
#include "grid/TavDBGrid.h"
#include <QScreen>

namespace velm {

void DropAddressTreeUnderCell(grid::TTavDBGrid* grid, const QString& code,
                              std::function<void(const QString& code, const QString& fullName)> onSelect) {
    if (!frmTreeKLADR || !grid) return;
    const QRect cell = grid->CellRect(grid->Col(), grid->Row());
    QPoint at = grid->viewport()->mapToGlobal(cell.bottomLeft());
    const QRect screen = grid->screen()->availableGeometry();
    if (at.y() + 300 > screen.bottom()) at.setY(at.y() - cell.height() - 300);
    frmTreeKLADR->setGeometry(at.x(), at.y(), std::max(cell.width(), 200), 300);
    frmTreeKLADR->SelectCode(code);
    frmTreeKLADR->OnSelect = std::move(onSelect);
    frmTreeKLADR->DropButton = nullptr;
    frmTreeKLADR->show();
}

}  // namespace velm
