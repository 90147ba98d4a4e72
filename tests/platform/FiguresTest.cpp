// A figure is kept as written or refused with a true reason, whichever reader takes its text; a
// stored figure is written as the shortest text that reads back as it, rounded or padded to the
// decimals asked for.
#include "platform/ComputedFigure.h"
#include "platform/EditFormatRange.h"
#include "platform/FigureText.h"
#include "platform/TypedNumber.h"
#include "platform/ValueRanges.h"
#include "RoundedFigures.h"
#include <QLocale>
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <random>

using namespace velm;

namespace {
QString s(const char* t) { return QString::fromUtf8(t); }

// A figure as written, and what the readers make of it: the double it is stored as, or nothing
// (with `moreDigits` when the text writes more significant digits than the double keeps).
struct Written {
    const char* text;
    bool read;
    double value;
    bool moreDigits;
};
const Written kWritten[] = {
    // Held as written: any figure of up to 15 significant digits, and longer ones whose double
    // prints back as the same digits (a table program writes 0.1 + 0.2 and 1/3 with 17).
    {"0.1", true, 0.1, false},
    {"1e5", true, 1e5, false},
    {"100000.000", true, 1e5, false},
    {"123456789012345.6", true, 123456789012345.6, false},
    {"0.30000000000000004", true, 0.1 + 0.2, false},
    {"0.33333333333333331", true, 1.0 / 3, false},
    {"9999999999999998", true, 9999999999999998.0, false},
    {"-9007199254740992", true, -9007199254740992.0, false},
    {"1e23", true, 1e23, false},
    {"100000000000000000000000", true, 1e23, false},
    {"0.000", true, 0, false},
    {"4.9e-324", true, 4.9e-324, false},
    // Stored as another figure: refused, for that reason.
    {"9007199254740993", false, 0, true},
    {"-9007199254740993", false, 0, true},
    {"9999999999999999", false, 0, true},
    {"1234567890123.4567", false, 0, true},
    {"0.30000000000000005", false, 0, true},
    {"12345678901234567890e-10", false, 0, true},
    {"1.2345678e-318", false, 0, true},
    // No figure at all.
    {"1e309", false, 0, false},
    {"1e-400", false, 0, false},
    {"0x10", false, 0, false},
    {"abc", false, 0, false},
};
}  // namespace

TEST(Figures, AFigureIsReadAsWrittenOrNotAtAll) {
    for (const Written& w : kWritten) {
        SCOPED_TRACE(w.text);
        const auto decimal = ReadDecimal(w.text);
        const auto figure = ReadFigure(s(w.text));
        ASSERT_EQ(decimal.has_value(), w.read);
        ASSERT_EQ(figure.has_value(), w.read);
        if (w.read) {
            EXPECT_EQ(*decimal, w.value);
            EXPECT_EQ(*figure, w.value);
        }
        EXPECT_EQ(MoreDigitsThanKept(std::string_view(w.text)), w.moreDigits);
        EXPECT_EQ(MoreDigitsThanKept(s(w.text)), w.moreDigits);
    }
}

// As typed by hand, in the user's locale or with either decimal separator and blanks between the
// digit groups: the same figures held, the same refused.
TEST(Figures, ATypedFigureIsReadAsWrittenOrNotAtAll) {
    const QLocale saved;
    for (const char* locale : {"C", "ru_RU"}) {
        QLocale::setDefault(QLocale(QLatin1String(locale)));
        const struct {
            const char* text;
            bool read;
            double value;
        } cases[] = {
            {"123456789012345,6", true, 123456789012345.6},
            {"123 456 789 012 345.6", true, 123456789012345.6},
            {"0,30000000000000004", true, 0.1 + 0.2},
            {"12,5", true, 12.5},
            {"9 007 199 254 740 993", false, 0},
            {"9007199254740993", false, 0},
            {"9999999999999999", false, 0},
            {"1234567890123,4567", false, 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(locale) + " " + c.text);
            const auto v = ParseTypedNumber(s(c.text));
            ASSERT_EQ(v.has_value(), c.read);
            if (c.read) EXPECT_EQ(*v, c.value);
        }
    }
    QLocale::setDefault(saved);
}

