#pragma once
// Counts said as a user reads them: the noun agrees with the number.
#include <QString>

namespace velm {

// Of the three forms of a word, the one that goes with the number `n`: the forms for 1, for 2
// and for 5 ("участок", "участка", "участков"; a verb: "будет", "будут", "будут"). After a
// preposition or a comparison the noun stands in the genitive: "значения", "значений",
// "значений" ("для 1 значения", "для 3 значений").
QString NumberForm(qint64 n, const char* one, const char* few, const char* many);

// `n` followed by the word in the form that goes with it: "1 участок", "3 участка", "11 участков".
QString CountWords(qint64 n, const char* one, const char* few, const char* many);

// "1 запись", "3 записи", "11 записей": a count of records as a phrase.
QString RecordCountWords(qint64 n);

// "1 участок", "3 участка", "11 участков".
QString PlotCountWords(qint64 n);

}  // namespace velm
