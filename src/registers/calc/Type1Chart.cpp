/*
 * Builds the type-1 value chart. One SQL query groups the type-1 plots of a land user, or else of
 * an address, by specific value, and each group becomes a bar with its total area, its count and a
 * rounded label.
 */
#include "Type1Chart.h"
#include "platform/FigureText.h"
#include "RegisterList.h"
#include "platform/db/Connection.h"
#include "platform/db/DisplayFormat.h"
#include <QLocale>
#include <cmath>

namespace velm::registers {

std::vector<ChartBar> Type1ChartBars(const db::Connection& c, qint64 landUserId, const QString& kladrCode) {
    QVariantMap params;
    QString where;
    if (landUserId >= 0) {
        where = QStringLiteral("Type1.ZorID = :zorId");
        params.insert(QStringLiteral("zorId"), landUserId);
    } else {
        where = AddressCondition(kladrCode, QStringLiteral("Parcels.KLADR"), params);
    }
    std::vector<ChartBar> bars;
    // No condition means nothing was chosen, so there are no bars rather than a query over every
    // plot.
    if (where.isEmpty()) return bars;
    db::Statement st = c.prepare(QStringLiteral(
        "SELECT SUM(Parcels.Area), COUNT(Parcels.SCCost), Parcels.SCCost FROM Type1 LEFT JOIN Parcels "
        "ON Type1.ParcelID = Parcels.ID WHERE ") + where + QStringLiteral(" GROUP BY Parcels.SCCost ORDER BY Parcels.SCCost"));
    BindParams(st, params);
    while (st.step()) {
        ChartBar b;
        // A figure past every number draws no bar height and no label (db::IsShownFigure).
        b.area = st.isNull(0) || !db::IsShownFigure(st.real(0)) ? 0.0 : st.real(0);
        // COUNT skips NULLs, so the group of plots without a specific value has a count of 0 even
        // though its area is summed.
        b.count = int(st.int64(1));
        b.specificValue = st.isNull(2) ? std::nan("") : st.real(2);
        b.label = st.isNull(2) || !db::IsShownFigure(b.specificValue)
                      ? QString()
                      : QLocale().toString(RoundFigure(b.specificValue, 1), 'g', 15);
        bars.push_back(b);
    }
    return bars;
}

}  // namespace velm::registers