// The reason a refusal gives is true of the text it quotes: a figure of more digits than a
// figure keeps is said to be that, not out of range nor no figure.
TEST(Figures, ARefusedTextIsGivenItsOwnReason) {
    EXPECT_EQ(NotAFigure(s("9999999999999999")), s("в числе \"9999999999999999\" больше значащих цифр, чем сохраняет число"));
    EXPECT_EQ(NotAFigure(s("1234567890123,4567")),
              s("в числе \"1234567890123,4567\" больше значащих цифр, чем сохраняет число"));
    EXPECT_EQ(NotAFigure(s("1e309")), s("содержит неверные данные \"1e309\""));
    EXPECT_EQ(NotAFigure(s("9007199254740993"), s("9007…")), s("в числе \"9007…\" больше значащих цифр, чем сохраняет число"));
    const ValueRange share{0, 100};
    EXPECT_EQ(ListRefusal(share, s("40; 9007199254740993")),
              s("в числе \"9007199254740993\" больше значащих цифр, чем сохраняет число"));
    EXPECT_EQ(ListRefusal(share, s("40; 60.000000000000001")),
              s("в числе \"60.000000000000001\" больше значащих цифр, чем сохраняет число"));
    EXPECT_EQ(ListRefusal(share, s("40; 59.999999999999993")), QString());  // the double next below 60
}

// The shortest text that reads back as the figure, rounded at its decimals (halves to the even
// neighbour) or padded with zeros; never the digits of the double's binary value past what it holds.
TEST(Figures, AFigureIsWrittenAsItsShortestTextToItsDecimals) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {123456789012345.6, 4, "123456789012345.6000"},
        {123456789012345.6, 2, "123456789012345.60"},
        {123456789012345.6, 0, "123456789012346"},
        {0.1 + 0.2, 4, "0.3000"},
        {0.1 + 0.2, 17, "0.30000000000000004"},
        {0.1, 20, "0.10000000000000000000"},
        {2.125, 2, "2.12"},
        {-2.5, 0, "-2"},
        {-3.5, 0, "-4"},
        {999.995, 2, "1000.00"},
        {0.0004, 3, "0.000"},
        {-0.0004, 3, "0.000"},
        {0.0005, 3, "0.000"},
        {0.0015, 3, "0.002"},
        {0.00051, 3, "0.001"},
        {5e-324, 2, "0.00"},
        {9999999999999998.0, 1, "9999999999999998.0"},
        {1e20, 2, "100000000000000000000.00"},
        {0.0, 0, "0"},
        {-0.0, 2, "0.00"},
        {1234567.891, 30, "1234567.891000000000000000000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text);
        EXPECT_EQ(FixedFigure(c.value, c.decimals), s(c.text));
    }
    for (const auto& c : roundedfigures::kRoundedFigures) {
        SCOPED_TRACE(testing::Message() << c.stored << " at " << c.decimals);
        EXPECT_EQ(ShortestFigure(c.value), s(c.stored));
        EXPECT_EQ(FixedFigure(c.value, c.decimals), s(c.written));
        // Rounded and then stored or summed: the double nearest to the written figure.
        EXPECT_EQ(RoundFigure(c.value, c.decimals), std::strtod(c.written, nullptr));
        EXPECT_EQ(FixedFigure(-c.value, c.decimals), s("-") + s(c.written));
        EXPECT_EQ(RoundFigure(-c.value, c.decimals), -std::strtod(c.written, nullptr));
    }
    // A mean computed as 2030 / 2000 is the figure 1.015 (held as 1.01499999...).
    EXPECT_EQ(FixedFigure(2030.0 / 2000, 2), s("1.02"));
    EXPECT_EQ(RoundFigure(2030.0 / 2000, 2), 1.02);
    // Rounded to tens and hundreds; a figure past any number is kept or written as nothing.
    EXPECT_EQ(RoundFigure(1250.0, -2), 1200.0);
    EXPECT_EQ(RoundFigure(1350.0, -2), 1400.0);
    EXPECT_EQ(RoundFigure(4.9, -1), 0.0);
    EXPECT_TRUE(std::isnan(RoundFigure(std::nan(""), 2)));
    EXPECT_EQ(RoundFigure(-std::numeric_limits<double>::infinity(), 2), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(FixedFigure(std::numeric_limits<double>::infinity(), 2), QString());
    EXPECT_EQ(ShortestFigure(123456789012345.6), s("123456789012345.6"));
    EXPECT_EQ(ShortestFigure(9999999999999998.0), s("9999999999999998"));
    // A message quotes the figure itself, not the 15 digits it rounds to.
    EXPECT_EQ(ShownFigure(9999999999999998.0), s("9999999999999998"));
    EXPECT_EQ(ShownFigure(0.1 + 0.2), s("0.30000000000000004"));
}

