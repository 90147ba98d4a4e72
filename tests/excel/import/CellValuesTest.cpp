#include "excel/import/CellSink.h"
#include "excel/import/CellValues.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>
#include <QByteArray>

using namespace velm::excel;

namespace {
// A number and its negative read from the double as they read from their text; how many were.
int ExpectShownAsItsText(double v) {
    int compared = 0;
    for (const double x : {v, -v}) {
        const auto viaText = ParseCellNumber(NumberText(x));
        const auto shown = ShownNumber(x);
        EXPECT_TRUE(shown && viaText) << NumberText(x).toStdString();
        if (shown && viaText) EXPECT_EQ(*shown, *viaText) << std::setprecision(17) << x;
        ++compared;
    }
    return compared;
}
}  // namespace

TEST(CellNumber, WholeTextMustBeANumber) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"12", true, 12},
        {" 12.5 ", true, 12.5},
        {"12,5", true, 12.5},
        {"-0,25", true, -0.25},
        {"+3", true, 3},
        {"1 234,5", true, 1234.5},
        {"1\u00a0234\u00a0567", true, 1234567},
        {"1\u202f000", true, 1000},
        {"1e3", true, 1000},
        {"2.5E-1", true, 0.25},
        {",5", true, 0.5},
        {"", false, 0},
        {"   ", false, 0},
        {"12abc", false, 0},
        {"abc", false, 0},
        {"12,5 руб", false, 0},
        {"1,234.5", false, 0},
        {"1.2.3", false, 0},
        {"1 ", true, 1},
        {"1 2 ", true, 12},
        {"1  2", false, 0},
        {" 1", true, 1},
        {"1e999", false, 0},
        {"inf", false, 0},
        {"nan", false, 0},
        {"-", false, 0},
        {"e5", false, 0},
        {"5e", false, 0},
        {"0x10", false, 0},
        {"12-", false, 0},
        // Read as written, or not at all: nothing rounded to 0 or to infinity on the way.
        {"9999999999999998", true, 9999999999999998.0},
        {"4.9e-324", true, 4.9e-324},
        {"1e-400", false, 0},
        {"-1e-400", false, 0},
        {"0.0e-400", true, 0},
        {"1e309", false, 0},
        {"infinity", false, 0},
    };
    for (const Case& c : cases) {
        const auto v = ParseCellNumber(QString::fromUtf8(c.text));
        EXPECT_EQ(v.has_value(), c.ok) << c.text;
        if (c.ok && v) EXPECT_DOUBLE_EQ(*v, c.value) << c.text;
    }
}

// A number cell goes on as its number only where the number's text is the cell's as written;
// else as that text, which the loaders read as a text cell's. A number record's double is
// written as the shortest text that reads back as it.
TEST(CellNumber, ANumberCellGoesOnAsWritten) {
    struct Recording : CellSink {
        QString got;
        void addSharedString(std::string_view) override {}
        void setSharedString(int, int, std::uint32_t) override { got = "shared"; }
        void setText(int, int, const QString& s) override { got = "text " + s; }
        void setNumber(int, int, double v) override { got = "number " + NumberText(v); }
        void setBool(int, int, bool) override { got = "bool"; }
    };
    const struct {
        const char* written;
        const char* got;
    } written[] = {
        {"1234.5", "number 1234.5"},          {"0", "number 0"},
        {"-250", "number -250"},              {"0.1", "number 0.1"},
        {"9999999999999998", "text 9999999999999998"}, {"4.9e-324", "text 4.9e-324"},
        {"1e309", "text 1e309"},              {"0x10", "text 0x10"},
        {"1E-3", "text 1E-3"},                {"0.30000000000000004", "text 0.30000000000000004"},
        {" 12", "text  12"},
    };
    for (const auto& c : written) {
        Recording r;
        PutNumberCell(r, 0, 0, std::string_view(c.written));
        EXPECT_EQ(r.got, QString::fromUtf8(c.got)) << c.written;
    }
    const struct {
        double value;
        const char* got;
    } records[] = {
        {1234.5, "number 1234.5"},
        {9999999999999998.0, "text 9999999999999998"},
        {4.9e-324, "text 5e-324"},
        {0.1 + 0.2, "text 0.30000000000000004"},
        {INFINITY, "number (больше любого числа)"},
        {-INFINITY, "number (меньше любого числа)"},
        {NAN, "number (не число)"},
    };
    for (const auto& c : records) {
        Recording r;
        PutNumberCell(r, 0, 0, c.value);
        EXPECT_EQ(r.got, QString::fromUtf8(c.got)) << c.value;
    }
}

