#include "CellValues.h"
#include "CellSink.h"
#include "platform/FigureText.h"
#include "platform/TypedNumber.h"
#include "platform/ValueRanges.h"
#include <cstdio>
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace velm::excel {

namespace {
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

bool isTrimmed(QChar c) { return c.isSpace() || c.unicode() < 0x20 || c.unicode() == 0x7f; }

// Four groups of decimal digits separated by ":", nothing else, each of one digit at least and
// of its width at most; read in one pass.
template <class Char>
std::optional<CadastralNumber> cadastralGroups(std::basic_string_view<Char> text) {
    constexpr int kWidths[4] = {2, 2, 7, 9};
    int groups[4] = {};
    int group = 0, digits = 0, value = 0;
    for (const Char c : text) {
        if (c == Char(':')) {
            if (digits == 0 || group == 3) return std::nullopt;
            groups[group++] = value;
            digits = 0;
            value = 0;
        } else if (c >= Char('0') && c <= Char('9')) {
            if (++digits > kWidths[group]) return std::nullopt;
            value = value * 10 + static_cast<int>(c - Char('0'));
        } else {
            return std::nullopt;
        }
    }
    if (group != 3 || digits == 0) return std::nullopt;
    groups[3] = value;
    return CadastralNumber{groups[0], groups[1], groups[2], groups[3]};
}
}  // namespace

namespace {
bool isTrimmedCodePoint(char32_t c) {
    // No character from the end of Latin-1 up to the Ogham space is a blank (Cyrillic, the
    // letters of most texts of a sheet, among them): told without the look-up in the tables.
    if (c >= 0x100 && c < 0x1680) return false;
    // A character outside the basic plane ends in a surrogate, which is never trimmed.
    return c < 0x10000 && isTrimmed(QChar(static_cast<char16_t>(c)));
}
}  // namespace

namespace {
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

// The bytes at `p` as one word, its first byte lowest; `count` (1 .. 8) of them, the others 0.
// `begin` is where the text starts: the last bytes of a text of eight or more are read as its
// last word, moved down, instead of one at a time.
std::uint64_t wordAt(const unsigned char* begin, const unsigned char* p, std::size_t count) {
    std::uint64_t word = 0;
    if (count == 8) {
        std::memcpy(&word, p, 8);
    } else if (p + count - begin >= 8) {
        std::memcpy(&word, p + count - 8, 8);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        return word >> (8 * (8 - count));
    } else {
        std::memcpy(&word, p, count);
    }
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

// How many of the bytes of `word` (set: 0x80) are marked in `marks`.
int markedBytes(std::uint64_t marks) { return static_cast<int>(((marks >> 7) * 0x0101010101010101u) >> 56); }

// How many of the first bytes of `word` (its first `count`) a run of ASCII and two-byte
// characters (C2..DF and a continuation byte: Cyrillic) takes whole, starting at a character:
// up to the first byte of any other kind (a longer character, or no UTF-8), a two-byte
// character cut there (or by the word's end) left for what follows. Counts their UTF-16 units
// into `units`; 0 when the first character is of another kind, or the bytes are no UTF-8.
std::size_t twoByteRun(std::uint64_t word, std::size_t count, std::size_t& units) {
    const std::uint64_t high = word & kHighBits;
    if (high == 0) {
        units += count;
        return count;
    }
    const std::uint64_t bit6 = (word << 1) & kHighBits, bit5 = (word << 2) & kHighBits;
    const std::uint64_t continuation = high & ~bit6, lead = high & bit6;
    // Leads of three or four bytes (and F8..FF) end the run, as C0 and C1 do, which begin
    // overlong forms: their bits 4 .. 1 are all clear.
    const std::uint64_t bits4to1 = ((word & 0x1E1E1E1E1E1E1E1Eu) + 0x7E7E7E7E7E7E7E7Eu) & kHighBits;
    std::size_t taken = count;
    if (const std::uint64_t other = lead & (bit5 | ~bits4to1)) taken = static_cast<std::size_t>(std::countr_zero(other)) / 8;
    if (taken > 0 && ((lead >> (8 * taken - 1)) & 1)) --taken;
    if (taken == 0) return 0;
    const std::uint64_t kept = taken == 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * taken)) - 1;
    // Each lead followed by a continuation byte, and each continuation byte led.
    if (((lead & kept) << 8) != (continuation & kept)) return 0;
    units += taken - static_cast<std::size_t>(markedBytes(continuation & kept));
    return taken;
}

// The character at `p` and its length, or a length of 0 where the bytes are not UTF-8 in its
// shortest form or the character goes the QString way (noncharacters, the byte-order mark).
struct Decoded {
    char32_t c = 0;
    int length = 0;
};
Decoded decodeOne(const unsigned char* p, const unsigned char* end) {
    const unsigned lead = *p;
    const auto continuation = [&](std::ptrdiff_t i) { return (p[i] & 0xC0) == 0x80; };
    if (lead < 0x80) return {lead, 1};
    if (lead < 0xC2) return {};  // a continuation byte first, or an overlong form
    if (lead < 0xE0) {
        if (end - p < 2 || !continuation(1)) return {};
        return {(char32_t(lead & 0x1F) << 6) | (p[1] & 0x3F), 2};
    }
    char32_t c = 0;
    int length = 0;
    if (lead < 0xF0) {
        if (end - p < 3 || !continuation(1) || !continuation(2)) return {};
        c = (char32_t(lead & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return {};
        length = 3;
    } else if (lead < 0xF5) {
        if (end - p < 4 || !continuation(1) || !continuation(2) || !continuation(3)) return {};
        c = (char32_t(lead & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        if (c < 0x10000 || c > 0x10FFFF) return {};
        length = 4;
    } else {
        return {};
    }
    // Noncharacters and the byte-order mark go the QString way, whatever it makes of them.
    if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE || c == 0xFEFF) return {};
    return {c, length};
}

// Whether the character at `p` (valid UTF-8) is one TrimCellText removes; told at once for
// ASCII and for the two-byte characters above Latin-1.
bool trimmedAt(const unsigned char* p, const unsigned char* end) {
    if (*p < 0x80) return *p <= 0x20 || *p == 0x7F;
    if (*p >= 0xC4 && *p < 0xE0) return false;
    return isTrimmedCodePoint(decodeOne(p, end).c);
}
}  // namespace

std::optional<std::string_view> UnchangedCellText(std::string_view utf8, int maxUnits) {
    if (utf8.empty()) return std::nullopt;
    const auto* const begin = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = begin + utf8.size();
    // The texts of a sheet (names, addresses: Cyrillic, blanks and digits mixed; numbers and
    // codes) are ASCII and two-byte characters: eight bytes at a time, whatever their mix; any
    // other character one at a time.
    std::size_t units = 0;
    for (const auto* p = begin; p < end;) {
        const std::size_t count = std::min<std::size_t>(8, static_cast<std::size_t>(end - p));
        if (const std::size_t taken = twoByteRun(wordAt(begin, p, count), count, units)) {
            p += taken;
            continue;
        }
        const Decoded one = decodeOne(p, end);
        if (one.length == 0) return std::nullopt;
        p += one.length;
        units += one.length == 4 ? 2 : 1;  // a surrogate pair
    }
    // The whole text is valid: its first and last characters decide whether it is trimmed.
    const auto* last = end - 1;
    while ((*last & 0xC0) == 0x80) --last;
    if (trimmedAt(begin, end) || trimmedAt(last, end)) return std::nullopt;
    if (maxUnits > 0 && units > static_cast<std::size_t>(maxUnits)) return std::nullopt;
    return utf8;
}

QString CellName(int row, int column) {
    QString letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26) letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

QString TrimCellText(const QString& text) {
    qsizetype b = 0, e = text.size();
    while (b < e && isTrimmed(text[b])) ++b;
    while (e > b && isTrimmed(text[e - 1])) --e;
    return (b == 0 && e == text.size()) ? text : text.mid(b, e - b);
}

std::optional<double> ParseCellNumber(const QString& text) { return ReadFigure(text); }

namespace {
// Whether a finite value is a whole number, as std::floor(value) == value tells, without the call
// the library makes of it where the processor's own rounding is not assumed: from 2^52 on every
// double is whole, below that its whole part converts exactly.
bool isWhole(double value) {
    return std::fabs(value) >= 0x1p52 || static_cast<double>(static_cast<std::int64_t>(value)) == value;
}
}  // namespace

std::optional<double> ShownNumber(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    if (std::fabs(value) < 1e15 && isWhole(value)) return static_cast<double>(static_cast<qint64>(value));
    // A value of k binary places is exactly a decimal of k places: under 10^(15-k) it has at most
    // 15 significant digits, so its text is exact and reads back as the value itself. The areas
    // and prices of a sheet (halves, quarters, eighths) need no text then.
    double scaled = value;
    for (int places = 1; places <= 8; ++places) {
        scaled *= 2;  // exact: a power of two
        if (isWhole(scaled)) {
            if (std::fabs(value) < kPowersOfTen[15 - places]) return value;
            break;
        }
    }
    // A value that is the double nearest to a decimal of at most 15 significant digits (the areas
    // of a sheet: 1234.56) is shown as that decimal, which reads back as the value itself. It is
    // such a double when the whole number of its scaled value, divided back (both exact, the
    // division rounded once), gives the value again.
    for (int places = 1; places <= 14; ++places) {
        const double scaled = std::nearbyint(value * kPowersOfTen[places]);
        if (std::fabs(scaled) >= kPowersOfTen[15]) break;
        if (scaled / kPowersOfTen[places] == value) return value;
    }
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15).ptr;
    // The text of the largest numbers rounds beyond the range of a double, and reads as none.
    double shown = 0;
    if (std::from_chars(buffer, end, shown, std::chars_format::general).ec != std::errc() || !std::isfinite(shown))
        return std::nullopt;
    return shown;
}

std::optional<qint64> WholeNumber(double value, qint64 min, qint64 max) {
    if (std::floor(value) != value) return std::nullopt;
    if (value < static_cast<double>(min) || value > static_cast<double>(max)) return std::nullopt;
    return static_cast<qint64>(value);
}

std::optional<qint64> ParseCellInteger(const QString& text, qint64 min, qint64 max) {
    const auto v = ParseCellNumber(text);
    return v ? WholeNumber(*v, min, max) : std::nullopt;
}

std::size_t CadastralNumber::writeNormal(char* out) const {
    // As "%02d:%02d:%07d:%04d" writes the four groups (none negative), for a million rows: each
    // group's digits, zeros in front included, written from its end two at a time.
    static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                     "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                     "8081828384858687888990919293949596979899";
    char* at = out;
    const auto put = [&](int value, int width) {
        auto v = static_cast<unsigned>(value);
        static constexpr unsigned kTens[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
        int n = width;
        while (n < 10 && v >= kTens[n]) ++n;
        int i = n;
        for (; i >= 2; i -= 2) {
            std::memcpy(at + i - 2, kPairs + 2 * (v % 100), 2);
            v /= 100;
        }
        if (i == 1) at[0] = static_cast<char>('0' + v);
        at += n;
    };
    put(region, 2);
    *at++ = ':';
    put(district, 2);
    *at++ = ':';
    put(block, 7);
    *at++ = ':';
    put(plot, 4);
    return static_cast<std::size_t>(at - out);
}

QString CadastralNumber::normal() const {
    char buffer[kNormalMax];
    return QString::fromLatin1(buffer, static_cast<qsizetype>(writeNormal(buffer)));
}

std::optional<CadastralNumber> ParseCadastralNumber(const QString& text) {
    const QString t = TrimCellText(text);
    return cadastralGroups(std::u16string_view(reinterpret_cast<const char16_t*>(t.utf16()), std::size_t(t.size())));
}

std::optional<CadastralNumber> ParseCadastralNumber(std::string_view text) { return cadastralGroups(text); }

std::optional<QString> NormaliseKladr(const QString& text) {
    QString k = TrimCellText(text);
    if (k.size() == 12 || k.size() == 10) k.prepend(QLatin1Char('0'));
    if (k.size() == 11) k.append(QStringLiteral("00"));
    if (k.size() != 13) return std::nullopt;
    return k;
}

std::optional<std::array<char, 13>> NormaliseKladr(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    std::array<char, 13> code{};
    switch (text.size()) {
    case 13: text.copy(code.data(), 13); break;
    case 12:
        code[0] = '0';
        text.copy(code.data() + 1, 12);
        break;
    case 11:
        text.copy(code.data(), 11);
        code[11] = code[12] = '0';
        break;
    case 10:
        code[0] = '0';
        text.copy(code.data() + 1, 10);
        code[11] = code[12] = '0';
        break;
    default: return std::nullopt;
    }
    return code;
}

QString DistrictKladr(const QString& code13) { return code13.left(8) + QStringLiteral("00000"); }

double RoundHalfEven(double value, int decimals) { return RoundFigure(value, decimals); }

namespace {
// NumberText's characters for a finite value; returns their end.
char* numberChars(double value, char* out, std::size_t room) {
    if (std::floor(value) == value && std::fabs(value) < 1e15)
        return std::to_chars(out, out + room, static_cast<qint64>(value)).ptr;
    // As printf's "%.15g" writes it, without the locale and much faster than a generic formatter.
    return std::to_chars(out, out + room, value, std::chars_format::general, 15).ptr;
}
}  // namespace

QString NumberText(double value) {
    // A figure past any number is named in words, as every message names it.
    if (!std::isfinite(value)) return ShownFigure(value);
    char buffer[32];
    const char* end = numberChars(value, buffer, sizeof buffer);
    return QString::fromLatin1(buffer, end - buffer);
}

bool ShowsAsWritten(double value, std::string_view written) {
    if (!std::isfinite(value) || written.size() >= 32) return false;
    char buffer[32];
    const char* end = numberChars(value, buffer, sizeof buffer);
    return written == std::string_view(buffer, static_cast<std::size_t>(end - buffer));
}

void PutNumberCell(CellSink& sink, int row, int column, std::string_view written) {
    const auto value = ReadDecimal(written);
    if (value && ShowsAsWritten(*value, written)) sink.setNumber(row, column, *value);
    else sink.setUtf8Text(row, column, written);
}

void PutNumberCell(CellSink& sink, int row, int column, double value) {
    // A figure past any number stays one: its text names it in words (NumberText).
    if (!std::isfinite(value)) return sink.setNumber(row, column, value);
    char buffer[32];
    const char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    PutNumberCell(sink, row, column, std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

}  // namespace velm::excel
