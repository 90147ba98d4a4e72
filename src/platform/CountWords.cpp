/*
 * Picks the Russian plural form of a noun from the last two digits of a count, and puts the count
 * in front of it for phrases.
 */
#include "CountWords.h"

namespace velm {

QString NumberForm(qint64 n, const char* one, const char* few, const char* many) {
    const qint64 lastTwo = (n < 0 ? -n : n) % 100, last = lastTwo % 10;
    // 11 to 14 take the many form before the last digit is looked at: 21 gives one, 12 gives many,
    // 104 gives few.
    const char* word = lastTwo >= 11 && lastTwo <= 14 ? many
                       : last == 1                    ? one
                       : last >= 2 && last <= 4       ? few
                                                      : many;
    return QString::fromUtf8(word);
}

QString CountWords(qint64 n, const char* one, const char* few, const char* many) {
    return QString::number(n) + QLatin1Char(' ') + NumberForm(n, one, few, many);
}

QString RecordCountWords(qint64 n) { return CountWords(n, "запись", "записи", "записей"); }

QString PlotCountWords(qint64 n) { return CountWords(n, "участок", "участка", "участков"); }

}  // namespace velm
