/*
 * Turns the raw bytes of a Jet 4 text value into UTF-8. DecodeJet4Text decides between plain
 * UTF-16LE and the compressed form, then feeds each UTF-16 unit to Utf8Writer, which pairs
 * surrogates and appends the encoded bytes to the caller's string.
 */
#include "JetText.h"

namespace velm::jet {

namespace {

// Holds a high surrogate until the next unit shows whether it is paired; the destructor turns one
// still held at the end into U+FFFD.
class Utf8Writer {
public:
    explicit Utf8Writer(std::string& out) : out_(out) {}
    ~Utf8Writer() { flushHigh(); }

    void put(char16_t u) {
        if (u >= 0xDC00 && u <= 0xDFFF && high_) {
            // D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            encode(0x10000 + ((char32_t(high_) - 0xD800) << 10) + (u - 0xDC00));
            high_ = 0;
            return;
        }
        flushHigh();
        if (u >= 0xD800 && u <= 0xDBFF)
            high_ = u;
        else if (u >= 0xDC00 && u <= 0xDFFF)
            encode(0xFFFD);
        else
            encode(u);
    }

private:
    void flushHigh() {
        if (high_) encode(0xFFFD);
        high_ = 0;
    }
    // Writes one to four bytes depending on the code point's range; for example, U+00E9 becomes C3
    // A9.
    void encode(char32_t c) {
        if (c < 0x80) {
            out_.push_back(char(c));
        } else if (c < 0x800) {
            out_.push_back(char(0xC0 | (c >> 6)));
            out_.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out_.push_back(char(0xE0 | (c >> 12)));
            out_.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out_.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out_.push_back(char(0xF0 | (c >> 18)));
            out_.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out_.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out_.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    std::string& out_;
    char16_t high_ = 0;
};

}  // namespace

void DecodeJet4Text(const unsigned char* p, std::size_t n, std::string& utf8) {
    // The output string is replaced, not appended to.
    utf8.clear();
    Utf8Writer w(utf8);
    const bool compressedValue = n >= 2 && p[0] == 0xFF && p[1] == 0xFE;
    if (!compressedValue) {
        // An odd last byte is dropped.
        for (std::size_t i = 0; i + 1 < n; i += 2) w.put(char16_t(p[i] | (p[i + 1] << 8)));
        return;
    }
    // Every zero byte switches mode; a value that holds a character whose low byte is zero
    // is never stored compressed, so the zero cannot be part of a two-byte character.
    bool oneByte = true;
    // Skips the FF FE mark; decoding starts in one-byte mode.
    std::size_t i = 2;
    while (i < n) {
        if (p[i] == 0) {
            oneByte = !oneByte;
            ++i;
        } else if (oneByte) {
            w.put(char16_t(p[i]));
            ++i;
        } else if (i + 1 < n) {
            w.put(char16_t(p[i] | (p[i + 1] << 8)));
            i += 2;
        } else {
            break;  // a dangling half character
        }
    }
}

}  // namespace velm::jet
