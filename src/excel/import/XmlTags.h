#pragma once
// A light scan of small XML parts tag by tag (a workbook's list of sheets, its relationships),
// where a parser would cost more than the few attributes read.
#include <optional>
#include <string>
#include <string_view>

namespace velm::excel {

// One tag of the XML: its local name (no prefix), its attributes' text, and its kind.
struct XmlTag {
    std::string_view name;
    std::string_view attributes;
    bool closing = false;      // </name>
    bool selfClosing = false;  // <name/>
};

// The tag starting at `at` (a '<'); moves `at` past it. Comments, character data sections,
// declarations and processing instructions come back nameless.
XmlTag NextXmlTag(std::string_view xml, std::size_t& at);

// The value of the attribute `name` (local name, any prefix), undecoded.
std::optional<std::string_view> XmlTagAttribute(std::string_view attributes, std::string_view name);

// Character data with the XML's references replaced.
void AppendXmlDecoded(std::string& out, std::string_view text);

}  // namespace velm::excel
