#include "xml/exchange/ResultsQuery.h"

#include "platform/SqlText.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"

namespace velm::xml::exchange {

QString MinCost6Expression(const db::Connection& connection, const ResultsSettings& s, const QString& base)
{
    // Only numbers read from the project go into the text, printed with "." whatever the locale.
    if (s.typeCost6 == 0)
        return QStringLiteral("IIF(%1 < %2, %2, %1)").arg(base, SqlFloat(s.enterCost6));
    if (s.typeCost6 == 1)
        return QStringLiteral("IIF(%1 < Area*%2, Area*%2, %1)").arg(base, SqlFloat(s.enterSCCost6));
    db::Statement bands = connection.prepare(QStringLiteral("SELECT Do, Cost, PerGa FROM MejCosts ORDER BY Do"));
    QStringList terms;
    while (bands.step()) {
        const QString cost = bands.int64(2) ? QStringLiteral("Area/10000.*%1").arg(SqlFloat(bands.real(1)))
                                            : SqlFloat(bands.real(1));
        terms << QStringLiteral("IIF(Area < %1, IIF(%2 < %3, %3, %2)").arg(SqlFloat(bands.real(0) * 10000), base, cost);
    }
    if (terms.isEmpty())
        throw db::DbError(QStringLiteral("Заполните таблицу \"Стоимость межевания\"!!!").toStdString());
    return terms.join(QStringLiteral(", ")) + QStringLiteral(", ") + base + QString(terms.size(), QLatin1Char(')'));
}

QString ResultsQueryText(const db::Connection& connection, const ResultsSettings& s)
{
    const QString sc = QString::number(s.lenSCCost);
    const QString c = QString::number(s.lenCost);
    // Types 2, 4, 7 (and 6 unless its rule is one specific value) carry a value, the others a
    // specific value.
    const QString byValue = s.typeCost6 == 1 ? QStringLiteral("CalcNo IN (2, 4, 7)") : QStringLiteral("CalcNo IN (2, 4, 6, 7)");
    const QString plots =
        QStringLiteral("SELECT ID, CadastralNo, CadastralNo2, Area, CalcNo, Cost, Servitut, ServitutPercent, "
                       "ROUND(AvSCCost, %1) AS AvSCCost, ROUND(IIF(%2, Cost / NULLIF(Area, 0), SCCost), %1) AS SCCost2 "
                       "FROM Parcels")
            .arg(sc, byValue);
    const QString cost2 = QStringLiteral("SELECT *, ROUND(IIF(%1, Cost, SCCost2 * Area), %2) AS Cost2 FROM (%3)").arg(byValue, c, plots);
    const QString easement =
        QStringLiteral("SELECT *, ROUND(IIF(Servitut <> 0, Cost2 + Servitut, IIF(ServitutPercent <> 0, "
                       "Cost2 + Cost2 * ServitutPercent / 100., Cost2)), %1) AS ServitutCost FROM (%2)")
            .arg(c, cost2);
    const QString easementSpecific =
        QStringLiteral("SELECT *, ROUND(ServitutCost / NULLIF(Area, 0), %1) AS ServitutSCCost FROM (%2)").arg(sc, easement);
    const QString capped =
        QStringLiteral("SELECT *, ROUND(IIF(AvSCCost IS NULL, ServitutCost, IIF(AvSCCost < ServitutSCCost, "
                       "AvSCCost * Area, ServitutCost)), %1) AS ServitutCost2 FROM (%2)")
            .arg(c, easementSpecific);
    const QString total = QStringLiteral("SELECT *, ROUND(%1, %2) AS TotalCost FROM (%3)")
                              .arg(MinCost6Expression(connection, s, QStringLiteral("ServitutCost2")), c, capped);
    return QStringLiteral("SELECT CadastralNo, CadastralNo2, Area, TotalCost, ROUND(TotalCost / NULLIF(Area, 0), %1) "
                          "AS TotalSCCost FROM (%2) ORDER BY CadastralNo")
        .arg(sc, total);
}

}  // namespace velm::xml::exchange
