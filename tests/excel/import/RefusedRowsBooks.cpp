/*
 * Builds test workbooks in which column A has a long inline title in row 1 and the data rows below
 * it take one of three shapes. WriteRefusedRowsBook passes the sheet XML, and a shared-strings
 * part for the long-text book, to WriteWorkbookParts as callables that emit it through successive
 * put calls. RefusedRowsPairs gives the load's column pairs for a book, so a test writes a book
 * with one and loads it with the other.
 */
#include "RefusedRowsBooks.h"
#include "RawWorkbook.h"
#include <string>

namespace importtest {

namespace {
// The SpreadsheetML main namespace, used as the default xmlns of both the worksheet and the
// shared-strings table.
const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
using Put = std::function<void(std::string_view)>;
}  // namespace

std::vector<RefusedRowsBook> RefusedRowsBooks(double scale) {
    // Scales a row count but never below one row: at scale 0.001, 100,000 becomes 100 and
    // 1,000,000 becomes 1,000, and at scale 0 each becomes 1. The first book's 1,000 rows are not
    // scaled.
    const auto rows = [scale](int n) { return std::max(1, int(n * scale)); };
    return {
        {"a title of 500,000 letters over 1,000 refused rows", 500000, 1000, RefusedRowsBook::Title},
        {"a title of 10,000 letters named by 100,000 refused rows", 10000, rows(100000), RefusedRowsBook::Title},
        {"1,000,000 refused rows of one 180-letter text", 17, rows(1000000), RefusedRowsBook::SharedLongText},
        {"1,000,000 refused rows with one number in column XFD", 17, rows(1000000), RefusedRowsBook::NumberInXFD},
    };
}

void WriteRefusedRowsBook(const QString& path, const RefusedRowsBook& book) {
    const PartPieces sheet = [&](const Put& put) {
        put("<worksheet xmlns=\"" + kMain + "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>");
        PutRepeated(put, "Ж", std::size_t(book.titleChars));
        put("</t></is></c></row>");
        // Data rows run from 2 to rows + 1 because row 1 holds the title.
        for (int r = 2; r <= book.rows + 1; ++r) {
            const std::string n = std::to_string(r);
            switch (book.cells) {
            case RefusedRowsBook::Title:
                put("<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>bad</t></is></c></row>");
                break;
            case RefusedRowsBook::SharedLongText:
                // Index 0 names the single si entry, which only the SharedLongText book writes.
                put("<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>0</v></c></row>");
                break;
            case RefusedRowsBook::NumberInXFD:
                // The cell's value is its own row number, and column A is left empty.
                put("<row r=\"" + n + "\"><c r=\"XFD" + n + "\"><v>" + n + "</v></c></row>");
                break;
            }
        }
        put("</sheetData></worksheet>");
    };
    std::vector<std::pair<QByteArray, PartPieces>> parts = {{"xl/worksheets/sheet1.xml", sheet}};
    if (book.cells == RefusedRowsBook::SharedLongText)
        parts.emplace_back("xl/sharedStrings.xml", [](const Put& put) {
            put("<sst xmlns=\"" + kMain + "\"><si><t>");
            // Five copies of a 33-letter phrase (165 letters) followed by 180 − 165 = 15 letters
            // "ж" make exactly 180 letters.
            PutRepeated(put, "Участок без кадастрового номера, ", 5);
            PutRepeated(put, "ж", 180 - 5 * 33);
            put("</t></si></sst>");
        });
    WriteWorkbookParts(path, {}, parts);
}

velm::excel::RelationList RefusedRowsPairs(const RefusedRowsBook& book) {
    velm::excel::RelationList pairs = {{1, QStringLiteral("CadastralNo2")}};
    // 16384 is XFD as a 1-based column number (24·676 + 6·26 + 4), just as 1 is column A.
    if (book.cells == RefusedRowsBook::NumberInXFD) pairs.push_back({16384, QStringLiteral("Area")});
    return pairs;
}

}  // namespace importtest
