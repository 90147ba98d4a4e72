/*
 * Builds one SELECT that lists each factor's column expression over Type3 joined to Parcels,
 * either for a single plot by ID or averaged under the subgroup's condition. The one result row
 * becomes a "name=value" line per factor.
 */
#include "ReferenceFactors.h"
#include "platform/FigureText.h"
#include "FactorLookups.h"
#include "platform/db/Connection.h"
#include <cmath>

namespace velm::model3 {

QStringList ReferenceFactorLines(const db::Connection& c, const std::vector<FACTOR>& factors, std::optional<qint64> parcelId,
                                 const QString& condition) {
    QStringList lines;
    if (factors.empty()) return lines;
    QStringList items;
    for (const FACTOR& f : factors) {
        // Only the program's own column expressions reach the statement.
        const QString expression = FactorColumnExpression(c, f.IDText.toLongLong());
        // With a plot, the plain expression is read. Without one, AVG is used, which gives NULL
        // over no rows and so an empty value.
        items << (parcelId ? expression : QStringLiteral("AVG(") + expression + QLatin1Char(')'));
    }
    const QString from = QStringLiteral(" FROM Type3 LEFT JOIN Parcels ON Type3.ParcelID = Parcels.ID ");
    db::Statement st = c.prepare(QStringLiteral("SELECT ") + items.join(QStringLiteral(", ")) + from +
                                 (parcelId ? QStringLiteral("WHERE Type3.ParcelID = ?1") : condition));
    if (parcelId) st.bind(1, *parcelId);
    // An aggregate query always returns a row, so only a plot ID with no Type3 row gives no lines.
    if (!st.step()) return lines;
    for (size_t i = 0; i < factors.size(); ++i) {
        const int column = static_cast<int>(i);
        // Column i matches factors[i] because the items were appended in the same order. The value
        // is rounded to two decimals, then printed with up to 15 significant digits, so 12.5 shows
        // as "12.5".
        const QString value = st.isNull(column) ? QString() : QString::number(RoundFigure(st.real(column), 2), 'g', 15);
        lines << factors[i].Name + QLatin1Char('=') + value;
    }
    return lines;
}

}  // namespace velm::model3
