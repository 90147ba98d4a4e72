#pragma once
// Where a plot's address code stands in the address tree of its region. The tree holds the
// region, its districts and its cities, and nothing below them.
#include <QString>
#include <cstring>

namespace velm {

// The code of the district or city a plot belongs to, from the first eight characters of its
// code (region 2, district 3, city 3), followed by "00000": a town or settlement that lies in a
// district (district and city parts both other than "000") is placed in its district, so that
// the address column, the district lists and the district statistics find it.
inline QString KladrPlaceCode(const QString& code) {
    QString place = code.left(8);
    if (QStringView(place).mid(2, 3) != QLatin1String("000") && QStringView(place).mid(5, 3) != QLatin1String("000"))
        place = place.left(5) + QStringLiteral("000");
    return place + QStringLiteral("00000");
}

// The same for a code of 13 ASCII characters, written into `place` (13 characters).
inline void KladrPlaceCode(const char* code, char* place) {
    std::memcpy(place, code, 8);
    if (std::memcmp(code + 2, "000", 3) != 0 && std::memcmp(code + 5, "000", 3) != 0) std::memcpy(place + 5, "000", 3);
    std::memcpy(place + 8, "00000", 5);
}

}  // namespace velm