// Each column keeps its decimals whichever way a figure comes in: typing takes as many integer
// digits and decimals as the range holds (the edit format is made to agree with it), and a figure
// given with more decimals is refused in the same words the loads use.
TEST(Figures, EachColumnsEditFormatAgreesWithItsRange) {
    const struct {
        const char* table;
        const char* column;
        const char* format;  // as the field is declared
        const char* typed;   // as typing then holds it
    } cases[] = {
        // 16 integer digits below 10^16, not the 17 the logarithm of 9999999999999998 gave.
        {"Parcels", "Cost", "+##########.####", "+################.####"},
        // Without a format of its own: the range's digits, decimals and sign rule.
        {"Parcels", "Servitut", "", "################.####"},
        {"Parcels", "ServitutPercent", "", "####.####"},
        {"Parcels", "SCCost", "", "+################.####"},
        {"VegetableCosts", "CenaV", "", "+################.####"},
        {"Parcels", "Area", "+##########.##", "+#############.##"},
        {"Analogs", "Cost", "+##########.##", "+################.##"},
        {"RegPochvy", "ZI", "+######.##", "+################.##"},
        {"ZorPochvy", "Area", "+#########.######", "+#########.######"},
        {"RegPochvy", "HeightG", "+###", "+###"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.table << "." << c.column);
        const ValueRange* range = ColumnRange(s(c.table), s(c.column));
        ASSERT_NE(range, nullptr);
        EXPECT_EQ(EditFormatWithin(s(c.format), *range), s(c.typed));
        // Made once, the format stays as it is.
        EXPECT_EQ(EditFormatWithin(s(c.typed), *range), s(c.typed));
    }

    const struct {
        double value;
        int decimals;
    } decimals[] = {{0, 0}, {1500, 0}, {0.1, 1}, {1e-5, 5}, {1.2345, 4}, {123456789012345.6, 1},
                    {0.1 + 0.2, 17}, {9999999999999998.0, 0}, {-0.0625, 4}};
    for (const auto& d : decimals) EXPECT_EQ(FigureDecimals(d.value), d.decimals) << d.value;

    const ValueRange& value = *ColumnRange(s("Parcels"), s("Cost"));
    EXPECT_EQ(value.givenRefusal(1.2345), QString());
    EXPECT_EQ(value.givenRefusal(1.23456), s("должно иметь не более 4 цифр после десятичного разделителя"));
    EXPECT_EQ(FigureRefusal(value, s("1,23456"), 1.23456),
              s("значение \"1,23456\" должно иметь не более 4 цифр после десятичного разделителя"));
    // A figure the program computes is held to the bounds alone, as computed.
    EXPECT_EQ(value.refusal(0.1 + 0.2), QString());
    EXPECT_EQ(value.givenRefusal(-1.23456), s("не может быть отрицательным"));
}

// A computed figure is quoted at its column's decimals, never in the binary digits of the double.
TEST(Figures, AComputedFigureIsQuotedAtItsColumnsDecimals) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {0.1 - 0.3, 4, "-0.2000"},
        {1.1e16, 4, "11000000000000000.0000"},
        {-4900, 2, "-4900.00"},
        {0.1 - 0.3, -1, "-0.19999999999999998"},  // a column without decimals: its shortest text
    };
    for (const auto& c : cases) EXPECT_EQ(QuotedComputedFigure(c.value, c.decimals), s(c.text)) << c.text;
    EXPECT_EQ(QuotedComputedFigure(std::numeric_limits<double>::infinity(), 4), s("(больше любого числа)"));
}

