#pragma once
#include <QLocale>
#include <QString>

namespace velm::agro {

// Appends one line to a calculation text (the yield-data text or the error protocol):
// unless the code is the text "0", the line begins with "Почва с кодом " + code + ": ";
// every line ends with CR LF. Nothing happens without a text.
void WriteCalcLine(const QString& code, const QString& line, QString* text);

// A real number as the calculation texts show it: the general decimal form with up to 15
// significant digits and the locale's decimal separator; whole numbers as plain integers.
QString FormatGeneral(double value, const QLocale& locale = QLocale());

}  // namespace velm::agro
