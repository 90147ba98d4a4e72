// The .xlsx read the import used before it had a streaming reader of its own: liborcus parses the
// workbook into its import interfaces, which hand each cell of the first sheet on; the texts in
// place are merged in from the sheet itself. The tests hold the streaming reader to it cell by cell.
#include "ReferenceXlsxRead.h"
#include "excel/import/CellSink.h"
#include "excel/import/WorkbookParts.h"
#include "excel/import/XmlTags.h"
#include "excel/import/IsolatedSheetRead.h"
#include "excel/import/SheetData.h"
#include "excel/import/WorkbookReader.h"
#include "excel/import/ZipDirectory.h"
#include <QFile>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/import_interface.hpp>
#include <QDate>
#include <climits>
#include <cstdlib>
#include <optional>
#include <vector>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

namespace importtest {

using namespace velm::excel;
namespace ss = orcus::spreadsheet;

namespace {

QString fromUtf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QString dateText(int year, int month, int day, int hour, int minute, double second) {
    const QDate d(year, month, day);
    QString s = d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
    if (hour || minute || second > 0)
        s += QStringLiteral(" %1:%2:%3")
                 .arg(hour, 2, 10, QLatin1Char('0'))
                 .arg(minute, 2, 10, QLatin1Char('0'))
                 .arg(static_cast<int>(second), 2, 10, QLatin1Char('0'));
    return s;
}

// Cells whose text the sheet holds in place (t="inlineStr"): liborcus drops them whenever the
// workbook also has a table of shared strings, so they were taken from the sheet itself and handed
// on among the parser's cells, in the sheet's order.
struct InlineCell {
    int row = 0;     // 0-based
    int column = 0;  // 0-based
    QString text;
};

// "B12" as 0-based row and column; false for anything else.
bool cellAddress(std::string_view a, int& row, int& column) {
    std::size_t i = 0;
    long c = 0, r = 0;
    for (; i < a.size() && a[i] >= 'A' && a[i] <= 'Z'; ++i)
        if ((c = c * 26 + (a[i] - 'A' + 1)) > SheetData::kMaxColumns) return false;
    const std::size_t letters = i;
    for (; i < a.size() && a[i] >= '0' && a[i] <= '9'; ++i)
        if ((r = r * 10 + (a[i] - '0')) > SheetData::kMaxRows) return false;
    if (letters == 0 || i == letters || i != a.size() || r == 0) return false;
    row = int(r - 1);
    column = int(c - 1);
    return true;
}

// A row's "r" (1-based) as 0-based; `otherwise` when it is missing or no row number.
int rowIndex(std::optional<std::string_view> r, int otherwise) {
    if (!r || r->empty()) return otherwise;
    long n = 0;
    for (const char ch : *r)
        if (ch < '0' || ch > '9' || (n = n * 10 + (ch - '0')) > SheetData::kMaxRows) return otherwise;
    return n == 0 ? otherwise : int(n - 1);
}

// The inline-string cells of a worksheet's XML, in the order the sheet gives them.
std::vector<InlineCell> InlineStringCells(std::string_view xml) {
    std::vector<InlineCell> cells;
    if (xml.find("inlineStr") == std::string_view::npos) return cells;
    int row = -1, column = -1;
    bool inInline = false, inString = false, inPhonetic = false, inText = false;
    std::string text;
    std::size_t at = xml.find('<');
    while (at < xml.size()) {
        const XmlTag tag = NextXmlTag(xml, at);
        if (tag.name == "row" && !tag.closing) {
            row = rowIndex(XmlTagAttribute(tag.attributes, "r"), row + 1);
            column = -1;
        } else if (tag.name == "c" && !tag.closing) {
            const auto r = XmlTagAttribute(tag.attributes, "r");
            int cellRow = row, cellColumn = column + 1;
            if (r && cellAddress(*r, cellRow, cellColumn)) row = cellRow;
            column = cellColumn;
            inInline = !tag.selfClosing && XmlTagAttribute(tag.attributes, "t") == std::optional<std::string_view>("inlineStr");
            text.clear();
        } else if (tag.name == "c") {
            inInline = inString = inPhonetic = inText = false;
        } else if (inInline && tag.name == "is") {
            inString = !tag.closing && !tag.selfClosing;
            if (tag.closing && row >= 0 && column >= 0)
                cells.push_back({row, column, QString::fromUtf8(text.data(), qsizetype(text.size()))});
        } else if (inString && tag.name == "rPh") {
            inPhonetic = !tag.closing && !tag.selfClosing;
        } else if (inString && !inPhonetic && tag.name == "t") {
            inText = !tag.closing && !tag.selfClosing;
        }
        // The character data up to the next tag.
        const auto next = xml.find('<', at);
        const auto end = next == std::string_view::npos ? xml.size() : next;
        if (inText) AppendXmlDecoded(text, xml.substr(at, end - at));
        at = end;
    }
    return cells;
}

// The inline-string cells of the workbook's first sheet; none when the archive cannot be read.
std::vector<InlineCell> InlineCellsOfFirstSheet(const QString& path) {
    const auto workbook = InflateZipPart(path, QStringLiteral("xl/workbook.xml"));
    const auto rels = InflateZipPart(path, QStringLiteral("xl/_rels/workbook.xml.rels"));
    const QString part = FirstSheetPart(workbook.value_or(std::string()), rels.value_or(std::string()));
    // Most sheets hold none: those are looked through piece by piece, not inflated whole.
    if (!ZipPartContains(path, part, "inlineStr")) return {};
    const auto sheet = InflateZipPart(path, part);
    return sheet ? InlineStringCells(*sheet) : std::vector<InlineCell>();
}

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


class SharedStrings : public ss::iface::import_shared_strings {
public:
    explicit SharedStrings(CellSink& sheet) : sheet_(sheet) {}
    size_t append(std::string_view s) override {
        sheet_.addSharedString(s);
        return count_++;
    }
    size_t add(std::string_view s) override { return append(s); }
    void set_segment_font(size_t) override {}
    void set_segment_bold(bool) override {}
    void set_segment_italic(bool) override {}
    void set_segment_font_name(std::string_view) override {}
    void set_segment_font_size(double) override {}
    void set_segment_font_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
    void append_segment(std::string_view s) override { segments_.append(s.data(), s.size()); }
    size_t commit_segments() override {
        const size_t id = append(segments_);
        segments_.clear();
        return id;
    }

private:
    CellSink& sheet_;
    size_t count_ = 0;
    std::string segments_;
};

class FormulaResult : public ss::iface::import_formula {
public:
    explicit FormulaResult(CellSink* sheet) : sheet_(sheet) {}
    void set_position(ss::row_t row, ss::col_t col) override {
        row_ = row;
        col_ = col;
    }
    void set_formula(ss::formula_grammar_t, std::string_view) override {}
    void set_shared_formula_index(size_t) override {}
    void set_result_string(std::string_view value) override { if (sheet_) sheet_->setText(row_, col_, fromUtf8(value)); }
    void set_result_value(double value) override { if (sheet_) sheet_->setNumber(row_, col_, value); }
    void set_result_bool(bool value) override { if (sheet_) sheet_->setBool(row_, col_, value); }
    void set_result_empty() override {}
    void commit() override {}

private:
    CellSink* sheet_;
    ss::row_t row_ = 0;
    ss::col_t col_ = 0;
};

// The first sheet writes into the SheetData; any later sheet is read and dropped.
class Sheet : public ss::iface::import_sheet {
public:
    explicit Sheet(CellSink* sheet) : sheet_(sheet), formula_(sheet) {}
    ss::iface::import_formula* get_formula() override { return &formula_; }
    void set_auto(ss::row_t row, ss::col_t col, std::string_view s) override {
        if (sheet_) sheet_->setText(row, col, fromUtf8(s));
    }
    void set_string(ss::row_t row, ss::col_t col, ss::string_id_t sindex) override {
        if (sheet_) sheet_->setSharedString(row, col, static_cast<std::uint32_t>(sindex));
    }
    void set_value(ss::row_t row, ss::col_t col, double value) override {
        if (sheet_) sheet_->setNumber(row, col, value);
    }
    void set_bool(ss::row_t row, ss::col_t col, bool value) override {
        if (sheet_) sheet_->setBool(row, col, value);
    }
    void set_date_time(ss::row_t row, ss::col_t col, int year, int month, int day, int hour, int minute,
                       double second) override {
        if (sheet_) sheet_->setText(row, col, dateText(year, month, day, hour, minute, second));
    }
    void set_format(ss::row_t, ss::col_t, size_t) override {}
    void set_format(ss::row_t, ss::col_t, ss::row_t, ss::col_t, size_t) override {}
    void fill_down_cells(ss::row_t, ss::col_t, ss::row_t) override {}
    ss::range_size_t get_sheet_size() const override { return {SheetData::kMaxRows, SheetData::kMaxColumns}; }

private:
    CellSink* sheet_;
    FormulaResult formula_;
};

// Cell addresses as the sheet files write them ("B12", "$A$1", "A1:D40"); anything else is
// refused with an exception, which the reader turns into its message.
class References : public ss::iface::import_reference_resolver {
public:
    ss::src_address_t resolve_address(std::string_view a) override {
        size_t i = 0;
        if (i < a.size() && a[i] == '$') ++i;
        long col = 0;
        const size_t letters = i;
        for (; i < a.size() && a[i] >= 'A' && a[i] <= 'Z'; ++i) {
            col = col * 26 + (a[i] - 'A' + 1);
            if (col > SheetData::kMaxColumns) throw std::runtime_error("bad cell address");
        }
        if (i == letters) throw std::runtime_error("bad cell address");
        if (i < a.size() && a[i] == '$') ++i;
        long row = 0;
        const size_t digits = i;
        for (; i < a.size() && a[i] >= '0' && a[i] <= '9'; ++i) {
            row = row * 10 + (a[i] - '0');
            if (row > SheetData::kMaxRows) throw std::runtime_error("bad cell address");
        }
        if (i == digits || i != a.size() || row == 0) throw std::runtime_error("bad cell address");
        return {0, static_cast<ss::row_t>(row - 1), static_cast<ss::col_t>(col - 1)};
    }
    ss::src_range_t resolve_range(std::string_view r) override {
        const size_t colon = r.find(':');
        if (colon == std::string_view::npos) {
            const auto a = resolve_address(r);
            return {a, a};
        }
        return {resolve_address(r.substr(0, colon)), resolve_address(r.substr(colon + 1))};
    }
};

class Factory : public ss::iface::import_factory {
public:
    explicit Factory(CellSink& sheet) : strings_(sheet), first_(&sheet), other_(nullptr) {}
    ss::iface::import_shared_strings* get_shared_strings() override { return &strings_; }
    ss::iface::import_reference_resolver* get_reference_resolver(ss::formula_ref_context_t) override {
        return &references_;
    }
    ss::iface::import_sheet* append_sheet(ss::sheet_t index, std::string_view name) override {
        if (index == 0) firstName_ = name;
        return index == 0 ? &first_ : &other_;
    }
    ss::iface::import_sheet* get_sheet(std::string_view name) override {
        return name == firstName_ ? &first_ : &other_;
    }
    ss::iface::import_sheet* get_sheet(ss::sheet_t index) override { return index == 0 ? &first_ : &other_; }
    void finalize() override {}

private:
    SharedStrings strings_;
    References references_;
    Sheet first_;
    Sheet other_;
    std::string firstName_;
};

}  // namespace

void ReadXlsxByReference(const QString& path, CellSink& sheet) {
    // The parser inflates a part whole into memory, sized as the archive declares it: a part
    // declaring more than any sheet needs is refused before anything is inflated.
    RefuseOversizedParts(path);
    WithInlineCells cells(sheet, InlineCellsOfFirstSheet(path));
    try {
        Factory factory(cells);
        orcus::orcus_xlsx reader(&factory);
        reader.read_file(std::string(QFile::encodeName(path).constData()));
        cells.finish();
    } catch (const std::bad_alloc&) {
        throw WorkbookError(QStringLiteral("Файл \"%1\" не прочитан: для его чтения не хватило памяти читающего процесса.")
                                .arg(path));
    } catch (const std::exception& e) {
        throw XlsxDamaged(path, QString::fromLocal8Bit(e.what()));
    }
}

}  // namespace importtest
