/*
 * Applies the four cost rules of calculation type 6 to the plots in Parcels. AreaBandExpression
 * turns the MejCosts bands into one nested IIF expression whose bounds and costs are bound
 * parameters. RewriteType6Costs runs one UPDATE per rule and uses that expression for rule 3.
 * Type6PlotCount and Type6RewriteQuestion supply the count and the confirmation text shown before
 * a rewrite.
 */
#include "Type6Costs.h"
#include "platform/FigureText.h"
#include "platform/db/Connection.h"
#include "platform/CountWords.h"
#include <cmath>
#include <stdexcept>

namespace velm {

AreaBands AreaBandExpression(const db::Connection& c) {
    db::Statement st = c.prepare(QStringLiteral("SELECT Do, Cost, PerGa FROM MejCosts ORDER BY Do"));
    QStringList terms;
    AreaBands bands;
    while (st.step()) {
        // The figures as the rule always used them: six decimals, rounded as every figure is.
        const auto sixDecimals = [](double v) { return RoundFigure(v, 6); };
        // Each band appends two parameters, bound then cost, so the first band uses ?1 and ?2 and
        // the second uses ?3 and ?4.
        bands.params << sixDecimals(st.real(0) * 10000.0) << sixDecimals(st.real(1));
        const QString cost = QStringLiteral("?%1").arg(bands.params.size());
        // A nonzero PerGa makes the cost a rate scaled by Area/10000; otherwise the cost is taken
        // as it is.
        const QString value = st.int64(2) != 0 ? QStringLiteral("Area/10000.*") + cost : cost;
        terms << QStringLiteral("IIF(Area < ?%1, %2").arg(bands.params.size() - 1).arg(value);
    }
    if (terms.isEmpty()) return {};
    // Each term leaves its IIF open, so the tail adds NULL for areas at or above the last bound
    // and one ')' per term: two bands end in ", NULL))".
    bands.sql = terms.join(QStringLiteral(", ")) + QStringLiteral(", NULL") + QString(terms.size(), QLatin1Char(')'));
    return bands;
}

int RewriteType6Costs(const db::Connection& c, int rule, double value) {
    switch (rule) {
    case Type6OneValue:
        return c.exec(QStringLiteral("UPDATE Parcels SET Cost = in_value_range(?1), SCCost = in_value_range(?1 / Area) "
                                     "WHERE CalcNo = 6"),
                      {value});
    case Type6OneSpecificValue:
        return c.exec(QStringLiteral("UPDATE Parcels SET SCCost = in_value_range(?1), Cost = in_value_range(Area * ?1) "
                                     "WHERE CalcNo = 6"),
                      {value});
    case Type6PerPlot:
        // Under this rule each plot's cost is entered later, so both columns are cleared here.
        return c.exec(QStringLiteral("UPDATE Parcels SET SCCost = NULL, Cost = NULL WHERE CalcNo = 6"), {});
    case Type6ByAreaBands: {
        const AreaBands e = AreaBandExpression(c);
        // Without bands the expression would be empty, so no UPDATE is run.
        if (e.isEmpty()) throw std::runtime_error("the survey-cost table is empty");
        // The specific cost is the clamped total divided by Area, so both columns come from the
        // same clamped figure.
        return c.execList(QStringLiteral("UPDATE Parcels SET Cost = in_value_range(%1), SCCost = in_value_range(in_value_range(%1) / Area) "
                                         "WHERE CalcNo = 6")
                              .arg(e.sql),
                          e.params);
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
