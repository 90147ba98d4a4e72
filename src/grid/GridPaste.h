#pragma once
#include <QString>

namespace velm::grid {

class TTavDBGrid;

// Pastes a block copied from a table (lines of tab-separated cells) into the cells of `grid` it
// covers, from the current cell right and down. The block is checked whole before anything is
// stored, and stored in one transaction: a value a cell cannot take, a block larger than the
// table or a row its validators refuse leaves every cell as it was, with a message. Returns
// false when `text` is a single value, which the editor takes as typed text.
bool PasteBlock(TTavDBGrid& grid, const QString& text);

}  // namespace velm::grid
