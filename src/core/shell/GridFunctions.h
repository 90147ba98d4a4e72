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

// Lets the grid's tools record their operations in the change history (CurrentOperation).
void InstallGridHistory();

}  // namespace velm
