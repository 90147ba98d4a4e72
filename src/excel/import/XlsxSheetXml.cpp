/*
 * Parses the three parts of an .xlsx that the reader needs, as a push parser delivers them: cell
 * styles, the shared-string table and a worksheet, along with helpers for cell addresses,
 * `_xHHHH_` escapes, ISO dates and date texts. CellStylesXml gives a yes or no per cell style,
 * saying whether it shows a date. SharedStringsXml hands each table entry to its sink in order and
 * counts them. WorksheetXml is given both results: it tracks the current row and column, buffers a
 * cell's value or inline text between the tag callbacks, and hands the finished cell on when the
 * cell element closes. Bounds on rows, columns, text length and string count throw SheetRefused;
 * malformed addresses throw std::runtime_error.
 */
#include "XlsxSheetXml.h"
#include "CellSink.h"
#include "SheetData.h"
#include <QDate>
#include <QString>
#include <orcus/parser_global.hpp>
#include "CellValues.h"
#include "platform/CountWords.h"
#include "platform/TypedNumber.h"
#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>

namespace velm::excel {

namespace {

// The sheets' namespaces: the transitional one and that of the strict saves.
constexpr std::string_view kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kStrictNamespace = "http://purl.oclc.org/ooxml/spreadsheetml/main";

// Either namespace counts; inSheetNamespace caches this answer so that each element is not
// compared against both texts.
bool isSheetNamespace(std::string_view ns) { return ns == kMainNamespace || ns == kStrictNamespace; }

// Indices are read by the same routine as the workbooks imported before this reader existed. It is
// the parser library's own, which the library's to_long only wraps: the reader program then loads
// that small library alone, not the whole import filter with its boost and compression libraries,
// at every start. A number cell's figure is read as every figure is (PutNumberCell).
long toLong(const std::string& s) {
    const char* p = s.data();
    return orcus::parse_integer(p, s.size());
}

// Gives the first attribute with that name, or an empty view when there is none; callers that must
// tell an absent attribute from an empty one use has().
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

// Quotes at most 40 bytes of a text for a message and marks the cut with an ellipsis; a 50-byte
// text shows its first 40 bytes followed by "…", between « and ».
QString inQuotes(std::string_view text) {
    constexpr std::size_t kShown = 40;
    QString s = QString::fromUtf8(text.data(), qsizetype(std::min(text.size(), kShown)));
    if (text.size() > kShown) s += QStringLiteral("…");
    return QStringLiteral("«") + s + QStringLiteral("»");
}

// Appends character data to a value that may not grow past the bound of one cell's text.
template <typename What>
void appendBounded(std::string& to, std::string_view chars, const What& what) {
    // The room left is computed through std::min, so it becomes zero instead of wrapping once the
    // value has reached the bound; any further non-empty chunk then throws.
    if (chars.size() > SheetData::kMaxCellTextBytes - std::min(to.size(), SheetData::kMaxCellTextBytes))
        throw SheetRefused(QStringLiteral("%1 длиннее %2 МБ").arg(what()).arg(SheetData::kMaxCellTextBytes >> 20));
    to.append(chars);
}

// A row number: decimal digits only, within the sheet.
int rowNumber(std::string_view text) {
    // Values are capped at 2^40, so a long run of digits cannot overflow; every capped value is
    // far above kMaxRows and is refused below.
    std::uint64_t r = 0;
    bool digits = !text.empty();
    for (const char c : text) {
        if (c < '0' || c > '9') {
            digits = false;
            break;
        }
        r = std::min<std::uint64_t>(r * 10 + std::uint64_t(c - '0'), std::uint64_t(1) << 40);
    }
    // Row "0" throws std::runtime_error rather than SheetRefused, and ReadXlsxInProcess reports
    // that as a damaged file.
    if (digits && r == 0) throw std::runtime_error("номер строки не может быть равен 0");
    // An empty text, a non-digit such as "5a", or a row past kMaxRows refuses the sheet; the
    // number returned is one-based.
    if (!digits || r > std::uint64_t(SheetData::kMaxRows))
        throw SheetRefused(QStringLiteral("номер строки %1 вне листа (от 1 до %2)")
                               .arg(inQuotes(text))
                               .arg(SheetData::kMaxRows));
    return int(r);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads `digits` decimal digits at `at` into `value`; false when they are not all there.
bool fixedDigits(std::string_view s, std::size_t& at, int digits, int& value) {
    // Compares the remaining length without underflow, even when `at` already lies past the end.
    if (s.size() - std::min(at, s.size()) < std::size_t(digits)) return false;
    value = 0;
    for (int i = 0; i < digits; ++i, ++at) {
        if (s[at] < '0' || s[at] > '9') return false;
        value = value * 10 + (s[at] - '0');
    }
    return true;
}

}  // namespace

// Reads an address such as "$B$3": an optional '$', capital letters for the column, an optional
// '$', then digits for the row. It returns the zero-based (row, column) pair, here {2, 1}.
// Lowercase letters, a missing part, row 0 or trailing characters throw.
std::pair<int, int> ParseCellAddress(std::string_view a) {
    std::size_t i = 0;
    if (i < a.size() && a[i] == '$') ++i;
    long column = 0;
    const std::size_t letters = i;
    for (; i < a.size() && a[i] >= 'A' && a[i] <= 'Z'; ++i)
        if ((column = column * 26 + (a[i] - 'A' + 1)) > SheetData::kMaxColumns) throw std::runtime_error("неверный адрес ячейки");
    if (i == letters) throw std::runtime_error("неверный адрес ячейки");
    if (i < a.size() && a[i] == '$') ++i;
    long row = 0;
    const std::size_t digits = i;
    for (; i < a.size() && a[i] >= '0' && a[i] <= '9'; ++i)
        if ((row = row * 10 + (a[i] - '0')) > SheetData::kMaxRows) throw std::runtime_error("неверный адрес ячейки");
    if (i == digits || i != a.size() || row == 0) throw std::runtime_error("неверный адрес ячейки");
    return {int(row - 1), int(column - 1)};
}

void DecodeEscapedCharacters(std::string& utf8) {
    // Texts with no "_x" skip the UTF-16 round trip.
    if (utf8.find("_x") == std::string::npos) return;
    const QString in = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    QString out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        // Needs all seven characters of `_xHHHH_` in range before it looks at them; "_x000D_"
        // becomes the single unit U+000D.
        if (in[i] == u'_' && i + 6 < in.size() && in[i + 1] == u'x' && in[i + 6] == u'_') {
            int unit = 0;
            bool hex = true;
            for (qsizetype k = i + 2; k < i + 6 && hex; ++k) {
                // Units above ASCII are never hex digits, and the test keeps them from being
                // narrowed to char.
                const int d = in[k].unicode() < 128 ? hexDigit(char(in[k].unicode())) : -1;
                hex = d >= 0;
                // A bad digit adds -1 here, but the result is discarded because `hex` is then
                // false.
                unit = unit * 16 + d;
            }
            if (hex) {
                // Each escape gives exactly one UTF-16 unit; a character outside the BMP written
                // as two escapes joins again as a surrogate pair in `out`.
                out += QChar(char16_t(unit));
                // Skips the six characters after the underscore; the loop's ++i then steps past
                // the closing one.
                i += 6;
                continue;
            }
        }
        // Anything that is not a full escape, such as "_x12G4_", is copied as written.
        out += in[i];
    }
    utf8 = out.toStdString();
}

// Reads "YYYY-MM-DD", optionally followed by "Thh:mm", ":ss", ".fraction" and a trailing "Z", into
// days since 1899-12-30 plus the fraction of the day. For example, "2000-01-01T12:00" gives
// 36526.5. Any other offset, such as "+03:00", gives nothing.
std::optional<double> IsoDateDayNumber(std::string_view s) {
    std::size_t at = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!fixedDigits(s, at, 4, year) || at >= s.size() || s[at++] != '-' || !fixedDigits(s, at, 2, month) ||
        at >= s.size() || s[at++] != '-' || !fixedDigits(s, at, 2, day))
        return std::nullopt;
    double fraction = 0;
    if (at < s.size() && s[at] == 'T') {
        ++at;
        if (!fixedDigits(s, at, 2, hour) || at >= s.size() || s[at++] != ':' || !fixedDigits(s, at, 2, minute))
            return std::nullopt;
        if (at < s.size() && s[at] == ':') {
            ++at;
            if (!fixedDigits(s, at, 2, second)) return std::nullopt;
            if (at < s.size() && s[at] == '.') {
                double scale = 0.1;
                const std::size_t first = ++at;
                // Each further digit is worth a tenth of the one before, so ".25" adds 0.2 + 0.05.
                for (; at < s.size() && s[at] >= '0' && s[at] <= '9'; ++at, scale /= 10) fraction += (s[at] - '0') * scale;
                if (at == first) return std::nullopt;
            }
        }
        // The time is range-checked only when present; month and day are left to QDate's validity
        // check, so "2001-02-29" gives nothing.
        if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    }
    if (at < s.size() && s[at] == 'Z') ++at;
    if (at != s.size()) return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid()) return std::nullopt;
    const double days = double(date.toJulianDay() - QDate(1899, 12, 30).toJulianDay());
    return days + (hour * 3600 + minute * 60 + second + fraction) / 86400.0;
}

