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
    // The shortest digits and the power of ten of the first: "1.234567890123456e+14".
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific).ptr;
    std::string digits;
    const char* p = buffer;
    for (; p != end && *p != 'e'; ++p)
        if (*p != '.') digits.push_back(*p);
    long long top = 0;  // the power of ten of digits[0]
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, top);
    if (digits == "0") digits.clear();
    // The digits down to the last decimal asked for are kept; the first one dropped and those after
    // it decide the rounding.
    const long long keep = top + decimals + 1;
    std::string kept;
    bool up = false;
    if (keep >= static_cast<long long>(digits.size())) {
        kept = digits;
        kept.append(static_cast<std::size_t>(keep - static_cast<long long>(digits.size())), '0');
    } else if (keep >= 0) {
        kept = digits.substr(0, static_cast<std::size_t>(keep));
        const char first = digits[static_cast<std::size_t>(keep)];
        const bool more = digits.find_first_not_of('0', static_cast<std::size_t>(keep) + 1) != std::string::npos;
        if (first != '5' || more) up = first > '5' || (first == '5' && more);
        else up = halves == Halves::AwayFromZero || (!kept.empty() && (kept.back() - '0') % 2 == 1);
    }
    if (up) {
        std::size_t i = kept.size();
        while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
        if (i > 0) {
            ++kept[i - 1];
        } else {
            kept.insert(kept.begin(), '1');
            ++top;
        }
    }
    // A figure rounded to nothing keeps no digits: 0, without a sign.
    const bool nonZero = kept.find_first_not_of('0') != std::string::npos;
    if (!nonZero) {
        kept.clear();
        top = -decimals - 1;
    }
    if (nonZero && value < 0) out.push_back('-');
    // kept[i] stands for the power top - i, the last for -decimals.
    const auto digitAt = [&](long long power) {
        const long long i = top - power;
        return i >= 0 && i < static_cast<long long>(kept.size()) ? kept[static_cast<std::size_t>(i)] : '0';
    };
    for (long long power = top > 0 ? top : 0; power >= -decimals; --power) {
        if (power == -1) out.push_back('.');
        out.push_back(digitAt(power));
    }
    return nonZero;
}

QString FixedFigure(double value, int decimals, Halves halves) {
    std::string out;
    AppendFixedFigure(out, value, decimals, halves);
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

}  // namespace velm
