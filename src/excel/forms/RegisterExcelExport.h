#pragma once
#include "core/shell/pages/PageExchangeHooks.h"
#include "excel/export/GridSheetWriter.h"

class QWidget;

namespace velm::excel {

// Serves every page's "Excel" button: sets the page framework's export hook to the grid export
// and creates the what-to-export dialogs. Called once at start-up.
void RegisterExcelExport(QWidget* mainWindow);

// The sheet callback that applies a page's layout (frozen panes, orientation, fitting, print
// titles) to each exported sheet.
ExcelSheetCallback SheetCallbackOf(const ExcelSheetLayout& layout);

// The export a page's button asks for.
bool ExportPageGrid(const ExcelExportRequest& request);

}  // namespace velm::excel