// Writes a day number as "dd.MM.yyyy", adding " hh:mm:ss" when the time is not midnight. For
// example, 36526.5 gives "01.01.2000 12:00:00". Values outside 1 to 2958465, and NaN (which fails
// the comparison), are written as plain numbers.
QString DayNumberText(double day) {
    if (!(day >= 1 && day < 2958466)) return NumberText(day);
    // Rounding to whole seconds first means a time within half a second of midnight lands on the
    // next day at 00:00:00, not on 23:59:60.
    const qint64 seconds = qRound64(day * 86400.0);
    const QDate date = QDate(1899, 12, 30).addDays(seconds / 86400);
    const qint64 time = seconds % 86400;
    QString text = date.toString(QStringLiteral("dd.MM.yyyy"));
    if (time != 0)
        text += QStringLiteral(" %1:%2:%3")
                    .arg(time / 3600, 2, 10, QLatin1Char('0'))
                    .arg(time / 60 % 60, 2, 10, QLatin1Char('0'))
                    .arg(time % 60, 2, 10, QLatin1Char('0'));
    return text;
}

// Styles ------------------------------------------------------------------------------------

namespace {
// Whether a format code shows a date: a day or a year outside quoted texts, [brackets] and
// escaped characters ("m" alone may be minutes).
bool isDateFormatCode(std::string_view code) {
    // Tracks whether the scan is inside a quoted text or inside [brackets], where letters mean
    // nothing; "[h]:mm" therefore shows no date.
    bool quoted = false, bracket = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (quoted) {
            quoted = c != '"';
        } else if (bracket) {
            bracket = c != ']';
        } else if (c == '"') {
            quoted = true;
        } else if (c == '[') {
            bracket = true;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;  // the next character is shown as it is (or pads)
        } else if (c == 'd' || c == 'D' || c == 'y' || c == 'Y') {
            return true;
        }
    }
    return false;
}

