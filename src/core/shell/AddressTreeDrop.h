#pragma once
#include <QString>
#include <functional>

namespace velm {
namespace grid { class TTavDBGrid; }

// Drops the address tree under the grid's current cell (above it when the screen ends below),
// as wide as the cell and 300 pixels high, with `code` selected; a pick calls `onSelect`.
void DropAddressTreeUnderCell(grid::TTavDBGrid* grid, const QString& code,
                              std::function<void(const QString& code, const QString& fullName)> onSelect);

}  // namespace velm
