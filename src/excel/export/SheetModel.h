#pragma once
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

namespace velm::excel {

// What an exported sheet looks like, taken from a grid's layout on the interface thread and
// handed to the export worker, which never touches the grid. Rows and columns are 0-based;
// columns are sheet columns (the grid's hidden columns are already left out).

enum class HorzAlign { General, Left, Right, Center };

// One cell or merged range of the header or the footer, with the text of its anchor.
struct SheetArea {
    int firstRow = 0, firstCol = 0, lastRow = 0, lastCol = 0;  // rows within the header or footer
    QString text;
    bool vertical = false;             // text turned upward by 90 degrees
    HorzAlign align = HorzAlign::Center;
    // A footer total: written as a number in the number format of the area's first column.
    std::optional<double> number;
    bool merged() const { return firstRow != lastRow || firstCol != lastCol; }
};

struct SheetColumn {
    double width = 10;       // in characters of the sheet's font
    QString numberFormat;    // sheet number format of the data cells, empty = general
};

struct SheetModel {
    std::vector<SheetColumn> columns;
    // Header: rows 0..headerRows-1; the caption row holds the column titles; rows below it
    // (column numbers) are kept as bold text.
    int headerRows = 0;
    int captionRow = 0;
    std::vector<double> headerHeights;   // points, one per header row (0 = default)
    std::vector<SheetArea> header;
    // Footer: written directly after the file's last data row.
    int footerRows = 0;
    std::vector<double> footerHeights;
    std::vector<SheetArea> footer;
    // Text written for an empty data cell (the statistics tables show "-").
    QString emptyText;

    int columnCount() const { return int(columns.size()); }
};

// The sheet number format for a display format of the grid: every ".#" becomes ".0", so that
// a whole number keeps one decimal rather than a bare decimal point. The workbook stores formats
// with "." and ","; the spreadsheet program shows them with the reader's own separators.
QString SheetNumberFormat(const QString& displayFormat);

// The number a footer text shows ("1 234,5" with the locale's separators, or "1234.5"); none
// for any other text.
std::optional<double> FooterNumber(const QString& text);

// One line of text: a grid caption's CR LF pairs (and lone line breaks) become blanks.
QString OneLineCaption(const QString& caption);

// The number a data cell is written with: none where the grid shows the value as nothing (a zero
// in a column whose format has an empty zero section, "0.00;-0.00;#"), so that the workbook holds
// what the grid shows. `shownText` gives the grid's text; it is asked only for a zero.
template <class ShownText>
QVariant NumberAsShown(const QVariant& value, ShownText shownText) {
    return value.toDouble() == 0 && shownText().isEmpty() ? QVariant() : value;
}

}  // namespace velm::excel
