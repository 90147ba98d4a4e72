/*
 * Formats a number by a format of up to three sections. FormatFloat picks the section by sign and
 * zero, and formatSection fills that section's placeholders with the digits.
 */
#include "DisplayFormat.h"
#include <QLocale>
#include <QStringList>
#include <cmath>

namespace velm {

namespace {

QString formatSection(const QString& section, double absValue, QChar point, QChar group) {
    // The placeholder span runs from the first to the last of 0 # . , and any text outside it is
    // copied as a prefix and a suffix.
    int firstPh = -1, lastPh = -1;
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('.') || c == QLatin1Char(',')) {
            if (firstPh < 0) firstPh = i;
            lastPh = i;
        }
    }
    if (firstPh < 0) return section;  // literal only, e.g. "-"
    const QString prefix = section.left(firstPh);
    const QString suffix = section.mid(lastPh + 1);
    const QString body = section.mid(firstPh, lastPh - firstPh + 1);
    const int dot = body.indexOf(QLatin1Char('.'));
    const QString intPart = dot >= 0 ? body.left(dot) : body;
    const QString fracPart = dot >= 0 ? body.mid(dot + 1) : QString();
    const bool grouping = intPart.contains(QLatin1Char(','));
    // Zeros are forced digits and # optional ones: "0.0#" gives minInt 1, minFrac 1 and maxFrac 2,
    // so 3.5 shows "3.5" and 3.456 shows "3.46".
    const int minInt = int(intPart.count(QLatin1Char('0')));
    const int minFrac = int(fracPart.count(QLatin1Char('0')));
    const int maxFrac = minFrac + int(fracPart.count(QLatin1Char('#')));

    QString digits = QString::number(absValue, 'f', maxFrac);
    QString ip = digits, fp;
    const int d = digits.indexOf(QLatin1Char('.'));
    if (d >= 0) {
        ip = digits.left(d);
        fp = digits.mid(d + 1);
    }
    while (fp.size() > minFrac && fp.endsWith(QLatin1Char('0'))) fp.chop(1);
    // With no forced integer zero, as in "#.00", 0.5 shows ".50".
    if (ip == QLatin1String("0") && minInt == 0) ip.clear();
    while (ip.size() < minInt) ip.prepend(QLatin1Char('0'));
    if (grouping && ip.size() > 3) {
        // Separators go in from the right every three digits, so 1234567 becomes 1,234,567.
        for (int i = int(ip.size()) - 3; i > 0; i -= 3) ip.insert(i, group);
    }
    QString out = prefix + ip;
    if (!fp.isEmpty()) out += point + fp;
    return out + suffix;
}

}  // namespace

QString FormatFloat(const QString& format, double value, QChar decimalPoint, QChar groupSeparator) {
    const QLocale locale;
    const QChar point = decimalPoint.isNull() ? locale.decimalPoint().at(0) : decimalPoint;
    const QChar group = groupSeparator.isNull() ? locale.groupSeparator().at(0) : groupSeparator;
    // An empty format gives up to 15 significant digits with the chosen decimal point.
    if (format.isEmpty()) return QString::number(value, 'g', 15).replace(QLatin1Char('.'), point);
    const QStringList sections = format.split(QLatin1Char(';'));
    auto sectionAt = [&](int i) { return i < sections.size() ? sections[i] : QString(); };
    // The zero section is used only for exactly 0. A negative value uses the second section on its
    // absolute value, or the first section with a leading minus.
    if (value == 0.0 && !sectionAt(2).isEmpty()) return formatSection(sectionAt(2), 0.0, point, group);
    if (value < 0.0) {
        if (!sectionAt(1).isEmpty()) return formatSection(sectionAt(1), -value, point, group);
        return QLatin1Char('-') + formatSection(sections[0], -value, point, group);
    }
    return formatSection(sections[0], value, point, group);
}

}  // namespace velm