TEST(CellNumber, IntegersWithinTheirRange) {
    EXPECT_EQ(ParseCellInteger(QStringLiteral("7"), 0, 255), 7);
    EXPECT_EQ(ParseCellInteger(QStringLiteral("7,0"), 0, 255), 7);
    EXPECT_FALSE(ParseCellInteger(QStringLiteral("7,5"), 0, 255));
    EXPECT_FALSE(ParseCellInteger(QStringLiteral("256"), 0, 255));
    EXPECT_FALSE(ParseCellInteger(QStringLiteral("-1"), 0, 255));
    EXPECT_EQ(ParseCellInteger(QStringLiteral("-32768"), -32768, 32767), -32768);
    EXPECT_FALSE(ParseCellInteger(QStringLiteral("12.7"), -32768, 32767));
}

// A number cell is read without its text: the value must be the one its text gives, to the
// bit, also where the text rounds it (15 significant digits) and for numbers the text cannot hold.
TEST(CellNumber, NumberCellReadsAsItsText) {
    const double values[] = {0.0,   -0.0,    1.0,      -7.0,         12.5,        0.1 + 0.2,  1234.5678901234567,
                             1e15,  1e15 + 1, 123456789012345678.0, 2.5e-7, -1.0 / 3, 4.9e-324, 1.7976931348623157e308,
                             1e300, 999999999999999.0, 0.30000000000000004,
                             // around 2^52, from which every double is whole
                             4503599627370495.5, -4503599627370495.5, 4503599627370496.0, 9007199254740993.0,
                             2251799813685247.75, -0.5, 0.5, 1e-300};
    for (const double v : values) {
        const auto viaText = ParseCellNumber(NumberText(v));
        const auto shown = ShownNumber(v);
        ASSERT_EQ(shown.has_value(), viaText.has_value()) << NumberText(v).toStdString();
        if (viaText) {
            EXPECT_EQ(std::signbit(*shown), std::signbit(*viaText)) << v;
            EXPECT_EQ(*shown, *viaText) << NumberText(v).toStdString();
        }
    }
    // Fractions of a few binary places are read without their text where their text holds them
    // whole: around the bound of 15 significant digits, each size of number and of fraction.
    int compared = 0;
    for (int places = 1; places <= 10; ++places) {
        for (double whole = 1; whole < 1e17; whole *= 10) {
            for (const double offset : {-1.0, 0.0, 3.0}) {
                const double v = whole + offset + std::ldexp(1.0, -places) * (places % 2 ? 1 : 3);
                compared += ExpectShownAsItsText(v);
            }
        }
    }
    EXPECT_EQ(compared, 10 * 17 * 3 * 2);
    for (const double v : {INFINITY, -INFINITY, NAN}) {
        EXPECT_FALSE(ShownNumber(v)) << v;
        EXPECT_FALSE(ParseCellNumber(NumberText(v))) << v;
    }
    EXPECT_EQ(WholeNumber(255, 0, 255), 255);
    EXPECT_FALSE(WholeNumber(256, 0, 255));
    EXPECT_FALSE(WholeNumber(7.5, 0, 255));
}

