#pragma once
#include <QString>

namespace velm {

namespace db { class Connection; }

// The LIKE pattern that selects the places under a classifier code: a region gives its two
// digits and "%", a district or a city its first eight digits and "%", a locality the code
// itself; an empty code an empty pattern.
QString KladrLikePattern(const QString& code);

// The mapping of cadastral district numbers to classifier districts (table CadastrToKLADR).
// Adds a row for every cadastral district of the plots that has none yet; returns how many.
int FillCadastrDistricts(const db::Connection& c);
// Writes each mapped district's code into the plots whose cadastral number begins with the
// region's two digits, ":" and the district number. Rows without a code are skipped. Returns
// the number of plots changed. The whole run is one transaction.
int ProcessCadastrMapping(db::Connection& c, const QString& regionCode);

}  // namespace velm
