#pragma once
#include "GridSheetWriter.h"
#include <QString>
#include <atomic>

namespace velm::excel {

// One exported file of a grid: the sheet written to .xlsx in a work folder beside the target,
// converted to .xls or .ods when that was chosen, and moved into place only when all of it
// succeeded, so a failed save never leaves a file behind.
struct ExportFileTask {
    QString path;             // the target, its extension (lower case) names the format
    const SheetModel* model = nullptr;
    ExportRowSource* rows = nullptr;   // opened already
    int firstRow = 0;         // 0-based record of the first data row
    ExcelSheetCallback callback;
    const std::atomic<bool>* cancel = nullptr;
    // Sheets of more cells are written in constant-memory mode (see XlsxWorkbook).
    qint64 constantMemoryCells = 1'000'000;
};

struct ExportFileResult {
    enum class Status { Written, Cancelled, Failed };
    Status status = Status::Failed;
    QString error;            // for Failed
    int dataRows = 0;         // records written
    int nextRow = 0;          // 0-based record the next file starts at
    int sheetRows = 0;
    int cutTexts = 0;         // texts cut to the longest a cell holds
    // Cancelled after every row was written (while the workbook was closed or converted): no
    // file was put in place.
    bool discarded = false;
    bool saved() const { return status != Status::Failed && !discarded; }
};

// Writes the file. A sheet cancelled during its rows is still saved with what was written; a
// cancel heard once the rows are written (closing, converting) puts no file in place.
ExportFileResult ExportGridFile(const ExportFileTask& task, const ExportProgress& progress);

}  // namespace velm::excel
