#pragma once
// A click on a grid's cell as the user makes it: on whatever shows at that point, the cell editor
// when that lies over the cell, else the grid's own area.
#include "grid/TavDBGrid.h"
#include <QTest>

inline void clickShownCell(velm::grid::TTavDBGrid& grid, int col, int row) {
    QWidget* area = grid.viewport();
    const QPoint at = grid.CellRect(col, row).center();
    QWidget* target = area->childAt(at);
    if (!target) target = area;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(area, at));
}
