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
    AppendFixedFigure(fixed, value, std::max(0, digits - 1 - power), Halves::ToEven);
    return QString::fromLatin1(fixed.data(), static_cast<qsizetype>(fixed.size()));
}

bool AppendFixedFigure(std::string& out, double value, int decimals, Halves halves) {
    if (!std::isfinite(value)) return false;
    if (decimals < 0) decimals = 0;
    // The shortest digits and the power of ten of the first: "1.234567890123456e+14". The results
    // export writes two figures for each of a million plots: nothing here allocates.
    char buffer[32];
    const char* const begin = buffer;
    const char* const end = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific).ptr;
    char digits[24];
    int count = 0;
    const char* p = begin;
    for (; p != end && *p != 'e'; ++p)
        if (*p != '.') digits[count++] = *p;
    long long top = 0;  // the power of ten of digits[0]
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, top);
    // The digits down to the last decimal asked for are kept (those past the shortest ones are 0);
    // the first one dropped and those after it decide the rounding.
    const long long keep = top + decimals + 1;
    int kept = count;
    if (keep < count) {
        kept = keep < 0 ? 0 : static_cast<int>(keep);
        bool up = false;
        if (keep >= 0) {
            const char first = digits[kept];
            bool more = false;
            for (int i = kept + 1; i < count; ++i) more = more || digits[i] != '0';
            if (first != '5') up = first > '5';
            else if (more) up = true;
            else up = halves == Halves::AwayFromZero || (kept > 0 && (digits[kept - 1] - '0') % 2 == 1);
        }
        if (up) {
            int i = kept;
            while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
            if (i > 0) {
                ++digits[i - 1];
            } else {
                // 9.99 rounded up, or a figure below the last decimal up to it: a 1 one place higher.
                digits[0] = '1';
                kept = 1;
                ++top;
            }
        }
    }
    bool nonZero = false;
    for (int i = 0; i < kept; ++i) nonZero = nonZero || digits[i] != '0';
    // A figure rounded to nothing keeps no digits: 0, without a sign.
    if (!nonZero) {
        kept = 0;
        top = 0;
    }
    if (nonZero && value < 0) out.push_back('-');
    // digits[i] stands for the power top - i; every other place down to -decimals is 0.
    for (long long power = top > 0 ? top : 0; power >= -decimals; --power) {
        if (power == -1) out.push_back('.');
        const long long i = top - power;
        out.push_back(i >= 0 && i < kept ? digits[i] : '0');
    }
    return nonZero;
}

QString FixedFigure(double value, int decimals, Halves halves) {
    std::string out;
    AppendFixedFigure(out, value, decimals, halves);
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

}  // namespace velm
