/*
 * Builds pieces of SQL text from values: numbers always with '.' as the decimal point, text with
 * its apostrophes doubled, and LIKE patterns with their metacharacters escaped.
 */
#include "SqlText.h"
#include <charconv>
#include <cstdio>

namespace velm {

QString SqlFloat(double value) {
    // QString::number is locale-independent.
    return QString::number(value, 'f', 6);
}

QString SqlGeneral(double value) {
    return QString::number(value, 'g', 15);
}

QString QuoteSqlText(const QString& text) {
    QString s = text;
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return s;
}

QString EscapeLike(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\')) out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

}  // namespace velm
