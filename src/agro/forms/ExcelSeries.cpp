/*
 * Sends each workbook of a series to the exporter, all into the folder taken from the first
 * successful workbook; without an exporter nothing is written.
 */
#include "ExcelSeries.h"
#include "excel/forms/ExportExcel.h"

namespace velm {

bool TExcelSeries::Export(ExcelExportRequest request) {
    if (!ExportGridToExcel()) return false;
    request.folder = folder_;
    if (!ExportGridToExcel()(request)) return false;
    if (folder_.isEmpty()) folder_ = excel::ExportFolderOfLastFile();
    return true;
}

}  // namespace velm
