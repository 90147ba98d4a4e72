/*
 * Links the page framework's grid export hook to the Excel writer and turns a page's sheet layout
 * into a callback run on each written sheet. SheetCallbackOf copies the layout into a lambda that
 * freezes panes, sets orientation and page fitting, and parses the repeat-rows and repeat-columns
 * texts into 0-based ranges for print titles. ExportPageGrid wraps one export in an
 * ExcelExportBatch, reports the written path and notes a stop when nothing was written.
 */
#include "RegisterExcelExport.h"
#include "ExportExcel.h"
#include "formWhatToExcel.h"
#include <QRegularExpression>

namespace velm::excel {

namespace {

// "$2:$3" -> rows 1..2 (0-based); "$A:$B" -> columns 0..1. False when the text is no range.
bool rowRange(const QString& text, int& first, int& last) {
    // A "$" before either number is optional. "$2:$3" gives 1..2, while "0:1" gives first -1 and
    // is refused.
    static const QRegularExpression re(QStringLiteral("^\\$?(\\d+):\\$?(\\d+)$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch()) return false;
    first = m.captured(1).toInt() - 1;
    last = m.captured(2).toInt() - 1;
    return first >= 0 && last >= first;
}

int columnNumber(const QString& letters) {
    int n = 0;
    // Letters count in base 26 from A=1, case ignored. "AB" gives 1*26+2 = 28, returned as 27.
    for (QChar c : letters) n = n * 26 + (c.toUpper().unicode() - 'A' + 1);
    return n - 1;
}

bool columnRange(const QString& text, int& first, int& last) {
    static const QRegularExpression re(QStringLiteral("^\\$?([A-Za-z]{1,3}):\\$?([A-Za-z]{1,3})$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch()) return false;
    first = columnNumber(m.captured(1));
    last = columnNumber(m.captured(2));
    return first >= 0 && last >= first;
}

}  // namespace

ExcelSheetCallback SheetCallbackOf(const ExcelSheetLayout& layout) {
    return [layout](int, int, XlsxSheet& sheet) {
        // A value of 0 means nothing is frozen on that side; otherwise each value is lowered by
        // one and kept at 0 or above. freezeRow 2 with freezeColumn 0 passes (1, 0).
        if (layout.freezeRow > 0 || layout.freezeColumn > 0)
            sheet.freezePanes(qMax(0, layout.freezeRow - 1), qMax(0, layout.freezeColumn - 1));
        if (layout.landscape) sheet.setLandscape();
        if (layout.fitPagesWide > 0 || layout.fitPagesTall > 0) sheet.fitToPages(layout.fitPagesWide, layout.fitPagesTall);
        int first = 0, last = 0;
        // first and last are reused for both ranges. A text that parses as no range leaves the
        // sheet without that print title.
        if (rowRange(layout.repeatRows, first, last)) sheet.repeatRows(first, last);
        if (columnRange(layout.repeatColumns, first, last)) sheet.repeatColumns(first, last);
    };
}

bool ExportPageGrid(const ExcelExportRequest& request) {
    // A page's export ends saying what it wrote where (a series says it once, at its end).
    ExcelExportBatch batch;
    const bool written = ExportToExcel(ReplaceInvalidFileChars(request.title), request.grid, request.folder, request.rowFilter,
                                       SheetCallbackOf(request.sheet));
    // The path is copied after every export, written or not.
    if (request.writtenFile) *request.writtenFile = ExportFilePath;
    if (!written) ExcelExportBatch::NoteStop();
    return written;
}

void RegisterExcelExport(QWidget* mainWindow) {
    SetExportGridToExcelHook(ExportPageGrid);
    CreateWhatToExcelDialogs(mainWindow);
}

}  // namespace velm::excel