bool isBuiltInDateFormat(int id) { return (id >= 14 && id <= 17) || id == 22; }
}  // namespace

// The numFmt entries must come before cellXfs for their ids to be known when each xf is read. Each
// xf inside cellXfs adds one flag, so a cell's style index selects its flag; xf entries outside
// cellXfs are ignored.
void CellStylesXml::startElement(std::string_view name, std::string_view, const XmlAttributes& attributes) {
    if (name == "numFmt") {
        if (isDateFormatCode(attribute(attributes, "formatCode")))
            dateFormats_.push_back(int(std::min<long>(toLong(std::string(attribute(attributes, "numFmtId"))), 1 << 30)));
    } else if (name == "cellXfs") {
        inCellStyles_ = true;
    } else if (name == "xf" && inCellStyles_) {
        // A style per cell at most: a sheet's cells name no more.
        if (dateStyles_.size() >= std::size_t(SheetData::kMaxCells)) return;
        // Ids are clamped to 2^30 so the cast to int cannot wrap.
        const int id = int(std::min<long>(toLong(std::string(attribute(attributes, "numFmtId"))), 1 << 30));
        dateStyles_.push_back(isBuiltInDateFormat(id) ||
                              std::find(dateFormats_.begin(), dateFormats_.end(), id) != dateFormats_.end());
    }
}

void CellStylesXml::endElement(std::string_view name, std::string_view) {
    if (name == "cellXfs") inCellStyles_ = false;
}

// Shared strings ----------------------------------------------------------------------------

void SharedStringsXml::startElement(std::string_view name, std::string_view, const XmlAttributes&) {
    if (name == "si") {
        // The table is refused at the first item past the bound, before that item's text is read.
        if (count_ == mostStrings_)
            throw SheetRefused(QStringLiteral("в его общей таблице текстов больше текстов, чем могут назвать ячейки его листов"));
        inItem_ = true;
        // Every item starts with fresh state, so a run or phonetic flag never carries over from
        // the previous item.
        inPhonetic_ = inText_ = sawRun_ = false;
        text_.clear();
        runs_.clear();
    } else if (!inItem_) {
        return;
    } else if (name == "rPh") {
        inPhonetic_ = true;
    } else if (name == "r") {
        // In a rich item, text_ holds one run at a time; each run's text is moved to runs_ when
        // the run closes.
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
        appendBounded(runs_, text_, [this] { return QStringLiteral("текст №%1 общей таблицы текстов").arg(count_ + 1); });
    } else if (name == "si") {
        inItem_ = false;
        // An item with runs yields its runs joined together; a plain item yields its single text.
        std::string& s = sawRun_ ? runs_ : text_;
        DecodeEscapedCharacters(s);
        // count_ is raised only after the string is handed on, so a cell's index counts strings
        // the sink already holds.
        sink_.addSharedString(s);
        ++count_;
    }
}

