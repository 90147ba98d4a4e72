#include "CountWords.h"

namespace velm {

QString RecordCountWords(qint64 n) {
    const qint64 lastTwo = (n < 0 ? -n : n) % 100, last = lastTwo % 10;
    const char* word = lastTwo >= 11 && lastTwo <= 14 ? "записей"
                       : last == 1                    ? "запись"
                       : last >= 2 && last <= 4       ? "записи"
                                                      : "записей";
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(word));
}

}  // namespace velm
