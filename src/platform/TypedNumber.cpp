#include "TypedNumber.h"
#include <QLocale>
#include <charconv>
#include <cmath>
#include <string>

namespace velm {

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isAround(QChar c) { return c.isSpace() || c.unicode() < 0x20 || c.unicode() == 0x7f; }

bool isGroupSeparator(QChar c) {
    return c == QLatin1Char(' ') || c.unicode() == 0x00a0 || c.unicode() == 0x202f || c.unicode() == 0x2009;
}

// Whether a digit other than 0 stands before the exponent of a decimal.
bool nonZeroDigits(std::string_view text) {
    for (const char c : text) {
        if (c == 'e' || c == 'E') break;
        if (c >= '1' && c <= '9') return true;
    }
    return false;
}
}  // namespace

std::optional<double> ReadDecimal(std::string_view text) {
    // The form first, whole: the library's reader would also take "inf", "nan" and hexadecimal
    // digits after "0x" in other forms, and stop at the first character it does not read.
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t mantissa = i;
    bool digits = false;
    while (i < n && isDigit(text[i])) ++i, digits = true;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && isDigit(text[i])) ++i, digits = true;
    }
    if (!digits) return std::nullopt;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        const std::size_t exponent = i;
        while (i < n && isDigit(text[i])) ++i;
        if (i == exponent) return std::nullopt;
    }
    if (i != n) return std::nullopt;
    // Correctly rounded, "." whatever the locale; "+" is the form's, not the library's.
    const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
    const char* end = text.data() + n;
    double v = 0;
    const auto [stop, error] = std::from_chars(begin, end, v, std::chars_format::general);
    if (stop != end) return std::nullopt;
    // Past the double either way: the library says so, or gives infinity or 0 for digits that are
    // not all 0.
    if (error != std::errc() || !std::isfinite(v)) return std::nullopt;
    if (v == 0 && nonZeroDigits(text.substr(mantissa))) return std::nullopt;
    return v;
}

std::optional<double> ReadFigure(const QString& text) {
    qsizetype b = 0, e = text.size();
    while (b < e && isAround(text[b])) ++b;
    while (e > b && isAround(text[e - 1])) --e;
    if (b == e) return std::nullopt;
    std::string s;
    s.reserve(static_cast<std::size_t>(e - b));
    bool point = false, exponent = false;
    for (qsizetype i = b; i < e; ++i) {
        const QChar c = text[i];
        if (isGroupSeparator(c)) {
            // A blank stands between digits of the whole part only.
            if (point || exponent || s.empty() || !isDigit(s.back()) || i + 1 >= e || !text[i + 1].isDigit()) return std::nullopt;
            continue;
        }
        const char16_t u = c.unicode();
        if (u >= 0x80) return std::nullopt;
        if (u == ',' || u == '.') {
            point = true;
            s.push_back('.');
            continue;
        }
        if (u == 'e' || u == 'E') exponent = true;
        s.push_back(static_cast<char>(u));
    }
    return ReadDecimal(s);
}

QString NormalizedTypedNumber(const QString& text) {
    QString t = text.trimmed();
    t.remove(QLatin1Char(' ')).remove(QChar(0x00A0));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return t;
}

std::optional<double> ParseTypedNumber(const QString& text) {
    bool ok = false;
    // A number as the user's locale writes it (with its group separators) first; the locale's
    // reader takes no hexadecimal either, but gives 0 for a figure too small for a double, which
    // is then no figure.
    const QString trimmed = text.trimmed();
    const double v = QLocale().toDouble(trimmed, &ok);
    if (ok && std::isfinite(v) && !(v == 0 && nonZeroDigits(trimmed.toStdString()))) return v;
    return ReadFigure(NormalizedTypedNumber(text));
}

}  // namespace velm
