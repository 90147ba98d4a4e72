#include "XlsxSheetXml.h"
#include "CellSink.h"
#include "SheetData.h"
#include <QString>
#include <orcus/measurement.hpp>
#include <optional>
#include <stdexcept>
#include <string>

namespace velm::excel {

namespace {

constexpr std::string_view kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Numbers and indices are read by the same routines as the workbooks imported before this reader
// existed, so every value keeps its last bit.
double toDouble(const std::string& s) { return orcus::to_double(s); }
long toLong(const std::string& s) { return orcus::to_long(s); }

std::string_view attribute(const XmlAttributes& attributes, std::string_view name) {
    for (const auto& [key, value] : attributes)
        if (key == name) return value;
    return {};
}

bool has(const XmlAttributes& attributes, std::string_view name) {
    for (const auto& a : attributes)
        if (a.first == name) return true;
    return false;
}

}  // namespace

std::pair<int, int> ParseCellAddress(std::string_view a) {
    std::size_t i = 0;
    if (i < a.size() && a[i] == '$') ++i;
    long column = 0;
    const std::size_t letters = i;
    for (; i < a.size() && a[i] >= 'A' && a[i] <= 'Z'; ++i)
        if ((column = column * 26 + (a[i] - 'A' + 1)) > SheetData::kMaxColumns) throw std::runtime_error("bad cell address");
    if (i == letters) throw std::runtime_error("bad cell address");
    if (i < a.size() && a[i] == '$') ++i;
    long row = 0;
    const std::size_t digits = i;
    for (; i < a.size() && a[i] >= '0' && a[i] <= '9'; ++i)
        if ((row = row * 10 + (a[i] - '0')) > SheetData::kMaxRows) throw std::runtime_error("bad cell address");
    if (i == digits || i != a.size() || row == 0) throw std::runtime_error("bad cell address");
    return {int(row - 1), int(column - 1)};
}

// Shared strings ----------------------------------------------------------------------------

void SharedStringsXml::startElement(std::string_view name, std::string_view, const XmlAttributes&) {
    if (name == "si") {
        inItem_ = true;
        inPhonetic_ = inText_ = sawRun_ = false;
        text_.clear();
        runs_.clear();
    } else if (!inItem_) {
        return;
    } else if (name == "rPh") {
        inPhonetic_ = true;
    } else if (name == "r") {
        sawRun_ = true;
        text_.clear();
    } else if (name == "t" && !inPhonetic_) {
        inText_ = true;
        text_.clear();
    }
}

void SharedStringsXml::endElement(std::string_view name, std::string_view) {
    if (!inItem_) return;
    if (name == "t") {
        inText_ = false;
    } else if (name == "rPh") {
        inPhonetic_ = false;
    } else if (name == "r") {
        runs_ += text_;
    } else if (name == "si") {
        inItem_ = false;
        sink_.addSharedString(sawRun_ ? runs_ : text_);
    }
}

void SharedStringsXml::text(std::string_view chars) {
    if (inText_) text_.append(chars);
}

// Worksheet ---------------------------------------------------------------------------------

void WorksheetXml::startElement(std::string_view name, std::string_view ns, const XmlAttributes& attributes) {
    chars_.clear();
    if (ns != kMainNamespace) return;
    if (name == "row") {
        startRow(attributes);
    } else if (name == "c") {
        startCell(attributes);
    } else if (type_ == Type::InlineString) {
        if (name == "is") inInline_ = true;
        else if (inInline_ && name == "rPh") inPhonetic_ = true;
        else if (inInline_ && !inPhonetic_ && name == "t") inInlineText_ = true;
    }
}

void WorksheetXml::endElement(std::string_view name, std::string_view ns) {
    if (ns == kMainNamespace) {
        if (name == "c") {
            endCell();
        } else if (name == "v") {
            value_ = chars_;
        } else if (inInline_) {
            if (name == "t") inInlineText_ = false;
            else if (name == "rPh") inPhonetic_ = false;
            else if (name == "is") {
                inInline_ = inPhonetic_ = inInlineText_ = false;
                sink_.setText(row_, column_, QString::fromUtf8(inline_.data(), qsizetype(inline_.size())));
            }
        }
    }
    chars_.clear();
}

void WorksheetXml::text(std::string_view chars) {
    chars_.append(chars);
    if (inInlineText_) inline_.append(chars);
}

void WorksheetXml::startRow(const XmlAttributes& attributes) {
    if (has(attributes, "r")) {
        const long r = toLong(std::string(attribute(attributes, "r")));
        if (r == 0) throw std::runtime_error("row number can never be zero!");
        row_ = int(r - 1);
    } else {
        ++row_;
    }
    column_ = -1;
}

void WorksheetXml::startCell(const XmlAttributes& attributes) {
    type_ = Type::Numeric;
    std::optional<std::pair<int, int>> address;
    for (const auto& [key, value] : attributes) {
        if (key == "r") {
            address = ParseCellAddress(value);
        } else if (key == "t") {
            type_ = value == "n"           ? Type::Numeric
                    : value == "s"         ? Type::SharedString
                    : value == "b"         ? Type::Boolean
                    : value == "str"       ? Type::Text
                    : value == "inlineStr" ? Type::InlineString
                                           : Type::Other;
        }
    }
    if (address) {
        if (address->first != row_)
            throw std::runtime_error("row numbers differ! (current=" + std::to_string(row_) + ")");
        column_ = address->second;
    } else {
        ++column_;
    }
    value_.clear();
    inline_.clear();
}

void WorksheetXml::endCell() {
    if (!value_.empty()) {
        switch (type_) {
        case Type::SharedString: sink_.setSharedString(row_, column_, std::uint32_t(std::size_t(toLong(value_)))); break;
        case Type::Numeric: sink_.setNumber(row_, column_, toDouble(value_)); break;
        case Type::Boolean: sink_.setBool(row_, column_, toLong(value_) != 0); break;
        case Type::Text: sink_.setText(row_, column_, QString::fromUtf8(value_.data(), qsizetype(value_.size()))); break;
        default: break;  // errors (#DIV/0!), and types the format does not know
        }
    }
    type_ = Type::Numeric;
    inInline_ = inPhonetic_ = inInlineText_ = false;
}

}  // namespace velm::excel
