/*
 * Builds classifier LIKE patterns and links cadastral district numbers to classifier codes in
 * CadastrToKLADR. FillCadastrDistricts adds the district numbers found in Parcels;
 * ProcessCadastrMapping then copies each row that has a code into Parcels.KLADR.
 */
#include "KladrAddress.h"
#include "platform/db/Connection.h"

namespace velm {

QString KladrLikePattern(const QString& code) {
    if (code.isEmpty()) return {};
    const QString zeros = QStringLiteral("000");
    // Zero district and city digits mean a region, so "7700000000000" gives "77%".
    if (code.mid(2, 3) == zeros && code.mid(5, 3) == zeros) return code.left(2) + QLatin1Char('%');
    // A code shorter than eleven characters cannot match "000" at positions 8-10, so it comes back
    // unchanged here.
    if (code.mid(8, 3) != zeros) return code;
    return code.left(8) + QLatin1Char('%');
}

int FillCadastrDistricts(const db::Connection& c) {
    // Characters 4-5 of a cadastral number "RR:DD:..." are its district number.
    return c.exec(QStringLiteral(
                      "INSERT INTO CadastrToKLADR (CADASTR) "
                      "SELECT DISTINCT substr(CadastralNo, 4, 2) FROM Parcels "
                      "WHERE length(CadastralNo) >= 5 AND substr(CadastralNo, 4, 2) NOT IN "
                      "(SELECT CADASTR FROM CadastrToKLADR WHERE CADASTR IS NOT NULL) "
                      "ORDER BY 1"),
                  {});
}

int ProcessCadastrMapping(db::Connection& c, const QString& regionCode) {
    db::Transaction t(c);
    db::Statement rows = c.prepare(QStringLiteral(
        "SELECT CADASTR, KLADR FROM CadastrToKLADR WHERE KLADR IS NOT NULL AND KLADR <> '' AND CADASTR IS NOT NULL"));
    std::vector<std::pair<QString, QString>> mapping;
    while (rows.step()) mapping.emplace_back(rows.text(0), rows.text(1));
    int changed = 0;
    for (const auto& [district, code] : mapping) {
        // For region code "77..." and district "05" the prefix is "77:05", which is compared with
        // the first five characters of each cadastral number.
        const QString prefix = regionCode.left(2) + QLatin1Char(':') + district;
        changed += c.exec(QStringLiteral("UPDATE Parcels SET KLADR = ?1 WHERE substr(CadastralNo, 1, 5) = ?2"),
                          {code, prefix});
    }
    t.commit();
    return changed;
}

}  // namespace velm
