#pragma once
#include <QStringList>

namespace velm::grid { class TTavDBGrid; class TTavDataColumn; }

namespace velm {

// The column presets of the pages. A column is named by the component name of its field: the
// dataset's name followed by the field's name ("adsType2" + "SCCost2" = "adsType2SCCost2"),
// compared exactly. Every operation accepts a grid that does not exist yet (null) and then
// does nothing.

// The component name of the field behind a column (empty for a column without a field).
QString ColumnComponentName(const grid::TTavDataColumn* column);

// Hides every column named in the list and shows every other one.
void HideListedColumns(grid::TTavDBGrid* grid, const QStringList& names);
// Hides every column from `index` on.
void HideColumnsFrom(grid::TTavDBGrid* grid, int index);
// Shows every column named in the list; the others keep their state.
void ShowListedColumns(grid::TTavDBGrid* grid, const QStringList& names);
// Shows every column from `index` on.
void ShowColumnsFrom(grid::TTavDBGrid* grid, int index);

// The recurring lists of cost columns of a register's dataset (`prefix` is its name, such as
// "adsType1"): ten with Cost2, nine without it.
QStringList CostColumnsC10(const QString& prefix);
QStringList CostColumnsC9(const QString& prefix);
// The market-document columns.
QStringList DocumentColumnsD6(const QString& prefix);

}  // namespace velm
