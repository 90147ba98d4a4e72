#pragma once
#include "AgroData.h"
#include "HumusBalance.h"
#include <QLocale>
#include <QString>
#include <array>

namespace velm::agro {

// Columns of one crop's economic indicators (roubles per hectare unless said otherwise).
enum EcoColumn {
    EcoYield = 0,      // normative yield, centners per hectare
    EcoPrice = 1,      // price, roubles per centner
    EcoIncome = 2,     // gross income
    EcoCosts = 3,      // cultivation costs
    EcoFertility = 4,  // cost of keeping fertility
    EcoProfit = 5,     // entrepreneur's profit
    EcoRent = 6,       // land rent
    EcoColumnCount = 7
};
using EcoRow = std::array<double, EcoColumnCount>;

// Economic indicators of one soil row: row k belongs to crop k (row 0 carries no crop).
struct EcoIndicators {
    std::array<EcoRow, crop::kEntries> rows{};
    // Land rent of the soil row as a whole (only over the rotation) and its footer text,
    // rounded to the project's decimals of specific values; empty text without the rotation.
    double footerRent = 0;
    QString footerText;
    // The humus balance of the row's own rotation the indicators were computed with.
    HumusBalance humus;
    bool ok = false;
    QString error;
};

// Computes the indicators of a soil row from its normative yields and gross incomes, the
// sub-zone's prices and manure figures, the row's cost set and the humus balance of its own
// rotation. With byRotation every crop of the rotation is weighted by its share and the
// footer holds the rent of the rotation; without it every crop counts with weight 1.
// pp: entrepreneur's profit in percent of costs; lenSCCost: decimals of specific values.
EcoIndicators CalcEcoIndicators(const SoilRow& row, const CropValues& yields, const CropValues& income,
                                const AgroReference& ref, double pp, int lenSCCost, bool byRotation,
                                const QLocale& locale = QLocale());

// The land-rent summary of the indicators over crops 1..14: gross income I, cultivation costs
// C, the rotation's fertility cost F, profit P = (C + F) x PP / 100 and rent R = I - C - F - P.
struct RentSummary {
    double income = 0, costs = 0, fertility = 0, profit = 0, rent = 0;
    QString text;  // the lines the summary shows, separated by CR LF
};
RentSummary CalcRentSummary(const EcoIndicators& eco, double pp, const QLocale& locale = QLocale());

}  // namespace velm::agro
