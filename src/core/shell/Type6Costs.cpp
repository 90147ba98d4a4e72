#include "Type6Costs.h"
#include "platform/SqlText.h"
#include "platform/db/Connection.h"
#include "platform/CountWords.h"
#include <stdexcept>

namespace velm {

QString AreaBandExpression(const db::Connection& c) {
    db::Statement st = c.prepare(QStringLiteral("SELECT Do, Cost, PerGa FROM MejCosts ORDER BY Do"));
    QStringList terms;
    while (st.step()) {
        const QString cost = SqlFloat(st.real(1));
        const QString value = st.int64(2) != 0 ? QStringLiteral("Area/10000.*") + cost : cost;
        terms << QStringLiteral("IIF(Area < %1, %2").arg(SqlFloat(st.real(0) * 10000.0), value);
    }
    if (terms.isEmpty()) return {};
    return terms.join(QStringLiteral(", ")) + QStringLiteral(", NULL") + QString(terms.size(), QLatin1Char(')'));
}

int RewriteType6Costs(const db::Connection& c, int rule, double value) {
    switch (rule) {
    case Type6OneValue:
        return c.exec(QStringLiteral("UPDATE Parcels SET Cost = ?1, SCCost = ?1 / Area WHERE CalcNo = 6"), {value});
    case Type6OneSpecificValue:
        return c.exec(QStringLiteral("UPDATE Parcels SET SCCost = ?1, Cost = Area * ?1 WHERE CalcNo = 6"), {value});
    case Type6PerPlot:
        return c.exec(QStringLiteral("UPDATE Parcels SET SCCost = NULL, Cost = NULL WHERE CalcNo = 6"), {});
    case Type6ByAreaBands: {
        const QString e = AreaBandExpression(c);
        if (e.isEmpty()) throw std::runtime_error("the survey-cost table is empty");
        return c.exec(QStringLiteral("UPDATE Parcels SET Cost = (%1), SCCost = (%1) / Area WHERE CalcNo = 6").arg(e), {});
    }
    default:
        throw std::invalid_argument("unknown type-6 cost rule");
    }
}

QString Type6RewriteQuestion(int rule, qint64 plots) {
    if (rule == Type6PerPlot)
        return QStringLiteral("Стоимость %1 6 ВР будет очищена: по новому правилу она вводится для каждого "
                              "участка, и до ввода участки останутся без стоимости. Продолжить?")
            .arg(CountWords(plots, "участка", "участков", "участков"));
    return QStringLiteral("Стоимость %1 6 ВР будет пересчитана по новому правилу. Продолжить?")
        .arg(CountWords(plots, "участка", "участков", "участков"));
}

qint64 Type6PlotCount(const db::Connection& c) {
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels WHERE CalcNo = 6")).toLongLong();
}

}  // namespace velm
