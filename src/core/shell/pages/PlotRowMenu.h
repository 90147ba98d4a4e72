#pragma once

class QMenu;
class QWidget;

namespace velm {

// "Отобразить на карте" and "Копировать" on the row of the visible page (CurrentDataSet);
// errors are ignored.
void pmViewMapClick();
void pmCopyClick();

// The popup menu of plot rows that the plot pages attach to their grids, with its items
// pmViewMap (Ctrl+M) and pmCopy (Ctrl+C); made once, owned by the first owner given.
QMenu* PlotRowMenu(QWidget* owner);

}  // namespace velm
