#pragma once
// Cells whose text the sheet holds in place (t="inlineStr", as streaming writers and many tools
// write them) rather than in the workbook's table of shared strings. The .xlsx parser drops
// them whenever the workbook also has a table of shared strings, so the reader takes them from
// the sheet itself and hands them on among the parser's cells, in the sheet's order.
#include "CellSink.h"
#include <QString>
#include <climits>
#include <optional>
#include <string_view>
#include <vector>

namespace velm::excel {

struct InlineCell {
    int row = 0;     // 0-based
    int column = 0;  // 0-based
    QString text;
};

// The inline-string cells of a worksheet's XML, in the order the sheet gives them.
std::vector<InlineCell> InlineStringCells(std::string_view sheetXml);

// The inline-string cells of the workbook's first sheet; none when the archive cannot be read
// (the parser then says why).
std::vector<InlineCell> InlineCellsOfFirstSheet(const QString& path);

// The name of the first worksheet's part in the archive ("xl/worksheets/sheet1.xml" as a rule),
// from the workbook's own list of sheets and its relationships.
QString FirstSheetPart(std::string_view workbookXml, std::string_view workbookRels);

// The workbook's table of shared strings as its relationships name it ("xl/sharedStrings.xml" as a
// rule); nothing for a workbook without one.
std::optional<QString> SharedStringsPart(std::string_view workbookRels);

// The parser's cells with the inline-string cells merged in where they belong: before the first
// parser cell that comes after them in the sheet (row by row, column by column), and in place of
// whatever the parser gives for the same cell.
class WithInlineCells : public CellSink {
public:
    WithInlineCells(CellSink& to, std::vector<InlineCell> cells) : to_(to), cells_(std::move(cells)) {}
    // Hands on the inline cells that come after every cell of the parser.
    void finish() { handOnUpTo(INT_MAX, INT_MAX); }

    void addSharedString(std::string_view utf8) override { to_.addSharedString(utf8); }
    void setSharedString(int row, int column, std::uint32_t index) override {
        if (!handOnUpTo(row, column)) to_.setSharedString(row, column, index);
    }
    void setText(int row, int column, const QString& s) override {
        if (!handOnUpTo(row, column)) to_.setText(row, column, s);
    }
    void setNumber(int row, int column, double value) override {
        if (!handOnUpTo(row, column)) to_.setNumber(row, column, value);
    }
    void setBool(int row, int column, bool value) override {
        if (!handOnUpTo(row, column)) to_.setBool(row, column, value);
    }

private:
    // Hands on the inline cells up to the parser's cell at (row, column); true when that very
    // cell was one of them.
    bool handOnUpTo(int row, int column) {
        while (next_ < cells_.size()) {
            const InlineCell& c = cells_[next_];
            if (c.row > row || (c.row == row && c.column > column)) return false;
            ++next_;
            to_.setText(c.row, c.column, c.text);
            if (c.row == row && c.column == column) return true;
        }
        return false;
    }

    CellSink& to_;
    std::vector<InlineCell> cells_;
    std::size_t next_ = 0;
};

}  // namespace velm::excel
