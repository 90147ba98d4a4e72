/*
 * Turns grid texts into what a sheet cell takes: a display format into a sheet number format, a
 * footer text into a number, a caption into one line, each working on a copy.
 */
#include "SheetModel.h"
#include <QLocale>
#include <cmath>

namespace velm::excel {

QString SheetNumberFormat(const QString& displayFormat) {
    QString f = displayFormat;
    f.replace(QLatin1String(".#"), QLatin1String(".0"));
    return f;
}

std::optional<double> FooterNumber(const QString& text) {
    QString t = text.trimmed();
    // Group separators as the grid shows them: a blank, a no-break or a narrow no-break space.
    for (const char16_t blank : {u' ', u'\u00A0', u'\u202F'}) t.remove(QChar(blank));
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    double v = QLocale().toDouble(t, &ok);
    // A text the locale refuses, such as "1234.5" under a comma locale, is tried again with the C
    // locale's separators.
    if (!ok) v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

QString OneLineCaption(const QString& caption) {
    QString t = caption;
    // CR LF pairs go first, so that a pair becomes one blank rather than two.
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return t;
}

}  // namespace velm::excel
