#pragma once
// The two parts of an .xlsx the import reads, parsed as they are inflated: the table of shared
// strings and the first worksheet. Each hands what it reads to a CellSink at once - a shared
// string at the end of its <si>, a cell at the end of its <c> - so the reader holds one element
// at a time however large the sheet.
#include "XmlPushParser.h"
#include <cstdint>
#include <string>
#include <vector>

namespace velm::excel {

class CellSink;

// xl/sharedStrings.xml: each string whole, its runs of rich text joined; the phonetic reading
// (<rPh>) is not part of the text.
class SharedStringsXml : public XmlPushParser {
public:
    explicit SharedStringsXml(CellSink& sink) : sink_(sink) {}

private:
    void startElement(std::string_view name, std::string_view ns, const XmlAttributes& attributes) override;
    void endElement(std::string_view name, std::string_view ns) override;
    void text(std::string_view chars) override;

    CellSink& sink_;
    bool inItem_ = false, inPhonetic_ = false, inText_ = false, sawRun_ = false;
    std::string text_;  // the text of the current <t>
    std::string runs_;  // the runs of the current <si> so far
};

// A worksheet's cells in the file's order: shared-string references, numbers, booleans, texts
// in place (t="inlineStr") and the results the file caches for its formulas (a formula without
// one gives nothing). A cell address that names another row than its <row>, a row numbered 0 or
// an address that is no cell's ends the read with an error; rows that go back are handed on as
// they come (the sink decides what that means).
class WorksheetXml : public XmlPushParser {
public:
    explicit WorksheetXml(CellSink& sink) : sink_(sink) {}

private:
    enum class Type { Numeric, SharedString, Boolean, Text, InlineString, Other };

    void startElement(std::string_view name, std::string_view ns, const XmlAttributes& attributes) override;
    void endElement(std::string_view name, std::string_view ns) override;
    void text(std::string_view chars) override;

    void startRow(const XmlAttributes& attributes);
    void startCell(const XmlAttributes& attributes);
    void endCell();

    CellSink& sink_;
    int row_ = -1, column_ = -1;
    Type type_ = Type::Numeric;
    std::string chars_;  // character data since the last tag
    std::string value_;  // the cell's <v>
    // A text in place: inside <is>, outside any phonetic reading, inside a <t>.
    bool inInline_ = false, inPhonetic_ = false, inInlineText_ = false;
    std::string inline_;
};

// "B12", "$B$12" as a 0-based row and column; throws std::runtime_error("bad cell address") for
// anything else, a column past XFD or a row past the sheet's last.
std::pair<int, int> ParseCellAddress(std::string_view address);

}  // namespace velm::excel