// The quick way of the rounding (the scaled double's nearest integer, away from any half) gives what
// the decimal way gives, for figures of every size and for figures at and next to a half: the
// figures that are written with a few decimals, those computed (quotients, products), and the
// doubles next to them.
TEST(Figures, TheQuickRoundingIsTheDecimalOne) {
    std::mt19937_64 random(87);
    std::uniform_int_distribution<int> decimalsOf(0, 8);
    std::uniform_int_distribution<int> powerOf(-6, 16);
    std::uniform_real_distribution<double> unit(1.0, 10.0);
    std::uniform_int_distribution<long long> digitsOf(0, 99999999999999999LL);
    int quick = 0, ties = 0;
    for (int i = 0; i < 400000; ++i) {
        const int decimals = decimalsOf(random);
        double value = 0;
        switch (i % 4) {
        case 0:  // any double of any size
            value = unit(random) * std::pow(10.0, powerOf(random));
            break;
        case 1: {  // a half at the decimals: d...d5 written with one more decimal
            const long long digits = digitsOf(random) % 100000000000LL;
            value = (static_cast<double>(digits) * 10 + 5) / std::pow(10.0, decimals + 1);
            value = std::strtod(ShortestFigure(value).toLatin1().constData(), nullptr);
            break;
        }
        case 2:  // a quotient, as a specific value or a mean is computed
            value = static_cast<double>(digitsOf(random) % 10000000000000LL) / 100 /
                    (static_cast<double>(digitsOf(random) % 10000000 + 1) / 100);
            break;
        default:  // a double next to a half
            value = std::nextafter((static_cast<double>(digitsOf(random) % 1000000000) + 0.5) / std::pow(10.0, decimals),
                                   i % 8 < 4 ? 0.0 : 1e300);
        }
        if (i % 3 == 0) value = -value;
        double scaled = 0;
        const FigureScale scale = ScaleOfDecimals(decimals);
        if (RoundScaledQuickly(value, scale.scale, scaled)) {
            ++quick;
            ASSERT_EQ(RoundFigure(value, scale), RoundFigureByDigits(value, decimals))
                << ShortestFigure(value).toStdString() << " at " << decimals;
        } else {
            ++ties;
        }
        // The text is the rounded figure's: it reads back as the figure RoundFigure gives.
        const QString text = FixedFigure(value, decimals);
        ASSERT_EQ(std::strtod(text.toLatin1().constData(), nullptr), RoundFigure(value, decimals))
            << ShortestFigure(value).toStdString() << " at " << decimals << ": " << text.toStdString();
    }
    // Both ways are taken, the quick one by most figures.
    EXPECT_GT(quick, 200000);
    EXPECT_GT(ties, 10000);
}

namespace {
std::uint64_t bitsOf(double x) {
    std::uint64_t b = 0;
    std::memcpy(&b, &x, sizeof b);
    return b;
}
}  // namespace

