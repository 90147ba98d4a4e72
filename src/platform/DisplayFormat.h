#pragma once
#include "platform/db/DisplayFormat.h"
#include <QLocale>
#include <QString>

namespace velm {

// Formats a number with a display format "positive;negative;zero" ("0.00;-0.00;#"), with the
// locale's decimal and group separators unless others are given.
inline QString FormatFloat(const QString& format, double value, QChar decimalPoint = QChar(),
                           QChar groupSeparator = QChar()) {
    const QLocale locale;
    return db::formatNumber(value, format, decimalPoint.isNull() ? locale.decimalPoint().at(0) : decimalPoint,
                            groupSeparator.isNull() ? locale.groupSeparator().at(0) : groupSeparator);
}

}  // namespace velm
