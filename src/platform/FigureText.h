#pragma once
// How a stored figure is written as text into what the program makes (the results document and the
// other XML documents, a grid's cell, a message or a protocol line): from the shortest text that
// reads back as the double, never from its exact binary value, whose digits past the shortest
// (123456789012345.6 is held as 123456789012345.59375) are no digits of the figure as it was given
// or computed. With decimals asked for, that text is rounded to them, or padded with zeros.
#include <QString>
#include <cmath>
#include <string>

namespace velm {

// The shortest digits that read back as `value`, laid out as printf's "%g" lays out a figure of
// at least 15 digits: without an exponent from 10^-4 on and below 10^15, or below 10 to the power
// of its digits' count ("0.1", "4000000000000", "123456789012345.6", "9999999999999998"), else
// with one ("1e+16", "5e-324", "1e-05"); "inf", "-inf" or "nan" for a figure past any number,
// which a caller names in words (ShownFigure, ValueRanges.h).
QString ShortestFigure(double value);

// The program's one rounding of a figure, used by everything that rounds one (the database's
// ROUND, the value chains of the registers and the statistics, the pages, the workbooks and every
// document): the figure as it is held, which is the shortest text that reads back as the double,
// rounded decimally to `decimals`, a half (a last kept digit followed by exactly 5) going to the
// even neighbour. 2.675 (held as 2.67499999999999982...) is 2.68, 1.015 is 1.02, 8.345 is 8.34,
// 8999999999999999 stays itself at any decimals. Exact at every magnitude.

// The decimals a figure is rounded to, with 10^decimals worked out once for loops that round many
// figures alike. `scale` is 10^decimals where that is a double exactly (0 to 22 decimals), else 0,
// and every figure then takes the decimal way.
struct FigureScale {
    int decimals = 0;
    double scale = 1.0;
    // The size of a scaled figure below which RoundFigure's first test may take it: 2^40 where
    // `scale` is exact, else 0 (no figure).
    double quickBelow = 0x1p40;
};
FigureScale ScaleOfDecimals(int decimals);

// The quick way, taken by all but the figures of many digits. With y = value * scale as the double
// product (scale exact), and t the figure's shortest text, which lies within half an ulp of value:
// - Away from a half: |t*scale - value*scale| <= scale*ulp(value)/2 < ulp(y) (scale*ulp(value) is
//   under 2 ulp(y)), and the product is within ulp(y)/2 of value*scale, so |t*scale - y| < 1.5 ulp(y)
//   <= 1.5 * 2^-52 * |y|. When y is further than |y| * 2^-50 from every half (k + 0.5), t*scale and y
//   lie between the same two halves and round to the same integer. (A subnormal value has
//   scale*ulp(value) below 10^-300: nowhere near a half.)
// - Near the half h = (2k+1)/(2*10^decimals) and |y| < 2^46: h's double is m / (2*scale), m = 2k+1
//   (both exact, the quotient rounded once to the double nearest to h). When value is that double,
//   t is h: a text shorter than h would be a multiple of 10^-decimals, at least half of one away
//   from h, and one of h's length other than h at least 10^-(decimals+1) away, while both would
//   have to lie within ulp(value) of h, and ulp(value) * 10^decimals < 2 ulp(y) <= 2^-5 here. So it
//   is a tie, and goes to the even neighbour. When value is another double, h is outside its
//   rounding interval, and t lies on value's side of h.
// Beyond (2^50 away from a half, 2^46 near one) the decimal way is taken. The integer nearest to y
// is found by adding and taking off 2^52 (exact for |y| < 2^51, rounded once in the default
// rounding mode, as the program always runs) and y's distance from it is exact. `scaled` is the
// rounded figure times 10^decimals, a whole number below 2^50.
inline bool RoundScaledQuickly(double value, double scale, double& scaled) {
    const double y = value * scale;
    const double size = std::fabs(y);
    if (!(size < 0x1p50) || scale == 0.0) return false;  // also not a number
    const double shift = std::copysign(0x1p52, y);
    const double nearest = (y + shift) - shift;
    const double rest = y - nearest;  // within a half either way
    if (0.5 - std::fabs(rest) > size * 0x1p-50) {
        scaled = nearest;
        return true;
    }
    if (!(size < 0x1p46)) return false;
    // The integers either side of the half: `nearest` and `other`.
    const double other = rest > 0 ? nearest + 1 : nearest - 1;
    const double half = (nearest + other) / (2.0 * scale);
    if (value == half) scaled = static_cast<long long>(nearest) % 2 == 0 ? nearest : other;
    else scaled = (value > half) == (other > nearest) ? other : nearest;
    return true;
}

// The decimal way, for every figure: the shortest text's digits rounded, read back.
[[gnu::pure]] double RoundFigureByDigits(double value, int decimals);

// RoundFigure past its first test: the quick way, else the decimal way. Pure, so that a rounding
// whose figure nobody reads (a column of a chain that a sort does not need) is left out.
[[gnu::pure]] double RoundFigureCarefully(double value, const FigureScale& s);

// `value` rounded to `decimals` (negative ones round to tens, hundreds...): the double nearest to
// the rounded decimal figure (an integer below 2^50 divided by an exact power of ten is the double
// nearest to the quotient). A value that is not finite is returned as it is.
//
// The registers round each plot's figures several times over a million plots, so the common case
// costs about what a multiplication, the hardware's rounding and a division cost: a scaled figure
// below 2^40 whose distance from its nearest integer is under 0.5 - 2^-10. Below 2^40 the quick
// way's margin |y| * 2^-50 is under 2^-10, so such a figure is one the quick way takes away from a
// half, with the same nearest integer and the same result, bit for bit. The nearest integer of a
// scaled figure below 2^51 either way is found by adding and taking off 1.5 * 2^52, an even number
// whose sum with it has units for its last place (rounded once, halves to the even one, as the
// quick way's own sum rounds; a small negative figure gives 1.5 * 2^52 taken off itself: 0, not
// -0). A figure that is not a number (NULL in the chains) is itself; one past 2^40 or near a half
// goes the careful way.
inline double RoundFigure(double value, const FigureScale& s) {
    const double y = value * s.scale;
    const double nearest = (y + 0x1.8p52) - 0x1.8p52;
    if (std::fabs(y - nearest) < 0.5 - 0x1p-10 && std::fabs(y) < s.quickBelow) return nearest / s.scale;
    if (value != value) return value;
    return RoundFigureCarefully(value, s);
}
inline double RoundFigure(double value, int decimals) { return RoundFigure(value, ScaleOfDecimals(decimals)); }

// Appends `value` with exactly `decimals` (at least 0) digits after the point (none, and no point,
// for 0): its shortest text rounded as RoundFigure rounds it, or padded with zeros; "." as the
// point, "-" for a figure below 0 that does not round to 0, no group separators, no exponent.
// Returns whether a digit other than 0 was written. A value that is not finite writes nothing and
// returns false.
bool AppendFixedFigure(std::string& out, double value, int decimals);

// The same as a text.
QString FixedFigure(double value, int decimals);

}  // namespace velm