// Decimals of every size of whole part and of fraction, around the bound of 15 significant
// digits, and their neighbouring doubles: each is read as its text reads, to the bit.
TEST(CellNumber, DecimalsReadAsTheirText) {
    std::mt19937_64 random(20261214);
    int compared = 0;
    for (int digits = 1; digits <= 17; ++digits) {
        for (int places = 0; places <= 16; ++places) {
            for (int i = 0; i < 40; ++i) {
                std::uint64_t m = 0;
                for (int d = 0; d < digits; ++d) m = m * 10 + random() % 10;
                const double decimal = static_cast<double>(m) / std::pow(10.0, places);
                for (const double v : {decimal, std::nextafter(decimal, 0.0), std::nextafter(decimal, INFINITY)}) {
                    compared += ExpectShownAsItsText(v);
                }
            }
        }
    }
    // Doubles of any bits.
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = random();
        double x = 0;
        std::memcpy(&x, &bits, sizeof x);
        const auto viaText = ParseCellNumber(NumberText(x));
        const auto shown = ShownNumber(x);
        ASSERT_EQ(shown.has_value(), viaText.has_value()) << std::setprecision(17) << x;
        if (shown) EXPECT_EQ(*shown, *viaText) << std::setprecision(17) << x;
    }
    EXPECT_EQ(compared, 17 * 17 * 40 * 6);
}

TEST(CadastralNumberReading, StrictFourGroups) {
    struct Case {
        const char* text;
        const char* normal;  // nullptr: refused
    };
    const Case cases[] = {
        {"61:44:12345:7", "61:44:0012345:0007"},
        {" 61:44:0012345:0007 ", "61:44:0012345:0007"},
        {"34:5:12:7", "34:05:0000012:0007"},
        {"1:2:3:123456", "01:02:0000003:123456"},
        {"61:44:12345", nullptr},
        {"", nullptr},
        {"61:44:12345:7abc", nullptr},
        {"61:44:12345:7 x", nullptr},
        {"-61:44:12345:7", nullptr},
        {"+61:44:12345:7", nullptr},
        {"61:-44:12345:7", nullptr},
        {"61: 44:12345:7", nullptr},
        {"161:44:12345:7", nullptr},
        {"61:144:12345:7", nullptr},
        {"61:44:12345678:7", nullptr},
        {"61:44:1234567:1234567890", nullptr},
        {"61:44:12345:7:1", nullptr},
        {"61::12345:7", nullptr},
        {"６１:44:12345:7", nullptr},
    };
    for (const Case& c : cases) {
        const auto n = ParseCadastralNumber(QString::fromUtf8(c.text));
        if (!c.normal) {
            EXPECT_FALSE(n.has_value()) << c.text;
        } else {
            ASSERT_TRUE(n.has_value()) << c.text;
            EXPECT_EQ(n->normal(), QString::fromLatin1(c.normal)) << c.text;
        }
        // A number read from the cell's bytes reads the same.
        if (const auto bytes = UnchangedCellText(c.text, 0)) {
            const auto b = ParseCadastralNumber(*bytes);
            EXPECT_EQ(b.has_value(), n.has_value()) << c.text;
            if (b && n) EXPECT_EQ(b->normal(), n->normal()) << c.text;
        }
    }
}

