// The plots of a large bench project: spread over the seven calculation types, each with its row
// in the table of its type, written in the caller's transaction.
#pragma once
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include <QString>
#include <QVariant>

namespace benchdata {

// Plot i (1 .. plots) has type 1 + i % 7, a cadastral number of its own and, every third plot, a
// specific value; types 1 and 3 left without one when `typesOneAndThreeUnvalued`.
inline void AddPlots(velm::db::Connection& c, int plots, bool typesOneAndThreeUnvalued) {
    velm::db::Statement parcel = c.prepare(QStringLiteral(
        "INSERT INTO Parcels (ID, CadastralNo, CadastralNo2, CalcNo, Area, KLADR, SCCost) VALUES (?1, ?2, ?2, ?3, 1000, "
        "'6100000100000', ?4)"));
    velm::db::Statement rows[8];
    for (int k = 1; k <= 7; ++k) rows[k] = c.prepare(QStringLiteral("INSERT INTO Type%1 (ParcelID) VALUES (?1)").arg(k));
    for (int i = 1; i <= plots; ++i) {
        const int type = 1 + i % 7;
        const bool valued = i % 3 == 0 && !(typesOneAndThreeUnvalued && (type == 1 || type == 3));
        parcel.bind(1, i);
        parcel.bind(2, QStringLiteral("61:44:%1:%2").arg(i / 10000, 7, 10, QLatin1Char('0')).arg(i % 10000, 4, 10, QLatin1Char('0')));
        parcel.bind(3, type);
        parcel.bind(4, valued ? QVariant(12.5) : QVariant());
        parcel.exec();
        rows[type].bind(1, i);
        rows[type].exec();
    }
}

}  // namespace benchdata
