#include "GridFunctions.h"
#include "core/ChangeHistory.h"
#include "grid/GridHistory.h"
#include "formTreeKLADR.h"
#include "grid/TavDBGrid.h"
#include <QScreen>
#include <QDateTime>

namespace velm {

void NumberVisibleColumns(grid::TTavDBGrid* grid, int headerRow) {
    if (!grid) return;
    int number = 0;
    for (int c = 0; c < grid->GetColCount(); ++c) {
        if (grid->ColWidth(c) <= 0) continue;
        if (grid::TTavHeaderColumn* cell = grid->GetHeaderCell(c, headerRow))
            cell->Caption = QStringLiteral("%1").arg(++number, 2, 10, QLatin1Char('0'));
    }
    grid->viewport()->update();
}

bool ToggleGridEdit(grid::TTavDBGrid* grid, bool enter) {
    if (!grid) return true;
    constexpr grid::GridOptions editing = grid::goEditing | grid::goAlwaysShowEditor;
    if (enter) {
        CurrentOperation.Begin(QDateTime::currentDateTime());
        grid->SetOptions(grid->Options() | editing);
        if (grid->isEnabled() && grid->isVisible() && grid->focusPolicy() != Qt::NoFocus) grid->setFocus();
        return true;
    }
    try {
        // Taking the options away writes a modified editor text back into the record first.
        grid->SetOptions(grid->Options() & ~editing);
        grid->HideEditor();
        if (grid::GridDataSet* ds = grid->DataSet()) {
            const grid::DataSetState state = ds->state();
            if (state == grid::DataSetState::Edit || state == grid::DataSetState::Insert) ds->post();
        }
    } catch (...) {
        // A refused or failed post keeps the record in edit (a refusing validator has told the
        // user); the caller keeps its edit button down.
        return false;
    }
    if (CurrentOperation.Count >= 1)
        LogOperation(CurrentOperation, QString(), QStringLiteral("tbEdit"), CurrentOperation.Count);
    return true;
}

void InstallGridHistory() {
    grid::SetGridHistoryHook({
        .begin = [](const QDateTime& start) { CurrentOperation.Begin(start); },
        .record = [](const QString& operation, int count, const QDateTime& start, const QDateTime& end) {
            LogOperation(CurrentOperation, QString(), operation, count, start, end);
        },
    });
}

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
