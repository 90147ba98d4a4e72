#pragma once
// The column chooser of the modelling list pages: the user ticks the columns a grid shows.

namespace velm::grid { class TTavDBGrid; }

namespace velm::model3 {

// Offers every column from the second on whose field is visible, ticked while shown; after OK
// a ticked column gets its display width back and the others are hidden. Returns whether the
// user pressed OK.
bool ChooseGridColumns(grid::TTavDBGrid* grid);

}  // namespace velm::model3