TEST(KladrCode, CompletedToThirteenCharacters) {
    struct Case {
        const char* text;
        const char* code;
    };
    const Case cases[] = {
        {"6100000100000", "6100000100000"},
        {"100000100000", "0100000100000"},  // 12: leading zero lost
        {"61000001000", "6100000100000"},   // 11: "00" appended
        {"1000001000", "0100000100000"},    // 10: both
        {"61000001000001", nullptr},        // 14
        {"", nullptr},
        {"610000010", nullptr},  // 9
    };
    for (const Case& c : cases) {
        const auto k = NormaliseKladr(QString::fromLatin1(c.text));
        if (!c.code)
            EXPECT_FALSE(k.has_value()) << c.text;
        else
            EXPECT_EQ(k.value_or(QString()), QString::fromLatin1(c.code)) << c.text;
        // Read from the cell's bytes: the same code, or none.
        const auto bytes = NormaliseKladr(std::string_view(c.text));
        EXPECT_EQ(bytes.has_value(), k.has_value()) << c.text;
        if (bytes) EXPECT_EQ(QLatin1StringView(bytes->data(), 13), *k) << c.text;
    }
    // A code with other than ASCII characters is left to its text, which may still complete it.
    const std::string cyrillic = QStringLiteral("61000001000АБ").toStdString();
    EXPECT_FALSE(NormaliseKladr(std::string_view(cyrillic)));
    EXPECT_TRUE(NormaliseKladr(QString::fromStdString(cyrillic)));
    EXPECT_EQ(DistrictKladr(QStringLiteral("6100000100123")), QStringLiteral("6100000100000"));
}

TEST(CellText, TrimsBlanksAndControlsOnly) {
    EXPECT_EQ(TrimCellText(QStringLiteral("\t a b \r\n")), QStringLiteral("a b"));
    EXPECT_EQ(TrimCellText(QString::fromUtf8("\u00a0Поле\u00a0")), QString::fromUtf8("Поле"));
    EXPECT_EQ(NumberText(12), QStringLiteral("12"));
    EXPECT_EQ(NumberText(0.1 + 0.2), QStringLiteral("0.3"));
    EXPECT_EQ(NumberText(-2.5), QStringLiteral("-2.5"));
    EXPECT_DOUBLE_EQ(RoundHalfEven(0.125, 2), 0.12);
    EXPECT_DOUBLE_EQ(RoundHalfEven(0.135, 2), 0.14);
}

