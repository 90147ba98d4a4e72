#include "TypedNumber.h"
#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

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

enum class Reading { Figure, NoFigure, MoreDigits };

// Whether `v`, the double nearest to the decimal `text` (ReadDecimal's form, finite and other than
// 0), holds it as written: printed with as many significant digits as the text writes, it gives
// the text's digits and power of ten back.
bool heldAsWritten(std::string_view text, double v) {
    const std::size_t n = text.size();
    std::size_t begin = text[0] == '+' || text[0] == '-' ? 1 : 0;
    std::size_t end = begin;
    while (end < n && text[end] != 'e' && text[end] != 'E') ++end;
    const std::string_view mantissa = text.substr(begin, end - begin);
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) return true;  // 0 itself
    const std::size_t last = mantissa.find_last_of("123456789");
    const std::size_t point = mantissa.find('.');
    const std::size_t whole = point == std::string_view::npos ? mantissa.size() : point;
    const std::size_t significant = last - first + 1 - (point > first && point < last ? 1 : 0);
    // Any decimal of up to 15 significant digits comes back from the double nearest to it, unless
    // that double is a denormal, with fewer digits of its own.
    if (significant <= 15 && std::fabs(v) >= std::numeric_limits<double>::min()) return true;
    // No double has more significant digits than 767 (its exact decimal value): a text of more
    // is none of them, nor does any double print as it.
    if (significant > 800) return false;
    // The power of ten of the first significant digit. An exponent so large that it would not fit
    // gives a double 0 or infinity, refused before; the cap only keeps the sum within range.
    long long power = first < whole ? static_cast<long long>(whole - first) - 1 : -static_cast<long long>(first - whole);
    if (end < n) {
        std::size_t i = end + 1;
        const bool negative = text[i] == '-';
        if (text[i] == '+' || text[i] == '-') ++i;
        long long exponent = 0;
        for (; i < n; ++i) exponent = std::min(exponent * 10 + (text[i] - '0'), 1'000'000'000'000'000LL);
        power += negative ? -exponent : exponent;
    }
    char printed[832];
    const auto [stop, error] = std::to_chars(printed, printed + sizeof printed, std::fabs(v), std::chars_format::scientific,
                                             static_cast<int>(significant) - 1);
    if (error != std::errc()) return false;
    // "d.ddde+XX": its digits against the text's, the points passed over, then its power.
    const char* p = printed;
    std::size_t k = first;
    for (std::size_t d = 0; d < significant; ++d, ++p, ++k) {
        if (*p == '.') ++p;
        if (mantissa[k] == '.') ++k;
        if (*p != mantissa[k]) return false;
    }
    if (p == stop || *p != 'e') return false;
    ++p;
    if (p != stop && *p == '+') ++p;
    long long printedPower = 0;
    if (std::from_chars(p, stop, printedPower).ec != std::errc()) return false;
    return printedPower == power;
}

Reading readDecimal(std::string_view text, double& out) {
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
    if (!digits) return Reading::NoFigure;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        const std::size_t exponent = i;
        while (i < n && isDigit(text[i])) ++i;
        if (i == exponent) return Reading::NoFigure;
    }
    if (i != n) return Reading::NoFigure;
    // Correctly rounded, "." whatever the locale; "+" is the form's, not the library's.
    const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
    const char* end = text.data() + n;
    double v = 0;
    const auto [stop, error] = std::from_chars(begin, end, v, std::chars_format::general);
    if (stop != end) return Reading::NoFigure;
    // Past the double either way: the library says so, or gives infinity or 0 for digits that are
    // not all 0.
    if (error != std::errc() || !std::isfinite(v)) return Reading::NoFigure;
    if (v == 0 && nonZeroDigits(text.substr(mantissa))) return Reading::NoFigure;
    if (v != 0 && !heldAsWritten(text, v)) return Reading::MoreDigits;
    out = v;
    return Reading::Figure;
}

// A text as a person or a table program writes a figure, in ReadDecimal's form; nothing when it
// is not of ReadFigure's form.
std::optional<std::string> decimalOf(const QString& text) {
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
    return s;
}

Reading readFigure(const QString& text, double& out) {
    const std::optional<std::string> s = decimalOf(text);
    return s ? readDecimal(*s, out) : Reading::NoFigure;
}

// A figure as the user's locale writes it (its group separators, its decimal point, its signs),
// in ReadDecimal's form; nothing when a character is none of the locale's.
std::optional<std::string> localeDecimal(const QLocale& locale, const QString& text) {
    QString t = text;
    if (const QString group = locale.groupSeparator(); !group.isEmpty()) t.remove(group);
    const std::pair<QString, QLatin1String> symbols[] = {{locale.decimalPoint(), QLatin1String(".")},
                                                         {locale.negativeSign(), QLatin1String("-")},
                                                         {locale.positiveSign(), QLatin1String("+")},
                                                         {locale.exponential(), QLatin1String("e")}};
    for (const auto& [symbol, plain] : symbols)
        if (!symbol.isEmpty() && symbol != plain) t.replace(symbol, plain, Qt::CaseInsensitive);
    std::string s;
    s.reserve(static_cast<std::size_t>(t.size()));
    for (const QChar c : t) {
        if (c.unicode() >= 0x80) return std::nullopt;
        s.push_back(static_cast<char>(c.unicode()));
    }
    return s;
}
}  // namespace

std::optional<double> ReadDecimal(std::string_view text) {
    double v = 0;
    return readDecimal(text, v) == Reading::Figure ? std::optional<double>(v) : std::nullopt;
}

bool MoreDigitsThanKept(std::string_view text) {
    double v = 0;
    return readDecimal(text, v) == Reading::MoreDigits;
}

std::optional<double> ReadFigure(const QString& text) {
    double v = 0;
    return readFigure(text, v) == Reading::Figure ? std::optional<double>(v) : std::nullopt;
}

bool MoreDigitsThanKept(const QString& text) {
    double v = 0;
    return readFigure(text, v) == Reading::MoreDigits;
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
    // reader takes no hexadecimal either. Its figure is then read by the one reader, which also
    // asks whether the double holds it as written.
    const QLocale locale;
    const QString trimmed = text.trimmed();
    locale.toDouble(trimmed, &ok);
    double v = 0;
    if (ok) {
        if (const auto decimal = localeDecimal(locale, trimmed)) {
            const Reading r = readDecimal(*decimal, v);
            if (r == Reading::Figure) return v;
            if (r == Reading::MoreDigits) return std::nullopt;
        }
    }
    return readFigure(NormalizedTypedNumber(text), v) == Reading::Figure ? std::optional<double>(v) : std::nullopt;
}

}  // namespace velm
