#include "TypedNumber.h"
#include <QLocale>
#include <cmath>

namespace velm {

QString NormalizedTypedNumber(const QString& text) {
    QString t = text.trimmed();
    t.remove(QLatin1Char(' ')).remove(QChar(0x00A0));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return t;
}

std::optional<double> ParseTypedNumber(const QString& text) {
    bool ok = false;
    // A number as the user's locale writes it (with its group separators) first; then either
    // decimal separator.
    double v = QLocale().toDouble(text.trimmed(), &ok);
    if (ok && std::isfinite(v)) return v;
    v = QLocale::c().toDouble(NormalizedTypedNumber(text), &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace velm
