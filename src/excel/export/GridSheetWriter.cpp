#include "GridSheetWriter.h"
#include <algorithm>

namespace velm::excel {

namespace {

CellStyle headerStyle(const SheetArea& a, bool textRow) {
    CellStyle s;
    s.bold = s.wrap = s.vcenter = s.border = true;
    s.horz = HorzAlign::Center;
    s.vertical = a.vertical;
    s.text = textRow;
    return s;
}

// Footer cells take the number format of their column, as the data rows above them.
CellStyle footerStyle(const SheetArea& a, const SheetModel& model) {
    CellStyle s;
    s.bold = s.wrap = s.vcenter = true;
    s.horz = a.merged() ? a.align : HorzAlign::General;
    if (a.firstCol < model.columnCount()) s.numberFormat = model.columns[size_t(a.firstCol)].numberFormat;
    // The grid shows a zero total as "0"; a column format that hides zeros would show an empty cell.
    if (a.number && *a.number == 0) s.numberFormat.clear();
    return s;
}

void writeAnchor(XlsxSheet& sheet, int row, const SheetArea& a, const CellStyle& s) {
    if (a.number) sheet.writeNumber(row, a.firstCol, *a.number, s);
    else sheet.writeText(row, a.firstCol, a.text, s);
}

// Writes the areas of a header or footer block row by row from sheet row `top`, declaring each
// merged range on its last row (the order the writer needs).
template <class StyleOf>
void writeBlock(XlsxSheet& sheet, int top, int rowCount, const std::vector<double>& heights,
                const std::vector<SheetArea>& areas, StyleOf styleOf) {
    for (int r = 0; r < rowCount; ++r) {
        if (r < int(heights.size()) && heights[size_t(r)] > 0) sheet.setRowHeight(top + r, heights[size_t(r)]);
        for (const SheetArea& a : areas) {
            if (r < a.firstRow || r > a.lastRow) continue;
            const CellStyle s = styleOf(a, r);
            for (int c = a.firstCol; c <= a.lastCol; ++c) {
                if (r == a.firstRow && c == a.firstCol) writeAnchor(sheet, top + r, a, s);
                else sheet.writeBlank(top + r, c, s);
            }
        }
        for (const SheetArea& a : areas)
            if (a.lastRow == r && a.merged()) {
                const CellStyle s = styleOf(a, a.firstRow);
                sheet.merge(top + a.firstRow, a.firstCol, top + a.lastRow, a.lastCol, a.text, s);
                // The range is declared with its text; a total goes back in as a number.
                if (a.number) writeAnchor(sheet, top + a.firstRow, a, s);
            }
    }
}

}  // namespace

GridSheetResult WriteGridSheet(XlsxSheet& sheet, const SheetModel& model, ExportRowSource& rows, int firstRow, int rowLimit,
                               const std::atomic<bool>* cancel, const ExportProgress& progress,
                               const ExcelSheetCallback& callback) {
    GridSheetResult result;
    const int C = model.columnCount();
    const int H = model.headerRows, F = model.footerRows;
    rows.seek(firstRow);
    const int left = std::max(0, rows.rowCount() - firstRow);
    const int expected = rowLimit > 0 ? std::min(left, rowLimit) : left;
    const int maximum = std::max(1, H + expected + F);

    for (int c = 0; c < C; ++c) sheet.setColumnWidth(c, model.columns[size_t(c)].width);
    writeBlock(sheet, 0, H, model.headerHeights, model.header,
               [&](const SheetArea& a, int r) { return headerStyle(a, r > model.captionRow); });
    // The filter on the last header row is declared while that row is the current one: in
    // constant-memory mode a range above the current row is refused.
    if (H > 0 && C > 0) sheet.autoFilter(H - 1, 0, H - 1, C - 1);

    std::vector<CellStyle> dataStyles{size_t(C)};
    for (int c = 0; c < C; ++c) {
        CellStyle& s = dataStyles[size_t(c)];
        s.vcenter = s.wrap = s.border = true;
        s.numberFormat = model.columns[size_t(c)].numberFormat;
    }
    int lastPercent = -1;
    int i = 0;
    while (!rows.atEnd() && (rowLimit <= 0 || i < rowLimit)) {
        if (cancel && cancel->load()) {
            result.cancelled = true;
            break;
        }
        if (progress) {
            const int percent = int(qint64(i + 1) * 100 / maximum);
            if (percent != lastPercent) {
                lastPercent = percent;
                progress(i + 1, maximum, QStringLiteral("Выгружено: %1 %").arg(percent));
            }
        }
        const int row = H + i;
        for (int c = 0; c < C; ++c) {
            const QVariant v = rows.value(c);
            const CellStyle& s = dataStyles[size_t(c)];
            switch (v.typeId()) {
            case QMetaType::Double: case QMetaType::Float: case QMetaType::Int: case QMetaType::LongLong:
            case QMetaType::UInt: case QMetaType::ULongLong:
                sheet.writeNumber(row, c, v.toDouble(), s);
                break;
            default: {
                const QString t = v.toString();
                sheet.writeText(row, c, t.isEmpty() ? model.emptyText : t, s);
            }
            }
        }
        rows.next();
        ++i;
    }
    result.dataRows = i;
    result.sheetRows = H + i + F;

    if (F > 0 && progress) progress(H + i, maximum, QStringLiteral("Форматирование подвала"));
    writeBlock(sheet, H + i, F, model.footerHeights, model.footer, [&](const SheetArea& a, int) { return footerStyle(a, model); });

    result.cutTexts = sheet.cutTexts();
    if (result.cancelled) return result;
    if (callback) callback(C, result.sheetRows, sheet);
    sheet.setPageHeader(QStringLiteral("&L&F&RСтраница &P"));
    return result;
}

}  // namespace velm::excel
