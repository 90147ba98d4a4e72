#pragma once
#include "pages/PageGrid.h"
#include <QDialog>

namespace velm {
namespace grid { class TTavDBGrid; }
class TWndMain;

// "История изменений базы данных": the change history of the open project in the program's
// grid over the data module's Logs table, read only.
class TfrmLogs : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLogs(QWidget* parent = nullptr);
    ~TfrmLogs() override;

    grid::TTavDBGrid* DBLogs = nullptr;

    // Builds the grid once, when a project is open.
    void BuildGrid();
    // Reads the history again and makes the newest row current.
    void LoadLogs();

protected:
    void showEvent(QShowEvent* e) override;

private:
    // Widens the window, within the screen, until every column is in view.
    void fitWidthToColumns();

    TPageGrid pageGrid_;
};

extern TfrmLogs* frmLogs;

// Creates the viewer for the whole run, owned by the main window, and makes it the window's
// "История изменений..." command.
void CreateHistoryViewer(TWndMain* window);

}  // namespace velm
