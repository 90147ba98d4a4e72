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
    bool saved() const { return status != Status::Failed; }
};

// Writes the file. A cancelled sheet is still saved with what was written.
ExportFileResult ExportGridFile(const ExportFileTask& task, const ExportProgress& progress);

}  // namespace velm::excel