void SharedStringsXml::text(std::string_view chars) {
    if (inText_)
        appendBounded(text_, chars, [this] { return QStringLiteral("текст №%1 общей таблицы текстов").arg(count_ + 1); });
}

// Worksheet ---------------------------------------------------------------------------------

void WorksheetXml::startElement(std::string_view name, std::string_view ns, const XmlAttributes& attributes) {
    // Only the first element is checked.
    if (!sawRoot_) {
        // A sheet of another kind or namespace would read as empty: say so instead.
        sawRoot_ = true;
        if (name != "worksheet" || !inSheetNamespace(ns))
            throw SheetRefused(QStringLiteral("его первый лист - не таблица ячеек, которую программа читает "
                                              "(элемент %1 пространства имён %2)")
                                   .arg(inQuotes(name), inQuotes(ns)));
    }
    // Elements of other namespaces, such as extensions, are passed over along with their
    // attributes.
    if (!inSheetNamespace(ns)) return;
    if (name == "row") {
        startRow(attributes);
    } else if (name == "dimension" && row_ < 0) {
        statedSize(attributes);
    } else if (name == "c") {
        startCell(attributes);
    } else if (name == "v" && column_ >= 0) {
        inValue_ = true;
        value_.clear();
    } else if (type_ == Type::InlineString) {
        if (name == "is") inInline_ = true;
        else if (inInline_ && name == "rPh") inPhonetic_ = true;
        else if (inInline_ && !inPhonetic_ && name == "t") inInlineText_ = true;
    }
}

void WorksheetXml::endElement(std::string_view name, std::string_view ns) {
    if (!inSheetNamespace(ns)) return;
    if (name == "c") {
        endCell();
    } else if (name == "v") {
        inValue_ = false;
    } else if (inInline_) {
        if (name == "t") inInlineText_ = false;
        else if (name == "rPh") inPhonetic_ = false;
        else if (name == "is") {
            inInline_ = inPhonetic_ = inInlineText_ = false;
            DecodeEscapedCharacters(inline_);
            sink_.setText(row_, column_, QString::fromUtf8(inline_.data(), qsizetype(inline_.size())));
        }
    }
}

void WorksheetXml::text(std::string_view chars) {
    // Blanks between tags and the texts of formulas are not kept.
    const auto what = [this] { return QStringLiteral("значение ячейки %1").arg(CellName(row_, column_)); };
    if (inValue_) appendBounded(value_, chars, what);
    if (inInlineText_) appendBounded(inline_, chars, what);
}

// The cache is keyed by the view's pointer and length, so a parser that passes the same buffer for
// a repeated namespace skips the text comparison; a different pointer to the same text only
// recomputes.
bool WorksheetXml::inSheetNamespace(std::string_view ns) {
    if (ns.data() != lastNamespace_.data() || ns.size() != lastNamespace_.size()) {
        lastNamespace_ = ns;
        lastInSheet_ = isSheetNamespace(ns);
    }
    return lastInSheet_;
}

// The sheet's stated size is only a hint: one that is no range of cells says nothing.
void WorksheetXml::statedSize(const XmlAttributes& attributes) {
    if (!has(attributes, "ref")) return;
    std::string_view ref = attribute(attributes, "ref");
    // In "A1:C10" only "C10" is read, giving 10 stated rows; a ref that does not parse is ignored.
    if (const std::size_t colon = ref.find(':'); colon != std::string_view::npos) ref = ref.substr(colon + 1);
    try {
        const int rows = ParseCellAddress(ref).first + 1;
        if (rows > 0 && rows <= SheetData::kMaxRows) sink_.setStatedRows(rows);
    } catch (...) {
    }
}

// A row with an r attribute jumps to that row; a row without one follows the previous row.
void WorksheetXml::startRow(const XmlAttributes& attributes) {
    if (has(attributes, "r")) {
        row_ = rowNumber(attribute(attributes, "r")) - 1;
    } else if (row_ + 1 >= SheetData::kMaxRows) {
        throw SheetRefused(QStringLiteral("в его листе больше %1").arg(CountWords(SheetData::kMaxRows, "строки", "строк", "строк")));
    } else {
        ++row_;
    }
    // Resetting the column makes a first cell without an address land in column 0.
    column_ = -1;
}

