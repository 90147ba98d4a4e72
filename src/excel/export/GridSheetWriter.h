#pragma once
#include "ExportRowSource.h"
#include "SheetModel.h"
#include "XlsxWorkbook.h"
#include <atomic>
#include <functional>

namespace velm::excel {

// A page's last touch on each exported sheet, run on the export worker after the header, data
// and footer are written and before the filter and page header are set: freeze panes, page
// orientation, zoom, fit to pages, print titles. Arguments: sheet columns, sheet rows (header,
// data and footer together) and the sheet. It must touch nothing but the sheet.
using ExcelSheetCallback = std::function<void(int columns, int rows, XlsxSheet& sheet)>;

// Progress of a sheet: position of `maximum`, and the label to show.
using ExportProgress = std::function<void(int position, int maximum, const QString& label)>;

struct GridSheetResult {
    int dataRows = 0;      // records written
    int sheetRows = 0;     // header + data + footer
    int cutTexts = 0;      // texts cut to kMaxCellTextLength
    bool cancelled = false;
};

// Writes one sheet as the grid shows it: header rows with merged, centred, bold cells, the data
// rows from `rows` (from the 0-based `firstRow` on, at most `rowLimit` when above 0), the footer rows
// directly after the last written data row, column widths, number formats, borders, the filter
// on the last header row and the page header (file name, page number). A cancel request stops
// the data rows before the next one; the footer still follows the rows written, and the
// callback and page header are left out.
GridSheetResult WriteGridSheet(XlsxSheet& sheet, const SheetModel& model, ExportRowSource& rows, int firstRow, int rowLimit,
                               const std::atomic<bool>* cancel, const ExportProgress& progress,
                               const ExcelSheetCallback& callback);

}  // namespace velm::excel
