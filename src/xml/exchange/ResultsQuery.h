#pragma once
// The query of the valuation results: every plot with its final value and specific value,
// rounded and capped as the project's settings say, in the order of its normal number.

#include <QString>

namespace velm::db { class Connection; }

namespace velm::xml::exchange {

// The project settings the final values depend on.
struct ResultsSettings {
    int lenSCCost = 2;
    int lenCost = 2;
    int typeCost6 = 0;         // the type-6 rule: 0 one value, 1 one specific value, else area bands
    double enterCost6 = 0;     // its value (rule 0)
    double enterSCCost6 = 0;   // its specific value (rule 1)
};

// The SQL expression that raises the value `base` to at least the minimum value of calculation
// type 6 (the area bands are read from MejCosts). DbError with "Заполните таблицу "Стоимость
// межевания"!!!" when the band rule is chosen and there is no band.
QString MinCost6Expression(const db::Connection& connection, const ResultsSettings& settings, const QString& base);

// Columns: CadastralNo, CadastralNo2, Area, TotalCost, TotalSCCost. A plot of area 0 (or none)
// gets no specific value instead of a division by zero.
QString ResultsQueryText(const db::Connection& connection, const ResultsSettings& settings);

}  // namespace velm::xml::exchange