void WorksheetXml::startCell(const XmlAttributes& attributes) {
    // A cell without t is numeric and has no date style until its attributes say otherwise.
    type_ = Type::Numeric;
    dateStyle_ = false;
    std::optional<std::pair<int, int>> address;
    for (const auto& [key, value] : attributes) {
        if (key.size() != 1) continue;  // a cell's attributes that are read are named by one letter
        if (key[0] == 'r') {
            address = ParseCellAddress(value);
        } else if (key[0] == 's' && !dateStyles_.empty()) {
            std::size_t style = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), style);
            dateStyle_ = ec == std::errc() && end == value.data() + value.size() && style < dateStyles_.size() &&
                         dateStyles_[style];
        } else if (key[0] == 't') {
            // Unknown types, and e for error values, become Other and are dropped in endCell.
            type_ = value == "n"           ? Type::Numeric
                    : value == "s"         ? Type::SharedString
                    : value == "b"         ? Type::Boolean
                    : value == "str"       ? Type::Text
                    : value == "inlineStr" ? Type::InlineString
                    : value == "d"         ? Type::Date
                                           : Type::Other;
        }
    }
    if (address) {
        // A cell addressed to another row counts as damage, not as a refused sheet.
        if (address->first != row_)
            throw std::runtime_error("в строке " + std::to_string(row_ + 1) + " есть ячейка строки " +
                                     std::to_string(address->first + 1));
        column_ = address->second;
    } else if (column_ < SheetData::kMaxColumns) {
        ++column_;
    }
    value_.clear();
    inline_.clear();
}

void WorksheetXml::endCell() {
    inValue_ = false;
    if (!value_.empty()) {
        switch (type_) {
        case Type::SharedString: {
            // The index of a string in the table: decimal digits, blanks around them aside.
            std::string_view digits(value_);
            while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
            while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
            if (digits.empty() || std::any_of(digits.begin(), digits.end(), [](char c) { return c < '0' || c > '9'; }))
                throw SheetRefused(QStringLiteral("ячейка %1 (строка %2, столбец %3) ссылается на общий текст %4, "
                                                  "а это не номер")
                                       .arg(CellName(row_, column_))
                                       .arg(row_ + 1)
                                       .arg(column_ + 1)
                                       .arg(inQuotes(value_)));
            std::uint64_t index = 0;
            // The cap at UINT32_MAX stops overflow on long digit runs; every capped value is then
            // caught by the bound below.
            for (const char c : digits) index = std::min<std::uint64_t>(index * 10 + std::uint64_t(c - '0'), UINT32_MAX);
            // A string the table does not hold: the cell's text is lost whichever way it is read.
            if (index >= sharedStrings_)
                throw SheetRefused(QStringLiteral("ячейка %1 (строка %2, столбец %3) ссылается на общий текст %4, "
                                                  "а в книге общих текстов %5")
                                       .arg(CellName(row_, column_))
                                       .arg(row_ + 1)
                                       .arg(column_ + 1)
                                       .arg(inQuotes(digits))
                                       .arg(sharedStrings_));
            sink_.setSharedString(row_, column_, std::uint32_t(index));
            break;
        }
        case Type::Numeric:
            // The number as written: read by the one reader of figures, handed on as its text
            // where the number would not show so (PutNumberCell).
            if (const auto day = dateStyle_ ? ReadDecimal(value_) : std::nullopt) sink_.setDate(row_, column_, *day);
            else PutNumberCell(sink_, row_, column_, value_);
            break;
        // Any value that toLong reads as non-zero is true.
        case Type::Boolean: sink_.setBool(row_, column_, toLong(value_) != 0); break;
        case Type::Text:
            DecodeEscapedCharacters(value_);
            sink_.setText(row_, column_, QString::fromUtf8(value_.data(), qsizetype(value_.size())));
            break;
        case Type::Date:
            // As a date cell of a number format holds it; a text that is no date stays a text.
            if (const auto day = IsoDateDayNumber(value_)) sink_.setDate(row_, column_, *day);
            else sink_.setText(row_, column_, QString::fromUtf8(value_.data(), qsizetype(value_.size())));
            break;
        default: break;  // errors (#DIV/0!), and types the format does not know
        }
    }
    // The type is reset so a stray v after the cell cannot be read with the old type.
    type_ = Type::Numeric;
    inInline_ = inPhonetic_ = inInlineText_ = false;
}

}  // namespace velm::excel
