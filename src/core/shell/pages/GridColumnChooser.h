#pragma once
// The column chooser of the list pages ("Выбор столбцов в таблице"): which columns of a grid
// are shown. Only the columns that the page's view offers (their field's Visible flag) are
// listed, never the row-number column; a column hidden here keeps its field, caption and
// Visible flag and only loses its width, so that it is offered again next time.

class QListWidget;

namespace velm {
namespace grid { class TTavDBGrid; }

// Lists the offered columns of the grid, one checkable line each (the caption on one line,
// the column index as the line's data), ticked while the column has a width.
void FillColumnChooser(const grid::TTavDBGrid* grid, QListWidget* list);
// Gives every listed column its display width (ticked) or none (unticked).
void ApplyColumnChooser(grid::TTavDBGrid* grid, const QListWidget* list);
// Shows the chooser modally over the grid's columns; OK applies the choice. Returns whether
// the user pressed OK (false without a grid).
bool ChooseGridColumns(grid::TTavDBGrid* grid);

}  // namespace velm
