#pragma once
// The workbooks of one export series: the first asks for its file, the later ones go into the
// folder of the first without asking; a failed or cancelled workbook stops the series. When the
// series ends, the user is told which workbooks were written where (or that there was nothing).
#include "core/shell/pages/PageExchangeHooks.h"

namespace velm {

class TExcelSeries {
public:
    // Writes one workbook; false when it failed or was cancelled.
    bool Export(ExcelExportRequest request);

private:
    ExcelExportBatch batch_;  // the series ends with one message naming its files
    QString folder_;
};

}  // namespace velm
