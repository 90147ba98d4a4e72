#pragma once
#include <QString>
#include <functional>

namespace velm {
namespace db { class DataSet; }
namespace grid { class TTavDBGrid; }

// Drops the address tree under the grid's current cell (above it when the screen ends below),
// as wide as the cell and 300 pixels high, with the code (field "KLADR") of the list's current
// row selected. A pick is written into the row the tree was dropped from, a new row included:
// `write` gets the list in edit on that row (see PickerRow). False when there is no row to drop
// the tree for.
bool DropAddressTreeUnderCell(grid::TTavDBGrid* grid, db::DataSet* list,
                              std::function<void(db::DataSet& list, const QString& code)> write);

}  // namespace velm
