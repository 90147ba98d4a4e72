#pragma once
// The characters an XML 1.0 document may hold and those its names are made of, read from UTF-8.
#include <cstddef>

namespace velm::excel::xmlchars {

// A character a document may hold: tab, line feed, carriage return and the rest of Unicode but the
// other control characters, the surrogates and U+FFFE, U+FFFF.
constexpr bool IsXmlChar(char32_t c) {
    return c >= 0x20 ? (c <= 0xD7FF || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF))
                     : (c == 0x9 || c == 0xA || c == 0xD);
}

constexpr bool IsNameStartChar(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

constexpr bool IsNameChar(char32_t c) {
    return IsNameStartChar(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

constexpr bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The character whose UTF-8 sequence starts at `p` (`n` bytes there, n > 0): its length (1-4), 0
// when the sequence runs past the `n` bytes, -1 when it is no valid UTF-8 (an overlong form, a
// surrogate, past U+10FFFF) or no character a document may hold.
inline int Utf8Char(const unsigned char* p, std::size_t n, char32_t& c) {
    const unsigned char b = p[0];
    int length;
    if (b < 0x80) {
        c = b;
        return IsXmlChar(c) ? 1 : -1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        length = 3;
        c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        c = b & 0x07;
    } else {
        return -1;
    }
    for (int k = 1; k < length; ++k) {
        if (std::size_t(k) >= n) return 0;
        if ((p[k] & 0xC0) != 0x80) return -1;
        c = (c << 6) | (p[k] & 0x3F);
    }
    if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF))) return -1;
    return IsXmlChar(c) ? length : -1;
}

// `c` as UTF-8 into `out` (room for 4 bytes); its length.
inline int EncodeUtf8(char32_t c, char* out) {
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = char(0xE0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (c >> 18));
    out[1] = char(0x80 | ((c >> 12) & 0x3F));
    out[2] = char(0x80 | ((c >> 6) & 0x3F));
    out[3] = char(0x80 | (c & 0x3F));
    return 4;
}

}  // namespace velm::excel::xmlchars
