#include "FigureText.h"
#include <algorithm>
#include <charconv>
#include <cmath>

namespace velm {

QString ShortestFigure(double value) {
    char buffer[32];
    const char* const begin = buffer;
    const char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    const char* e = std::find(begin, end, 'e');
    if (!std::isfinite(value) || e == end) return QString::fromLatin1(buffer, end - buffer);
    // "d.ddde+XX": how many digits, and the power of ten of the first.
    const int digits = int(std::count_if(begin, e, [](char c) { return c >= '0' && c <= '9'; }));
    int power = 0;
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), end, power);
    if (power < -4 || power >= std::max(digits, 15)) return QString::fromLatin1(buffer, end - buffer);
    // Every digit after the point: nothing is rounded.
    std::string fixed;
    AppendFixedFigure(fixed, value, std::max(0, digits - 1 - power));
    return QString::fromLatin1(fixed.data(), static_cast<qsizetype>(fixed.size()));
}

namespace {

// A figure's shortest digits rounded to some decimals: digits[0..kept) stand for the powers of ten
// from `top` down; none kept is 0.
struct RoundedDigits {
    char digits[24];
    int kept = 0;
    long long top = 0;
};

RoundedDigits RoundDigits(double size, int decimals) {
    // The shortest digits and the power of ten of the first: "1.234567890123456e+14". Nothing here
    // allocates.
    RoundedDigits r;
    char buffer[32];
    const char* const end = std::to_chars(buffer, buffer + sizeof buffer, size, std::chars_format::scientific).ptr;
    int count = 0;
    const char* p = buffer;
    for (; p != end && *p != 'e'; ++p)
        if (*p != '.') r.digits[count++] = *p;
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, r.top);
    // The digits down to the last decimal asked for are kept (those past the shortest ones are 0);
    // the first one dropped and those after it decide the rounding.
    const long long keep = r.top + decimals + 1;
    r.kept = count;
    if (keep < count) {
        r.kept = keep < 0 ? 0 : static_cast<int>(keep);
        bool up = false;
        if (keep >= 0) {
            const char first = r.digits[r.kept];
            bool more = false;
            for (int i = r.kept + 1; i < count; ++i) more = more || r.digits[i] != '0';
            if (first != '5') up = first > '5';
            else if (more) up = true;
            else up = r.kept > 0 && (r.digits[r.kept - 1] - '0') % 2 == 1;  // a half: to the even one
        }
        if (up) {
            int i = r.kept;
            while (i > 0 && r.digits[i - 1] == '9') r.digits[--i] = '0';
            if (i > 0) {
                ++r.digits[i - 1];
            } else {
                // 9.99 rounded up, or a figure below the last decimal up to it: a 1 one place higher.
                r.digits[0] = '1';
                r.kept = 1;
                ++r.top;
            }
        }
    }
    bool nonZero = false;
    for (int i = 0; i < r.kept; ++i) nonZero = nonZero || r.digits[i] != '0';
    if (!nonZero) {
        r.kept = 0;
        r.top = 0;
    }
    return r;
}

// Writes a non-negative integer's digits with a point before the last `decimals` of them (padded
// with zeros in front to one digit before the point): the quick way's figure as text.
void AppendScaled(std::string& out, unsigned long long scaled, int decimals) {
    char buffer[48];
    char* p = buffer + sizeof buffer;
    int written = 0;
    do {
        if (written == decimals && decimals > 0) *--p = '.';
        *--p = static_cast<char>('0' + scaled % 10);
        scaled /= 10;
        ++written;
    } while (scaled != 0 || written <= decimals);
    out.append(p, buffer + sizeof buffer);
}

}  // namespace

FigureScale ScaleOfDecimals(int decimals) {
    static constexpr double kScales[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const bool exact = decimals >= 0 && decimals <= 22;
    return {decimals, exact ? kScales[decimals] : 0.0, exact ? 0x1p40 : 0.0};
}

double RoundFigureCarefully(double value, const FigureScale& s) {
    double scaled = 0;
    if (RoundScaledQuickly(value, s.scale, scaled)) {
        // -0.4 rounded is 0, as the decimal way gives it, not -0.
        return scaled == 0 ? 0.0 : scaled / s.scale;
    }
    return RoundFigureByDigits(value, s.decimals);
}

double RoundFigureByDigits(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    // A whole figure that a double holds exactly is its own text: nothing to round.
    if (decimals >= 0 && std::fabs(value) < 0x1p53 && value == std::trunc(value)) return value == 0.0 ? 0.0 : value;
    const RoundedDigits r = RoundDigits(std::fabs(value), decimals);
    if (r.kept == 0) return 0.0;
    // "-d.ddde+XX" read back: the double nearest to the decimal figure.
    char text[48];
    char* p = text;
    if (value < 0) *p++ = '-';
    std::copy(r.digits, r.digits + r.kept, p);
    p += r.kept;
    *p++ = 'e';
    p = std::to_chars(p, text + sizeof text, r.top - (r.kept - 1)).ptr;
    double result = 0.0;
    std::from_chars(text, p, result);
    return result;
}

bool AppendFixedFigure(std::string& out, double value, int decimals) {
    if (!std::isfinite(value)) return false;
    if (decimals < 0) decimals = 0;
    // The results export writes two figures for each of a million plots: most take the quick way.
    const FigureScale scale = ScaleOfDecimals(decimals);
    double scaled = 0;
    if (RoundScaledQuickly(value, scale.scale, scaled)) {
        if (scaled < 0) out.push_back('-');
        AppendScaled(out, static_cast<unsigned long long>(std::fabs(scaled)), decimals);
        return scaled != 0;
    }
    const RoundedDigits r = RoundDigits(std::fabs(value), decimals);
    const bool nonZero = r.kept > 0;
    if (nonZero && value < 0) out.push_back('-');
    // digits[i] stands for the power top - i; every other place down to -decimals is 0.
    for (long long power = r.top > 0 ? r.top : 0; power >= -decimals; --power) {
        if (power == -1) out.push_back('.');
        const long long i = r.top - power;
        out.push_back(i >= 0 && i < r.kept ? r.digits[i] : '0');
    }
    return nonZero;
}

QString FixedFigure(double value, int decimals) {
    std::string out;
    AppendFixedFigure(out, value, decimals);
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

}  // namespace velm
