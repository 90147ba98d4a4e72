#pragma once
// The two parts of an .xlsx the import reads, parsed as they are inflated: the table of shared
// strings and the first worksheet. Each hands what it reads to a CellSink at once - a shared
// string at the end of its <si>, a cell at the end of its <c> - so the reader holds one element
// at a time however large the sheet.
#include "XmlPushParser.h"
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velm::excel {

class CellSink;

// xl/sharedStrings.xml: each string whole, its runs of rich text joined; the phonetic reading
// (<rPh>) is not part of the text. Characters the file escapes as _xHHHH_ are given as themselves.
// A string longer than SheetData::kMaxCellTextBytes ends the read (SheetRefused).
class SharedStringsXml : public XmlPushParser {
public:
    // A table of more than `mostStrings` strings is refused (SheetRefused) as soon as it passes them.
    explicit SharedStringsXml(CellSink& sink, std::uint64_t mostStrings = UINT64_MAX)
        : sink_(sink), mostStrings_(mostStrings) {}
    // The strings read so far.
    std::uint64_t count() const { return count_; }

private:
    void startElement(std::string_view name, std::string_view ns, const XmlAttributes& attributes) override;
    void endElement(std::string_view name, std::string_view ns) override;
    void text(std::string_view chars) override;

    CellSink& sink_;
    std::uint64_t mostStrings_;
    std::uint64_t count_ = 0;  // strings read so far
    bool inItem_ = false, inPhonetic_ = false, inText_ = false, sawRun_ = false;
    std::string text_;  // the text of the current <t>
    std::string runs_;  // the runs of the current <si> so far
};

// A worksheet's cells in the file's order: shared-string references, numbers, booleans, texts
// in place (t="inlineStr"), dates (t="d", given as the day number a date cell holds) and the
// results the file caches for its formulas (a formula without one gives nothing). Sheets of the
// transitional and of the strict namespace are read. A cell address that names another row than
// its <row>, a row numbered 0 or an address that is no cell's ends the read with an error; a row
// number outside the sheet, a value longer than SheetData::kMaxCellTextBytes, a shared-string
// reference that is no number or names no string of the table (of `sharedStrings` strings), or a
// first element that is no worksheet ends it with SheetRefused; rows that go back are handed on
// as they come (the sink decides what that means).
class WorksheetXml : public XmlPushParser {
public:
    // `dateStyles`: the cell styles whose numbers are dates (CellStylesXml), handed on as dates;
    // `sharedStrings`: how many strings the workbook's table holds.
    explicit WorksheetXml(CellSink& sink, std::vector<bool> dateStyles = {}, std::uint64_t sharedStrings = UINT64_MAX)
        : sink_(sink), dateStyles_(std::move(dateStyles)), sharedStrings_(sharedStrings) {}

private:
    enum class Type { Numeric, SharedString, Boolean, Text, InlineString, Date, Other };

    void startElement(std::string_view name, std::string_view ns, const XmlAttributes& attributes) override;
    void endElement(std::string_view name, std::string_view ns) override;
    void text(std::string_view chars) override;

    // Whether `ns` is a sheet's namespace, compared once per text: the parser hands the same
    // text at the same place while the namespace stays.
    bool inSheetNamespace(std::string_view ns);
    void startRow(const XmlAttributes& attributes);
    void statedSize(const XmlAttributes& attributes);
    void startCell(const XmlAttributes& attributes);
    void endCell();

    CellSink& sink_;
    std::vector<bool> dateStyles_;
    std::uint64_t sharedStrings_;
    bool sawRoot_ = false;
    std::string_view lastNamespace_;  // the last namespace checked, and whether it is a sheet's
    bool lastInSheet_ = false;
    int row_ = -1, column_ = -1;
    Type type_ = Type::Numeric;
    bool dateStyle_ = false;  // the cell's style shows its number as a date
    bool inValue_ = false;  // inside the cell's <v>: the only character data kept besides texts in place
    std::string value_;     // the cell's <v>
    // A text in place: inside <is>, outside any phonetic reading, inside a <t>.
    bool inInline_ = false, inPhonetic_ = false, inInlineText_ = false;
    std::string inline_;
};

// "B12", "$B$12" as a 0-based row and column; throws std::runtime_error("неверный адрес ячейки")
// for anything else, a column past XFD or a row past the sheet's last.
std::pair<int, int> ParseCellAddress(std::string_view address);

// Replaces every _xHHHH_ (four hex digits: a UTF-16 unit, as the format escapes characters an XML
// text cannot hold) by its character; "_x005F_" stands for the underscore itself.
void DecodeEscapedCharacters(std::string& utf8);

// The day number (days since 30.12.1899, the time of day as its fraction) of an ISO 8601 date
// "yyyy-mm-dd", with "Thh:mm[:ss[.fff]]" and "Z" or not; nothing for any other text.
std::optional<double> IsoDateDayNumber(std::string_view text);

// A day number as the date it stands for, "dd.MM.yyyy", with " hh:mm:ss" when it has a time of
// day (the form dates of .xls workbooks are read in); the number itself when it is no such date.
QString DayNumberText(double day);

// xl/styles.xml: which cell styles (<cellXfs>, by their number, as a cell's s="" names them) show
// their numbers as dates: the built-in date formats 14-17 and 22, and the workbook's own formats
// with a day or a year in them. A time of day alone is no date.
class CellStylesXml : public XmlPushParser {
public:
    const std::vector<bool>& dateStyles() const { return dateStyles_; }

private:
    void startElement(std::string_view name, std::string_view ns, const XmlAttributes& attributes) override;
    void endElement(std::string_view name, std::string_view ns) override;
    void text(std::string_view) override {}

    std::vector<int> dateFormats_;  // the workbook's own formats that show dates
    std::vector<bool> dateStyles_;
    bool inCellStyles_ = false;
};

}  // namespace velm::excel
