#include "DisplayFormat.h"
#include "platform/FigureLimits.h"
#include "platform/FigureText.h"
#include <QLocale>
#include <QStringList>
#include <cmath>
#include <string>

namespace velm::db {

namespace {

// Splits at ';' outside quotes.
QStringList splitSections(const QString& format) {
    QStringList sections;
    QString current;
    QChar quote;
    for (const QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            current += c;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            current += c;
        } else if (c == QLatin1Char(';')) {
            sections << current;
            current.clear();
        } else {
            current += c;
        }
    }
    sections << current;
    return sections;
}

bool isPatternChar(QChar c) {
    return c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('.') || c == QLatin1Char(',');
}

struct Section {
    QString prefix, suffix;
    int intZeros = 0;   // '0' before the point: minimum integer digits
    int fracZeros = 0;  // '0' after the point: minimum fraction digits
    int fracMax = 0;    // all placeholders after the point
    bool grouping = false;
    bool hasPattern = false;
};

Section parseSection(const QString& s) {
    Section out;
    QString* literal = &out.prefix;
    bool afterPoint = false;
    QChar quote;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            else *literal += c;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            continue;
        }
        if (isPatternChar(c) && literal == &out.prefix) {
            out.hasPattern = true;
            if (c == QLatin1Char('.')) afterPoint = true;
            else if (c == QLatin1Char(',')) out.grouping = !afterPoint || out.grouping;
            else if (!afterPoint) out.intZeros += c == QLatin1Char('0');
            else {
                out.fracMax += 1;
                if (c == QLatin1Char('0')) out.fracZeros = out.fracMax;
            }
            // The pattern ends at the first literal after it.
            if (i + 1 < s.size() && !isPatternChar(s[i + 1])) literal = &out.suffix;
            continue;
        }
        *literal += c;
    }
    return out;
}

QString group(const QString& digits, QChar sep) {
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += sep;
        out += digits[i];
    }
    return out;
}

}  // namespace

QString formatNumber(double value, const QString& format, QChar decimalPoint, QChar groupSeparator) {
    if (!IsShownFigure(value)) return QString();
    // A figure past what the program stores (10^16 and more) shows in its general form ("1e+300"):
    // its digits in full fill no cell, and the end of them a right-aligned cell shows would read as
    // another figure.
    if (std::fabs(value) >= kValueCeiling) return GeneralFigureText(value, decimalPoint);
    const QStringList sections = splitSections(format);
    QString chosen = sections[0];
    bool addMinus = false;
    if (value < 0) {
        if (sections.size() > 1 && !sections[1].isEmpty()) chosen = sections[1];
        else addMinus = true;
    } else if (value == 0 && sections.size() > 2 && !sections[2].isEmpty()) {
        chosen = sections[2];
    }
    const Section sec = parseSection(chosen);
    if (!sec.hasPattern) return sec.prefix + sec.suffix;

    // The shortest text of the figure, rounded at the number of fraction placeholders as every
    // figure is (RoundFigure, halves to the even neighbour) or padded: no digit of the double's
    // binary value past what it holds (123456789012345.6 in four decimals is 123456789012345.6000,
    // not ...5938).
    std::string fixed;
    const bool nonZero = AppendFixedFigure(fixed, std::fabs(value), sec.fracMax);
    QString digits = QString::fromLatin1(fixed.data(), qsizetype(fixed.size()));
    QString intPart = digits, fracPart;
    const int dot = digits.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        intPart = digits.left(dot);
        fracPart = digits.mid(dot + 1);
    }
    while (fracPart.size() > sec.fracZeros && fracPart.endsWith(QLatin1Char('0'))) fracPart.chop(1);
    if (intPart == QLatin1String("0")) intPart.clear();
    while (intPart.size() < sec.intZeros) intPart.prepend(QLatin1Char('0'));
    if (sec.grouping) intPart = group(intPart, groupSeparator);

    QString text = intPart;
    if (!fracPart.isEmpty()) text += decimalPoint + fracPart;
    // A value that rounds to nothing shows no sign.
    if (addMinus && nonZero) text.prepend(QLatin1Char('-'));
    return sec.prefix + text + sec.suffix;
}

QString GeneralFigureText(double v, QChar decimalPoint) {
    if (!IsShownFigure(v)) return QString();
    QString s = ShortestFigure(v);
    if (decimalPoint != QLatin1Char('.')) s.replace(QLatin1Char('.'), decimalPoint);
    return s;
}

QString dateFormatToQt(const QString& format) {
    QString out;
    bool afterHour = false;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format[i].toLower();
        if (c == QLatin1Char('m')) {
            out += afterHour ? QLatin1Char('m') : QLatin1Char('M');
        } else if (c == QLatin1Char('n')) {
            out += QLatin1Char('m');
        } else if (c == QLatin1Char('h')) {
            out += QLatin1Char('h');
            afterHour = true;
            continue;
        } else if (c == QLatin1Char('d') || c == QLatin1Char('y') || c == QLatin1Char('s')) {
            out += c;
        } else {
            out += format[i];
            if (c.isLetter()) afterHour = false;
            continue;
        }
        if (c != QLatin1Char('m')) afterHour = false;
    }
    return out;
}

}  // namespace velm::db
