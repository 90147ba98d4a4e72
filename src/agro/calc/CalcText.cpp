/*
 * Formats lines and numbers for the calculation texts.
 */
#include "CalcText.h"
#include <cmath>

namespace velm::agro {

void WriteCalcLine(const QString& code, const QString& line, QString* text) {
    if (!text) return;
    if (code != QLatin1String("0")) *text += QStringLiteral("Почва с кодом ") + code + QStringLiteral(": ");
    *text += line;
    *text += QStringLiteral("\r\n");
}

QString FormatGeneral(double value, const QLocale& locale) {
    QLocale loc = locale;
    loc.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::OmitLeadingZeroInExponent);
    if (value == 0) return QStringLiteral("0");  // never "-0"
    // Whole values below 1e18 print as plain integers, so 1e6 gives "1000000".
    if (std::trunc(value) == value && std::abs(value) < 1e18) return QString::number(static_cast<qint64>(value));
    return loc.toString(value, 'G', 15);
}

}  // namespace velm::agro