// A text cell's bytes stand for its value only when the QString way would give the same bytes:
// every other text (to be trimmed, cut to its column or mended) goes that way.
TEST(CellText, BytesTakenAsTheyAreOnlyWhenTheyAreTheValue) {
    struct Case {
        const char* what;
        std::string bytes;
        int maxUnits;
        bool asTheyAre;
    };
    const Case cases[] = {
        {"plain", "Participation", 0, true},
        {"Cyrillic", "Участок №1, ул. Садовая", 0, true},
        {"a character outside the basic plane", "поле \xF0\x9F\x8C\xBE", 0, true},
        {"within its column", "Пашня", 5, true},
        {"longer than its column", "Пашня!", 5, false},
        {"a pair of surrogates counts twice", "ab\xF0\x9F\x8C\xBE", 3, false},
        {"empty", "", 0, false},
        {"a blank at the start", " ИЖС", 0, false},
        {"a tab at the end", "ИЖС\t", 0, false},
        {"a no-break space at the end", "ИЖС\xC2\xA0", 0, false},
        {"an em space at the start", "\xE2\x80\x83ИЖС", 0, false},
        {"a control character inside stays", "a\x01" "b", 0, true},
        {"a lone continuation byte", "ab\x80", 0, false},
        {"a cut sequence", "ab\xD0", 0, false},
        {"an overlong form", "a\xC0\xAF", 0, false},
        {"an encoded surrogate", "a\xED\xA0\x80" "b", 0, false},
        {"beyond U+10FFFF", "a\xF4\x90\x80\x80" "b", 0, false},
        {"a byte-order mark", "\xEF\xBB\xBF" "abc", 0, false},
        {"a noncharacter", "a\xEF\xBF\xBF" "b", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto taken = UnchangedCellText(c.bytes, c.maxUnits);
        EXPECT_EQ(taken.has_value(), c.asTheyAre);
        if (!taken) continue;
        // The bytes are what the QString way makes of the cell.
        const QString text = TrimCellText(QString::fromUtf8(c.bytes.data(), qsizetype(c.bytes.size())));
        EXPECT_EQ(std::string(*taken), text.toStdString());
        if (c.maxUnits > 0) EXPECT_LE(text.size(), c.maxUnits);
    }
}

// Every character of the basic plane and some beyond it, at either end of a text, alone and
// beside runs of ASCII and of Cyrillic: the bytes are taken as they are exactly when the QString
// way gives the same text (noncharacters and the byte-order mark always go that way).
TEST(CellText, EveryCharacterAtEitherEndIsTakenAsTheQStringWayTakesIt) {
    const auto viaQString = [](const std::string& bytes) {
        const QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        return TrimCellText(text).toStdString() == bytes ? std::optional<std::string>(bytes) : std::nullopt;
    };
    const auto noncharacter = [](char32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE || c == 0xFEFF; };
    const std::string ascii = "61:44:0012345:0007", cyrillic = QStringLiteral("Поле").toStdString();
    int taken = 0;
    for (char32_t c = 1; c < 0x11000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const std::string one = QString::fromUcs4(&c, 1).toStdString();
        for (const std::string& text : {one, one + ascii, ascii + one, one + cyrillic, cyrillic + one,
                                        cyrillic + one + ascii, ascii + cyrillic + one}) {
            const auto bytes = UnchangedCellText(text, 0);
            const auto expected = viaQString(text);
            if (bytes) {
                ASSERT_TRUE(expected) << std::hex << unsigned(c);
                ASSERT_EQ(std::string(*bytes), *expected) << std::hex << unsigned(c);
                ++taken;
            } else {
                ASSERT_TRUE(!expected || noncharacter(c)) << std::hex << unsigned(c);
            }
        }
    }
    EXPECT_GT(taken, 0x10000);
    // Broken forms are never taken: a lone continuation byte, a lead cut short, an overlong form.
    for (const std::string text : {"\x80", "ab\xD0", "\xD0\x41", "\xC1\x81", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                   "\xD0\x9F\xD0"})
        EXPECT_FALSE(UnchangedCellText(text, 0)) << text;
    // A text of two-byte characters counts one unit each against its column's size.
    EXPECT_TRUE(UnchangedCellText(cyrillic, 4));
    EXPECT_FALSE(UnchangedCellText(cyrillic, 3));
}

namespace {
// The cell text taken as it is, read the plain way: one character at a time.
std::optional<std::string_view> UnchangedOneAtATime(std::string_view utf8, int maxUnits) {
    if (utf8.empty()) return std::nullopt;
    std::u32string chars;
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(utf8[i + k]); };
        const unsigned lead = byte(0);
        const int length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
        if (length == 0 || i + std::size_t(length) > utf8.size()) return std::nullopt;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            if ((byte(std::size_t(k)) & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (byte(std::size_t(k)) & 0x3F);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE || c == 0xFEFF) return std::nullopt;
        chars.push_back(c);
        units += c >= 0x10000 ? 2 : 1;
        i += std::size_t(length);
    }
    if (TrimCellText(QString::fromUcs4(&chars.front(), 1)).isEmpty() ||
        TrimCellText(QString::fromUcs4(&chars.back(), 1)).isEmpty())
        return std::nullopt;
    if (maxUnits > 0 && units > std::size_t(maxUnits)) return std::nullopt;
    return utf8;
}
}  // namespace

