/*
 * Reads small XML parts without a full parser. NextXmlTag steps from one '<' to the next '>' and
 * splits what lies between into a local name, a kind and raw attribute text. XmlTagAttribute picks
 * one value out of that text, and AppendXmlDecoded replaces references in character data. Nothing
 * is validated: anything not understood is skipped or copied as written, never refused. Every view
 * returned points into the caller's string.
 */
#include "XmlTags.h"
#include <QString>
#include <cstdlib>
#include <utility>

namespace velm::excel {

namespace {

// Only the four XML whitespace characters are stripped; keys may follow spaces or line breaks left
// after the previous value.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

}  // namespace

XmlTag NextXmlTag(std::string_view xml, std::size_t& at) {
    XmlTag tag;
    // Comments and CDATA sections may contain '>', so they are skipped to their own closing marker
    // instead; an unclosed one consumes the rest of the input.
    for (const auto& [open, close] : {std::pair{"<!--", "-->"}, std::pair{"<![CDATA[", "]]>"}}) {
        if (xml.substr(at, std::char_traits<char>::length(open)) == open) {
            const auto end = xml.find(close, at);
            at = end == std::string_view::npos ? xml.size() : end + std::char_traits<char>::length(close);
            return tag;
        }
    }
    // Any other tag ends at the first '>'; without one, the rest of the input is taken as the tag.
    const auto end = xml.find('>', at);
    const std::size_t stop = end == std::string_view::npos ? xml.size() : end;
    std::string_view rest = xml.substr(at + 1, stop - at - 1);
    at = end == std::string_view::npos ? xml.size() : end + 1;
    if (rest.empty() || rest[0] == '?' || rest[0] == '!') return tag;
    if (rest[0] == '/') {
        tag.closing = true;
        rest.remove_prefix(1);
    }
    // The trailing '/' is removed before the name is read, so '<a/>' gives the name 'a'.
    if (!rest.empty() && rest.back() == '/') {
        tag.selfClosing = true;
        rest.remove_suffix(1);
    }
    // Example: for '<r:id x="1">', `rest` is 'r:id x="1"', the name 'id' (prefix dropped) and the
    // attributes ' x="1"', with their leading space kept.
    const auto nameEnd = rest.find_first_of(" \t\r\n");
    std::string_view name = rest.substr(0, nameEnd);
    if (const auto colon = name.find(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
    tag.name = name;
    tag.attributes = nameEnd == std::string_view::npos ? std::string_view() : rest.substr(nameEnd);
    return tag;
}

std::optional<std::string_view> XmlTagAttribute(std::string_view attributes, std::string_view name) {
    // Each key is the trimmed text from past the last value up to '=', with its prefix dropped.
    // Its value runs from the first quote after '=' to the next quote of the same kind. A missing
    // '=' or quote ends the scan with nothing found.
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

void AppendXmlDecoded(std::string& out, std::string_view text) {
    // Runs without '&' are copied whole. A '&' with no later ';' is copied together with
    // everything after it.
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
            // '#x' or '#X' selects base 16; strtoul must consume every digit. Example: '&#x41;'
            // gives 0x41, appended as UTF-8.
            const bool hex = ref.size() > 1 && (ref[1] == 'x' || ref[1] == 'X');
            const std::string digits(ref.substr(hex ? 2 : 1));
            char* end = nullptr;
            const unsigned long code = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
            // An empty, malformed, zero or above-Unicode number, like an unknown name, is kept as
            // written from '&' through ';'.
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

}  // namespace velm::excel
