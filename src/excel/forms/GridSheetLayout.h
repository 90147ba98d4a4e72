#pragma once
#include "excel/export/ExportRowSource.h"
#include "excel/export/SheetModel.h"
#include <memory>

namespace velm::grid { class TTavDBGrid; }

namespace velm::excel {

// The sheet an export makes of a grid, as the user sees it: the grid's columns wider than 0
// (hidden ones are left out and the following columns move left), header rows with their
// merged cells and the field captions in the caption row, number formats, widths and heights,
// footer rows. Read on the interface thread.
SheetModel SheetModelOfGrid(const grid::TTavDBGrid& grid);

// The data rows of the grid for the export worker: a grid over a project dataset is read again
// through a connection of the worker's own; the rows of a grid without a dataset (values in the
// page's arrays) are copied now.
std::unique_ptr<ExportRowSource> RowSourceOfGrid(grid::TTavDBGrid& grid);

// The grid's columns that reach the sheet, in order.
std::vector<int> ExportedGridColumns(const grid::TTavDBGrid& grid);

}  // namespace velm::excel
