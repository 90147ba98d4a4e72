#pragma once
#include <QString>

namespace velm::excel {

// Converts spreadsheet files with the office suite run headless, each call with a profile of
// its own (concurrent runs sharing a profile fail). No window is shown.

// The office program found on PATH ("soffice" or "libreoffice"); empty when none is installed.
QString OfficeProgram();

struct ConversionResult {
    bool ok = false;
    QString outputPath;   // the converted file, in the work folder
    QString error;        // why, in the system's words
    QString detail;       // the office program's own output, for the log
};

// Converts `input` with the filter `convertTo` ("xls:MS Excel 97", "ods", "csv:..."), writing
// the result into `workFolder` (which also holds the profile of the run). `outputExtension`
// ("xls") names the file the run is expected to make. Times out after `timeoutMs`.
ConversionResult ConvertWithOffice(const QString& input, const QString& convertTo, const QString& outputExtension,
                                   const QString& workFolder, int timeoutMs = 10 * 60 * 1000);

// The .xlsx workbook `input` as .xls or .ods (`extension` with its dot).
ConversionResult ConvertWorkbook(const QString& input, const QString& extension, const QString& workFolder);

}  // namespace velm::excel
