#pragma once

class QAbstractScrollArea;
class QMenu;
class QWidget;

namespace velm {

// "Отобразить на карте" and "Копировать" on the row of the visible page (CurrentDataSet);
// errors are ignored.
void pmViewMapClick();
void pmCopyClick();

// Enables both items while the visible page's dataset has a current row with a cadastral
// number; the main window's enabling pass calls it.
void UpdatePlotRowMenu();

// The popup menu of plot rows that the plot pages attach to their grids, with its items
// pmViewMap (Ctrl+M) and pmCopy (Ctrl+C); made once, owned by the first owner given.
QMenu* PlotRowMenu(QWidget* owner);
// Gives a grid of plot rows that menu: on a right click, and its shortcuts while the grid (or
// its cell editor) has the focus.
void AttachPlotRowMenu(QAbstractScrollArea* grid, QWidget* owner);

}  // namespace velm