// The rounding's first test, the one most figures take, gives what the careful way (the quick way
// with its margin, or the decimal way) gives, bit for bit, 0 and not -0 included: at and next to
// the edges of that test (a scaled figure of 2^40, a distance of 0.5 - 2^-10 from an integer),
// at halves, for figures past any number and for decimals without an exact scale; then for
// figures of every size and the doubles next to them.
TEST(Figures, TheRoundingsFirstTestGivesWhatTheCarefulWayGivesBitForBit) {
    const auto check = [](double value, int decimals) {
        const FigureScale scale = ScaleOfDecimals(decimals);
        const double quick = RoundFigure(value, scale), careful = RoundFigureCarefully(value, scale);
        if (std::isnan(careful)) {
            EXPECT_TRUE(std::isnan(quick)) << "at " << decimals;
            return;
        }
        ASSERT_EQ(bitsOf(quick), bitsOf(careful))
            << ShortestFigure(value).toStdString() << " at " << decimals << ": " << quick << " against " << careful;
    };
    const double kNan = std::numeric_limits<double>::quiet_NaN(), kInf = std::numeric_limits<double>::infinity();
    const double edge = 0x1p40, nearHalf = 0.5 - 0x1p-10;
    const struct {
        double value;
        int decimals;
    } cases[] = {
        {0.0, 2},
        {-0.0, 2},
        {-0.4, 0},
        {-0.004, 2},
        {-1e-300, 4},
        {-4.9e-324, 0},
        {4.9e-324, 22},
        {0.5, 0},
        {1.5, 0},
        {2.5, 0},
        {-2.5, 0},
        {2.675, 2},
        {1.015, 2},
        {8.345, 2},
        {-8.345, 2},
        {1.0049999999999999, 2},
        {123.4565, 3},
        {930408284539.9949, 4},
        {15226912990627.0, 4},
        {8999999999999999.0, 4},
        {9007199254740993.0, 0},
        {1e300, 2},
        {-1e300, 0},
        {edge, 0},
        {std::nextafter(edge, 0.0), 0},
        {-std::nextafter(edge, 0.0), 0},
        {edge + 1, 0},
        {std::nextafter(edge, 0.0) / 100, 2},
        {edge / 100, 2},
        {std::nextafter(edge / 100, 1e300), 2},
        {(edge - 0.5) / 10000, 4},
        {(edge - 0.25) / 10000, 4},
        {(edge - 1.5) / 10000, 4},
        {7 + nearHalf, 0},
        {std::nextafter(7 + nearHalf, 0.0), 0},
        {std::nextafter(7 + nearHalf, 1e300), 0},
        {-(7 + nearHalf), 0},
        {7 - nearHalf, 0},
        {std::nextafter(7 - nearHalf, 1e300), 0},
        {(12345 + nearHalf) / 100, 2},
        {(12345 - nearHalf) / 100, 2},
        {1234.5678, -1},
        {1234.5678, -3},
        {1234.5678, 23},
        {0.1, 30},
        {1234.5678, 22},
        {1e-20, 22},
        {kNan, 2},
        {kInf, 2},
        {-kInf, 0},
        {kInf, -1},
        {kNan, 23},
    };
    for (const auto& c : cases) check(c.value, c.decimals);

    std::mt19937_64 random(2027);
    std::uniform_int_distribution<int> decimalsOf(-2, 9);
    std::uniform_int_distribution<int> powerOf(-8, 17);
    std::uniform_real_distribution<double> unit(1.0, 10.0), fraction(-0.5, 0.5);
    std::uniform_int_distribution<long long> digitsOf(0, 99999999999999999LL);
    for (int i = 0; i < 1000000; ++i) {
        const int decimals = decimalsOf(random);
        const double scale = std::pow(10.0, decimals);
        double value = 0;
        switch (i % 5) {
        case 0:  // any double of any size
            value = unit(random) * std::pow(10.0, powerOf(random));
            break;
        case 1:  // a half or the test's edge next to an integer, written at the decimals
            value = (static_cast<double>(digitsOf(random) % 1000000000000LL) + (i % 2 ? 0.5 : nearHalf)) / scale;
            break;
        case 2:  // a quotient, as a specific value or a mean is computed
            value = static_cast<double>(digitsOf(random) % 10000000000000LL) / 100 /
                    (static_cast<double>(digitsOf(random) % 10000000 + 1) / 100);
            break;
        case 3:  // a scaled figure near 2^40
            value = (edge + fraction(random) * 4096) / scale;
            break;
        default:  // anything between two integers at the decimals
            value = (static_cast<double>(digitsOf(random) % 100000000) + fraction(random)) / scale;
        }
        // The doubles next to it, too.
        if (i % 7 == 1) value = std::nextafter(value, 0.0);
        if (i % 7 == 2) value = std::nextafter(value, 1e300);
        if (i % 3 == 0) value = -value;
        check(value, decimals);
        if (HasFailure()) return;
    }
}
