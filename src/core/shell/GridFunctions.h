#pragma once
#include <QString>
#include <functional>

namespace velm::grid { class TTavDBGrid; }

namespace velm {

// Numbers the visible columns (width above 0) in the given header row: "01", "02", ...
// A null grid is accepted and left alone.
void NumberVisibleColumns(grid::TTavDBGrid* grid, int headerRow);

// Switches a page's grid into editing (enter) or out of it. Entering starts CurrentOperation;
// leaving writes the editor back, posts a pending edit or insert and records the posts counted
// since entering as one "tbEdit" row of the change history. False only when leaving failed to
// post (the record stays in edit and nothing is recorded). A null grid gives true.
bool ToggleGridEdit(grid::TTavDBGrid* grid, bool enter);

// Writes the text typed into a grid's cell back into its record, as the grid does when the cell
// is left, before the grid's window closes: false when the field refuses it (the user has been
// told why), and the text typed then stays in the cell, to be corrected, instead of the stored
// value. True when nothing typed is pending; a null grid gives true.
bool StoreTypedText(grid::TTavDBGrid* grid);

// Leaves a dialog's grid with nothing pending, as the dialog closes (or leaves edit mode): the
// text typed into the current cell goes into its record and a record in edit or being inserted
// is stored. A row that cannot be stored is dropped, the user told why: the dialog is going, and
// a change kept pending behind it would be lost unsaid later. A null grid is left alone.
void StoreOrDropPendingRow(grid::TTavDBGrid* grid);

// Lets the grid's tools record their operations in the change history (CurrentOperation).
void InstallGridHistory();

}  // namespace velm
