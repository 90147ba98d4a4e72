#pragma once
#include "excel/export/ExportFileNames.h"
#include "excel/export/GridSheetWriter.h"
#include <QString>

namespace velm::grid { class TTavDBGrid; }

namespace velm::excel {

// The export of a page's grid to a workbook (.xlsx, .xls or .ods), as the pages' "Excel"
// buttons call it. Runs on the interface thread; each file is written by a worker under the
// modal progress dialog, which shows the progress and offers "Отмена".

// The extension of the file chosen in the last save dialog, lower case with its dot; later
// calls with a folder use it.
extern QString ExportFileExt;
// The full path of the last file written or chosen (pages take the folder of a series from it).
extern QString ExportFilePath;

// The filter of the save dialog.
QString ExportFileFilter();

// Writes the grid. `stem` is the file name without extension (already cleaned with
// ReplaceInvalidFileChars); an empty `folder` asks for the file and its type, else the file
// goes into `folder` with the type chosen last. A list of kXlsRowLimit records or more saved as
// .xls goes into numbered files "stem 1.xls", "stem 2.xls", ...; .ods files of such a list carry
// the number 1; .xlsx files are never numbered. `rowFilter` 0 writes every record.
// True when every file was written (or the list is empty: nothing is written); false when the
// dialog was cancelled, an old file could not be replaced, a file failed (the error is shown)
// or the user cancelled (the file under way keeps the rows written so far, no further file is
// started).
bool ExportToExcel(const QString& stem, grid::TTavDBGrid* grid, const QString& folder, int rowFilter = 0,
                   const ExcelSheetCallback& callback = {});

// The part a page's series passes as the folder of its later calls: the folder of the last
// file, with its trailing separator.
QString ExportFolderOfLastFile();

}  // namespace velm::excel