// The bytes of a text are read several at a time: what they give is what reading them one
// character at a time gives, for texts of every class of character, broken forms among them,
// at every length around the width of a read and every place in it.
TEST(CellText, ReadSeveralBytesAtATimeAsOneCharacterAtATime) {
    const std::vector<std::string> pieces = {
        "a", "7", " ", "\t", "\x01", "\x7F",                                   // ASCII, blanks, controls
        "\xD0\x9F", "\xD1\x8F", "\xC2\xA0", "\xC2\x80", "\xDF\xBF",            // two bytes, a no-break space
        "\xE2\x84\x96", "\xE2\x80\x83", "\xEF\xBB\xBF", "\xEF\xBF\xBE", "\xEF\xB7\x90", "\xE0\xA4\x85",
        "\xF0\x9F\x8C\xBE", "\xF4\x8F\xBF\xBF", "\xF0\x9F\xBF\xBF",            // four bytes, noncharacters
        "\x80", "\xBF", "\xC0\xAF", "\xC1\x81", "\xD0", "\xE2\x84", "\xF0\x9F\x8C",  // broken forms
        "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF", "\xF8"};
    std::mt19937 random(20261214);
    // Mostly sound texts, as a sheet holds them, now and then a broken or unusual piece.
    std::uniform_int_distribution<std::size_t> common(0, 10), any(0, pieces.size() - 1);
    std::uniform_int_distribution<int> chance(0, 9), length(0, 24);
    int taken = 0, compared = 0;
    for (int round = 0; round < 200000; ++round) {
        std::string text;
        for (int n = length(random); n > 0; --n) text += pieces[chance(random) == 0 ? any(random) : common(random)];
        for (const int maxUnits : {0, 1, 7, 8, 9, 16}) {
            const auto fast = UnchangedCellText(text, maxUnits);
            const auto plain = UnchangedOneAtATime(text, maxUnits);
            ASSERT_EQ(fast.has_value(), plain.has_value()) << QByteArray::fromStdString(text).toHex().toStdString() << " "
                                                           << maxUnits;
            if (fast) {
                ASSERT_EQ(fast->data(), text.data());
                ASSERT_EQ(fast->size(), text.size());
                ++taken;
            }
            ++compared;
        }
    }
    EXPECT_GT(taken, compared / 20);
    // Every one- and two-byte sequence, at each place of a text of up to 17 bytes.
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned b = 0; b < 256; b += 3) {
            for (std::size_t before = 0; before <= 15; ++before) {
                std::string text(before, 'x');
                text += char(a);
                text += char(b);
                ASSERT_EQ(UnchangedCellText(text, 0).has_value(), UnchangedOneAtATime(text, 0).has_value())
                    << QByteArray::fromStdString(text).toHex().toStdString();
                const std::string cyrillic = "\xD0\x9F" + text.substr(0, before / 2 * 2);
                ASSERT_EQ(UnchangedCellText(cyrillic + char(a) + char(b), 0).has_value(),
                          UnchangedOneAtATime(cyrillic + char(a) + char(b), 0).has_value())
                    << QByteArray::fromStdString(cyrillic + char(a) + char(b)).toHex().toStdString();
            }
        }
    }
}

// The normal form is written digit by digit: it is what the format "%02d:%02d:%07d:%04d" writes,
// at every width each group may have (up to 2, 2, 7 and 9 digits), the widest values included.
TEST(CadastralNumberReading, NormalFormAsTheFormatWritesIt) {
    const std::vector<int> edges = {0, 1, 9, 10, 99, 100, 999, 1000, 9999, 10000, 999999, 1000000, 9999999, 99999999,
                                    100000000, 999999999};
    std::mt19937 random(7);
    const auto value = [&](std::size_t i, int most) {
        const int v = i < edges.size() ? edges[i] : static_cast<int>(random() % 1000000000u) >> (i % 30);
        return std::min(v, most);
    };
    for (std::size_t i = 0; i < 4000; ++i) {
        const CadastralNumber n{value(i, 99), value((i + 3) % 4000, 99), value((i + 7) % 4000, 9999999),
                                value((i + 11) % 4000, 999999999)};
        char expected[64];
        const int length = std::snprintf(expected, sizeof expected, "%02d:%02d:%07d:%04d", n.region, n.district, n.block, n.plot);
        char written[CadastralNumber::kNormalMax];
        ASSERT_EQ(std::string_view(written, n.writeNormal(written)), std::string_view(expected, std::size_t(length)));
    }
}
