/*
 * Finds the inline-string cells of an .xlsx workbook's first sheet by walking the XML text with a
 * small tag scanner instead of a full parser. InlineCellsOfFirstSheet inflates the workbook part
 * and its relationships, and FirstSheetPart takes the first sheet's relationship id, which
 * relationshipTarget maps to an archive path. InlineStringCells then walks that sheet's tags,
 * tracking the current row and column and a few flags for being inside an inline string, a
 * phonetic run or a text element. SharedStringsPart uses the same relationship lookup, matched by
 * type instead of id.
 */
#include "InlineStrings.h"
#include "SheetData.h"
#include "ZipDirectory.h"
#include <cstdlib>
#include <optional>
#include <string>

namespace velm::excel {

namespace {

// One tag of the XML: its local name (no prefix), its attributes' text, and its kind.
struct Tag {
    // Every view points into the xml passed to nextTag and lives only as long as that text does.
    std::string_view name;
    std::string_view attributes;
    bool closing = false;      // </name>
    bool selfClosing = false;  // <name/>
};

// The tag starting at `at` (a '<'); moves `at` past it. Comments, character data sections,
// declarations and processing instructions come back nameless.
Tag nextTag(std::string_view xml, std::size_t& at) {
    Tag tag;
    // Comments and character data sections are skipped to their own closing sequence before any
    // '>' is looked for, since either may hold a '>' that would otherwise end the tag early.
    for (const auto& [open, close] : {std::pair{"<!--", "-->"}, std::pair{"<![CDATA[", "]]>"}}) {
        if (xml.substr(at, std::char_traits<char>::length(open)) == open) {
            const auto end = xml.find(close, at);
            // An unterminated one takes the rest of the input, so the callers' loops end.
            at = end == std::string_view::npos ? xml.size() : end + std::char_traits<char>::length(close);
            return tag;
        }
    }
    const auto end = xml.find('>', at);
    const std::size_t stop = end == std::string_view::npos ? xml.size() : end;
    // For `<x:c r="B2" t="inlineStr">` this is `x:c r="B2" t="inlineStr"`, which gives the name
    // "c" once the prefix is dropped and the attributes ` r="B2" t="inlineStr"` with their leading
    // space.
    std::string_view rest = xml.substr(at + 1, stop - at - 1);
    at = end == std::string_view::npos ? xml.size() : end + 1;
    if (rest.empty() || rest[0] == '?' || rest[0] == '!') return tag;
    if (rest[0] == '/') {
        tag.closing = true;
        rest.remove_prefix(1);
    }
    if (!rest.empty() && rest.back() == '/') {
        tag.selfClosing = true;
        rest.remove_suffix(1);
    }
    // A tag with no whitespace after its name has no attributes and gets an empty view.
    const auto nameEnd = rest.find_first_of(" \t\r\n");
    std::string_view name = rest.substr(0, nameEnd);
    if (const auto colon = name.find(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
    tag.name = name;
    tag.attributes = nameEnd == std::string_view::npos ? std::string_view() : rest.substr(nameEnd);
    return tag;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

// The value of the attribute `name` (local name, any prefix), undecoded.
std::optional<std::string_view> attribute(std::string_view attributes, std::string_view name) {
    // Walks key="value" pairs: the key is the trimmed, prefix-stripped text before '=', and the
    // value runs between a quote of either kind and the next quote of the same kind. For ` r="B2"
    // t="inlineStr"` and "t", the key "r" is passed over and "inlineStr" comes back. The first
    // malformed pair ends the search with nothing.
    std::size_t at = 0;
    while (at < attributes.size()) {
        const auto eq = attributes.find('=', at);
        if (eq == std::string_view::npos) break;
        std::string_view key = trimmed(attributes.substr(at, eq - at));
        if (const auto colon = key.find(':'); colon != std::string_view::npos) key.remove_prefix(colon + 1);
        const auto open = attributes.find_first_of("\"'", eq);
        if (open == std::string_view::npos) break;
        const auto close = attributes.find(attributes[open], open + 1);
        if (close == std::string_view::npos) break;
        if (key == name) return attributes.substr(open + 1, close - open - 1);
        at = close + 1;
    }
    return std::nullopt;
}

// Character data with the XML's references replaced.
void appendDecoded(std::string& out, std::string_view text) {
    // Copies the runs between '&' unchanged, replaces the five named references and numeric ones,
    // and copies any other reference verbatim, '&' and ';' included; a '&' with no ';' after it
    // leaves the rest as it is.
    for (std::size_t i = 0; i < text.size();) {
        const auto amp = text.find('&', i);
        if (amp != i) {
            const auto end = amp == std::string_view::npos ? text.size() : amp;
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        const auto semi = text.find(';', i);
        if (semi == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        const std::string_view ref = text.substr(i + 1, semi - i - 1);
        if (ref == "amp") out += '&';
        else if (ref == "lt") out += '<';
        else if (ref == "gt") out += '>';
        else if (ref == "quot") out += '"';
        else if (ref == "apos") out += '\'';
        else if (!ref.empty() && ref[0] == '#') {
            // "&#x41;" is read as hex digits "41", code 65, and appended as "A" in UTF-8; "&#65;"
            // gives the same in decimal.
            const bool hex = ref.size() > 1 && (ref[1] == 'x' || ref[1] == 'X');
            const std::string digits(ref.substr(hex ? 2 : 1));
            char* end = nullptr;
            const unsigned long code = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
            // A trailing non-digit such as "&#12a;" leaves `end` short of the string's end; code 0
            // and codes past 0x10ffff are no characters, so all of these stay as written.
            if (digits.empty() || *end != '\0' || code == 0 || code > 0x10ffff) {
                out.append(text.substr(i, semi - i + 1));
            } else {
                const auto c = char32_t(code);
                out += QString::fromUcs4(&c, 1).toStdString();
            }
        } else {
            out.append(text.substr(i, semi - i + 1));
        }
        i = semi + 1;
    }
}

// "B12" as 0-based row and column; false for anything else.
bool cellAddress(std::string_view a, int& row, int& column) {
    // Letters are read as bijective base 26 and the limits are checked while accumulating, so
    // nothing can overflow: "AB" gives 1*26+2 = 28, and "B12" gives c = 2, r = 12, hence row 11,
    // column 1. Lowercase letters, missing letters or digits, trailing text and row 0 are all
    // refused.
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
    // "0", an empty value or any non-digit gives `otherwise`.
    if (!r || r->empty()) return otherwise;
    long n = 0;
    for (const char ch : *r)
        if (ch < '0' || ch > '9' || (n = n * 10 + (ch - '0')) > SheetData::kMaxRows) return otherwise;
    return n == 0 ? otherwise : int(n - 1);
}

}  // namespace

std::vector<InlineCell> InlineStringCells(std::string_view xml) {
    std::vector<InlineCell> cells;
    // A sheet whose text never names the inline type is not walked at all.
    if (xml.find("inlineStr") == std::string_view::npos) return cells;
    // Starting at -1 makes a first row without "r" row 0 and a first cell without "r" column 0.
    int row = -1, column = -1;
    bool inInline = false, inString = false, inPhonetic = false, inText = false;
    std::string text;
    std::size_t at = xml.find('<');
    while (at < xml.size()) {
        const Tag tag = nextTag(xml, at);
        if (tag.name == "row" && !tag.closing) {
            // A row without a usable "r" follows the one before it.
            row = rowIndex(attribute(tag.attributes, "r"), row + 1);
            column = -1;
        } else if (tag.name == "c" && !tag.closing) {
            const auto r = attribute(tag.attributes, "r");
            // A cell without a usable address takes the next column of the current row; one with
            // an address also moves the current row to its own.
            int cellRow = row, cellColumn = column + 1;
            if (r && cellAddress(*r, cellRow, cellColumn)) row = cellRow;
            column = cellColumn;
            // A missing "t" compares as nothing, so only cells marked inline that have content are
            // collected.
            inInline = !tag.selfClosing && attribute(tag.attributes, "t") == std::optional<std::string_view>("inlineStr");
            text.clear();
        } else if (tag.name == "c") {
            // Every flag is cleared at the cell's end, so its text cannot run on into the next
            // cell.
            inInline = inString = inPhonetic = inText = false;
        } else if (inInline && tag.name == "is") {
            inString = !tag.closing && !tag.selfClosing;
            // The cell is recorded when its `is` element closes and only with a known position;
            // its text joins every `t` run inside, leaving out those under `rPh`.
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
        if (inText) appendDecoded(text, xml.substr(at, end - at));
        at = end;
    }
    return cells;
}

namespace {

// The part named by the first relationship of the workbook that `wanted` takes, as a path in the
// archive; nothing when there is none or it names no part.
template <typename Wanted>
std::optional<QString> relationshipTarget(std::string_view workbookRels, Wanted wanted) {
    // nextTag moves `at` past the tag, and the next '<' is searched for from there.
    for (std::size_t at = workbookRels.find('<'); at < workbookRels.size(); at = workbookRels.find('<', at)) {
        const Tag tag = nextTag(workbookRels, at);
        if (tag.name != "Relationship" || !wanted(tag.attributes)) continue;
        std::string target;
        // Only the first matching relationship counts, even when its target is empty. An absolute
        // target such as "/xl/worksheets/sheet1.xml" loses its slash, and a relative one such as
        // "worksheets/sheet2.xml" becomes "xl/worksheets/sheet2.xml".
        appendDecoded(target, attribute(tag.attributes, "Target").value_or(std::string_view()));
        if (target.empty()) return std::nullopt;
        if (target[0] == '/') return QString::fromUtf8(target.substr(1));
        return QStringLiteral("xl/") + QString::fromUtf8(target);
    }
    return std::nullopt;
}

}  // namespace

QString FirstSheetPart(std::string_view workbookXml, std::string_view workbookRels) {
    const QString fallback = QStringLiteral("xl/worksheets/sheet1.xml");
    std::optional<std::string_view> id;
    // Only the first `sheet` tag is read; its r:id matches "id" by local name, while "sheetId"
    // does not.
    for (std::size_t at = workbookXml.find('<'); at < workbookXml.size() && !id; at = workbookXml.find('<', at)) {
        const Tag tag = nextTag(workbookXml, at);
        if (tag.name == "sheet" && !tag.closing) id = attribute(tag.attributes, "id");
    }
    if (!id) return fallback;
    return relationshipTarget(workbookRels, [&](std::string_view a) { return attribute(a, "Id") == id; })
        .value_or(fallback);
}

std::optional<QString> SharedStringsPart(std::string_view workbookRels) {
    return relationshipTarget(workbookRels, [](std::string_view a) {
        const auto type = attribute(a, "Type");
        return type && type->ends_with("/sharedStrings");
    });
}

std::vector<InlineCell> InlineCellsOfFirstSheet(const QString& path) {
    // A part that cannot be inflated counts as empty text, which leads FirstSheetPart to the
    // fallback path.
    const auto workbook = InflateZipPart(path, QStringLiteral("xl/workbook.xml"));
    const auto rels = InflateZipPart(path, QStringLiteral("xl/_rels/workbook.xml.rels"));
    const QString part = FirstSheetPart(workbook.value_or(std::string()), rels.value_or(std::string()));
    // Most sheets hold none: those are looked through piece by piece, not inflated whole.
    if (!ZipPartContains(path, part, "inlineStr")) return {};
    const auto sheet = InflateZipPart(path, part);
    // A sheet that cannot be inflated yields no cells.
    return sheet ? InlineStringCells(*sheet) : std::vector<InlineCell>();
}

}  // namespace velm::excel
