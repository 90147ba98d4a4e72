#pragma once
// The results of the formula cells of an .xls sheet. The parsing library (freexl) gives a formula
// cell as empty, although the file keeps the result the office suite computed with the formula:
// its FORMULA record holds a number, or says that the result is the text of the STRING record
// after it, a logical value or an error. They are read here from the workbook stream.
#include <QString>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <variant>

namespace velm::excel {

// A formula's result: a number, a text (an error as the suite shows it, "#DIV/0!"), or a logical
// value. An empty text is the empty result.
using XlsFormulaResult = std::variant<double, QString, bool>;

class XlsFormulaResults {
public:
    // The results of the formulas of the first sheet of `workbook` (the workbook stream). A
    // formula whose result the file does not hold in a form read here (its text missing or cut
    // short, a kind of result the format does not know, a workbook under a password) is refused,
    // naming its cell (SheetRefused); never is it read as empty. A stream that is not one of the
    // versions read here (Excel 5.0 and later) gives no results, its cells left to the parser.
    explicit XlsFormulaResults(std::string_view workbook);

    // The result of the formula at the 0-based row and column, or null when no formula is there.
    const XlsFormulaResult* at(int row, int column) const;
    // One past the last row and the last column holding a formula (0 when there is none).
    int rows() const { return rows_; }
    int columns() const { return columns_; }

private:
    std::unordered_map<std::uint32_t, XlsFormulaResult> results_;
    int rows_ = 0, columns_ = 0;
};

}  // namespace velm::excel
