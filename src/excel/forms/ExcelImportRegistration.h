#pragma once
class QWidget;

namespace velm {

// Creates the import dialog and its companions over the main window and serves the pages'
// "load from Excel" buttons with it (the page framework's import hook).
void RegisterExcelImport(QWidget* mainWindow);

}  // namespace velm
