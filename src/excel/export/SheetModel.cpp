#include "SheetModel.h"

namespace velm::excel {

QString SheetNumberFormat(const QString& displayFormat) {
    QString f = displayFormat;
    f.replace(QLatin1String(".#"), QLatin1String(".0"));
    return f;
}

QString OneLineCaption(const QString& caption) {
    QString t = caption;
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return t;
}

}  // namespace velm::excel
