#include "GridFunctions.h"
#include "core/ChangeHistory.h"
#include "core/ResultInvalidation.h"
#include "grid/GridHistory.h"
#include "grid/TavDBGrid.h"
#include "grid/TavInplaceEdit.h"
#include "platform/AppMessageBox.h"
#include "platform/db/DataSetErrors.h"
#include "platform/db/DbErrorText.h"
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
    // The edits are recorded under the page they are made on, also when leaving edit mode
    // comes from choosing another page, whose action has named its own object by then.
    static const char* const kEditObject = "velmEditObject";
    if (enter) {
        CurrentOperation.Begin(QDateTime::currentDateTime());
        grid->setProperty(kEditObject, CurrentOperation.ObjectProgName);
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
        // user); the caller keeps its edit button down, and the grid stays editable so that the
        // user can correct what was refused.
        grid->SetOptions(grid->Options() | editing);
        return false;
    }
    if (CurrentOperation.Count >= 1)
        LogOperation(CurrentOperation, grid->property(kEditObject).toString(), QStringLiteral("tbEdit"), CurrentOperation.Count);
    return true;
}

bool StoreTypedText(grid::TTavDBGrid* grid) {
    grid::TTavInplaceEdit* editor = grid ? grid->Editor : nullptr;
    if (!editor || !grid->EditorMode() || !editor->Modified) return true;
    const QString typed = editor->text();
    try {
        grid->UpdateData();
        return true;
    } catch (const grid::SilentAbort&) {
        // a validator has told the user already
    } catch (const db::SilentAbort&) {
    } catch (const std::exception& e) {
        AppMessageBox(db::UserErrorText(e), MB_ERROR);
    } catch (...) {
    }
    grid->SetEditText(grid->Col(), grid->Row(), typed);
    editor->setText(typed);
    editor->Modified = true;
    return false;
}

void StoreOrDropPendingRow(grid::TTavDBGrid* grid) {
    grid::GridDataSet* ds = grid ? grid->DataSet() : nullptr;
    if (!ds || !ds->active()) return;
    // A text the field refuses is told there.
    bool stored = StoreTypedText(grid);
    const auto pending = [ds] {
        return ds->state() == grid::DataSetState::Edit || ds->state() == grid::DataSetState::Insert;
    };
    if (stored && pending()) {
        try {
            ds->post();
        } catch (const grid::SilentAbort&) {
            stored = false;  // a validator has told the user
        } catch (const db::SilentAbort&) {
            stored = false;
        } catch (const std::exception& e) {
            AppMessageBox(db::UserErrorText(e), MB_ERROR);
            stored = false;
        }
    }
    if (stored) return;
    if (grid->Editor) grid->Editor->Modified = false;
    if (pending()) ds->cancel();
    grid->RefreshEditor();
}

void InstallGridHistory() {
    grid::SetGridHistoryHook({
        .begin = [](const QDateTime& start) { CurrentOperation.Begin(start); },
        .record = [](const QString& operation, int count, const QDateTime& start, const QDateTime& end) {
            LogOperation(CurrentOperation, QString(), operation, count, start, end);
        },
        .openChange = [] { return std::shared_ptr<void>(std::make_shared<OneChange>()); },
        .declined = [] { return OneChange::Declined(); },
    });
}

}  // namespace velm
