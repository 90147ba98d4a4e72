/*
 * Checks the pure helpers against tables of inputs and expected outputs. It covers caption
 * wrapping at word gaps, the cost display formats and how FormatFloat renders values with a comma
 * as the decimal mark and a space between thousands, and the normal form of cadastral numbers.
 */
#include "core/Functions.h"
#include "platform/DisplayFormat.h"
#include <gtest/gtest.h>

using namespace velm;

TEST(Functions, WrapCaption) {
    // Words are joined with '||' only where a space separates them and the text is longer than
    // len; a single long word stays whole, and "a b" within 10 keeps its space.
    struct Case { const char* text; int len; const char* expected; } cases[] = {
        {"abcdef", 3, "abcdef"},
        {"ab cd ef", 3, "ab||cd||ef"},
        {"Удельный показатель кадастровой стоимости", 10, "Удельный||показатель||кадастровой||стоимости"},
        {"a b", 10, "a b"},
    };
    for (const auto& tc : cases) EXPECT_EQ(WrapCaption(QString::fromUtf8(tc.text), tc.len), QString::fromUtf8(tc.expected)) << tc.text;
}

TEST(Functions, CostFormatsAndTheirDisplay) {
    // Four and two decimals give the SCCost and Cost formats, with '#' as the zero section; with
    // the last flag true, as in b, the zero section is '-'.
    const CostFormats a = MakeCostFormats(4, 2, false);
    EXPECT_EQ(a.SCCost, "0.0000;-0.0000;#");
    EXPECT_EQ(a.Cost, "0.00;-0.00;#");
    const CostFormats b = MakeCostFormats(2, 3, true);
    EXPECT_EQ(b.SCCost, "0.00;-0.00;-");

    // A format has positive;negative;zero sections: '#' in the zero section shows zero as empty
    // text and '-' shows a dash. '#' among decimals drops trailing zeros (1.5 → "1,5"), and
    // "#,##0.00" groups thousands with the given space.
    struct Case { const char* format; double value; const char* shown; } cases[] = {
        {"0.0000;-0.0000;#", 12.34567, "12,3457"},
        {"0.0000;-0.0000;#", 0.0, ""},
        {"0.00;-0.00;-", 0.0, "-"},
        {"0.00;-0.00;-", -3.005, "-3,00"},  // a half to the even neighbour, on the decimal digits
        {"0.00", -2.5, "-2,50"},
        {"#,##0.00", 1234567.891, "1 234 567,89"},
        {"0.##", 1.5, "1,5"},
        {"0", 7.0, "7"},
    };
    for (const auto& tc : cases)
        EXPECT_EQ(FormatFloat(tc.format, tc.value, QLatin1Char(','), QLatin1Char(' ')), QString::fromUtf8(tc.shown)) << tc.format << " " << tc.value;
}

#include "core/CadastralNumber.h"

TEST(CadastralNumber, NormalForm) {
    // The four colon-separated numbers are padded to 2, 2, 7 and 4 digits (61:44:50702:12 →
    // 61:44:0050702:0012) and leading spaces are skipped. Fewer than four numbers, a sign before a
    // number, letters or an overflowing number give empty text.
    struct Case { const char* typed; const char* normal; } cases[] = {
        {"61:44:50702:12", "61:44:0050702:0012"},
        {"61:44:0050702:12", "61:44:0050702:0012"},
        {"1:2:3:4 (старый)", "01:02:0000003:0004"},
        {" 34:1:1:1", "34:01:0000001:0001"},
        {"61:44:0050702", ""},
        {"61:44:-5:1", ""},
        {"61:44:5:+1", ""},
        {"61:44:1:2-5", "61:44:0000001:0002"},   // text after the fourth number is ignored
        {"61:44:1:2+", "61:44:0000001:0002"},
        {"61:44:1:99999999999", ""},              // beyond an unsigned number
        {"a:b:c:d", ""},
        {"", ""},
    };
    for (const auto& tc : cases) EXPECT_EQ(NormalCadastralNo(QString::fromUtf8(tc.typed)), tc.normal) << tc.typed;
}
