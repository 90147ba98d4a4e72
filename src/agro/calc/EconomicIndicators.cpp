/*
 * Turns a soil row's normative yields, gross incomes and humus balance into per-crop economic
 * indicators and a land-rent figure. CalcEcoIndicators first balances humus over the row's own
 * rotation and stops with that error when the balance or the sub-zone is missing. It then fills
 * cost, fertility, profit and rent per crop. CalcRentSummary later sums crops 1..14 of that result
 * into figures and text. Products are formed in long double, and manure amounts and costs are
 * rounded half-even to four decimals.
 */
#include "EconomicIndicators.h"
#include "CalcText.h"
#include "platform/db/SqlFunctions.h"
#include <algorithm>

namespace velm::agro {

namespace {

using velm::db::roundHalfEven;

// Cost of the manure that makes good the humus a crop uses up: the tonnes pass through the
// four-decimal money type, and so does their price.
double manureCost(double balance, double w, double g1t, double cena1t) {
    // A negative balance (humus lost) gives positive tonnes: balance -2, weight 0.25 and 0.5 humus
    // per tonne give 2 x 0.25 / 0.5 = 1 t, then times the price. A positive balance gives a
    // negative cost; callers decide whether to clamp it.
    const double tonnes = roundHalfEven(static_cast<double>(-static_cast<long double>(balance) * w / g1t), 4);
    return roundHalfEven(static_cast<double>(static_cast<long double>(tonnes) * cena1t), 4);
}

}  // namespace

EcoIndicators CalcEcoIndicators(const SoilRow& row, const CropValues& yields, const CropValues& income,
                                const AgroReference& ref, double pp, int lenSCCost, bool byRotation,
                                const QLocale& locale) {
    EcoIndicators eco;
    const int z = row.agroZoneNo;
    const SubZone* zone = ref.subZone(z);
    // Always the row's own rotation, so share(k) below is the row's percent share divided by 100;
    // a successful balance also guarantees g1t is non-zero for manureCost.
    eco.humus = CalcHumusBalance(row, yields, ref, false);
    if (!zone || !eco.humus.ok) {
        eco.error = eco.humus.error;
        return eco;
    }
    const HumusBalance& hb = eco.humus;
    const double fertilityOfRotation = hb.fertilityCost;
    // The sum of zo and zi is added, times the crop's weight, to the fertility cost of crops 1..14
    // in full and of hayfield at half; pasture gets none of it.
    const long double drainageAndLiming = static_cast<long double>(row.zo) + row.zi;

    long double total = 0;
    for (int k = 1; k <= crop::kCount; ++k) {
        EcoRow& e = eco.rows[k];
        const double s = k <= crop::BareFallow ? hb.share(k) : 0.0;
        // Over the rotation, crops 1..14 are weighted by their share; hayfield and pasture have no
        // share and always keep weight 1.
        const double w = (byRotation && k <= crop::BareFallow) ? s : 1.0;
        const double y = yields[k];
        bool passed = false;
        // Bare fallow has no yield, price or income: only costs and its humus loss as manure, and
        // only when it is part of the rotation.
        if (k == crop::BareFallow) {
            if (s != 0) {
                e[EcoCosts] = static_cast<double>((row.zv[k] + static_cast<long double>(row.zu[k]) * y) * w);
                e[EcoFertility] = static_cast<double>(manureCost(hb.cropBalance(k), w, zone->g1t, zone->cena1t) +
                                                      drainageAndLiming * w);
                passed = true;
            }
        } else if ((s != 0 || k == crop::Hayfield || k == crop::Pasture) && y > 0) {
            e[EcoYield] = y;
            // Crops above 13 have no price row and take the perennial grasses' price.
            e[EcoPrice] = ref.prices.price(z, k <= crop::PricedCrops ? k : crop::PerennialGrasses);
            e[EcoIncome] = static_cast<double>(static_cast<long double>(w) * income[k]);
            e[EcoCosts] = static_cast<double>((row.zv[k] + static_cast<long double>(row.zu[k]) * y) * w);
            // Over the rotation, when the rotation needs no manure (fertility cost 0) every crop's
            // fertility stays 0, even where its own balance is negative.
            if (!byRotation || fertilityOfRotation > 0)
                e[EcoFertility] = manureCost(k <= crop::BareFallow ? hb.cropBalance(k) : 0.0, w, zone->g1t, zone->cena1t);
            // Only outside the rotation is a crop's surplus clamped to 0; within a rotation that
            // needs manure a surplus crop keeps a negative cost that offsets the others.
            if (!byRotation && e[EcoFertility] < 0) e[EcoFertility] = 0;
            if (k <= crop::PricedCrops)
                e[EcoFertility] = static_cast<double>(e[EcoFertility] + drainageAndLiming * w);
            else if (k == crop::Hayfield)
                e[EcoFertility] = static_cast<double>(e[EcoFertility] + drainageAndLiming * w * 0.5L);
            passed = true;
        }
        if (passed) {
            // Profit is pp percent of costs plus fertility: costs 800, fertility 200 and pp 25
            // give 250; rent is income minus all three.
            e[EcoProfit] = static_cast<double>((static_cast<long double>(e[EcoCosts]) + e[EcoFertility]) * 0.01L * pp);
            e[EcoRent] = static_cast<double>(static_cast<long double>(e[EcoIncome]) - e[EcoCosts] - e[EcoFertility] -
                                             e[EcoProfit]);
        }
        // The rotation rent sums crops 1..14 only; rows that did not pass add 0.
        if (byRotation && k <= crop::BareFallow) total += e[EcoRent];
    }
    if (byRotation) {
        double t = static_cast<double>(total);
        // When the summed rent is exactly 0, for example no rotation crop passed, the footer takes
        // the larger of the hayfield and pasture rents.
        if (t == 0) t = std::max(eco.rows[crop::Hayfield][EcoRent], eco.rows[crop::Pasture][EcoRent]);
        eco.footerRent = roundHalfEven(t, lenSCCost);
        eco.footerText = FormatGeneral(eco.footerRent, locale);
    }
    eco.ok = true;
    return eco;
}

RentSummary CalcRentSummary(const EcoIndicators& eco, double pp, const QLocale& locale) {
    RentSummary r;
    long double inc = 0, costs = 0;
    for (int k = 1; k <= crop::BareFallow; ++k) {
        inc += eco.rows[k][EcoIncome];
        costs += eco.rows[k][EcoCosts];
    }
    r.income = static_cast<double>(inc);
    r.costs = static_cast<double>(costs);
    r.fertility = eco.humus.fertilityCost;
    // Fertility here is the rotation's total cost from the humus balance, not the sum of the
    // per-crop fertility column, so profit and rent are recomputed on it.
    r.profit = static_cast<double>((costs + r.fertility) * pp * 0.01L);
    r.rent = static_cast<double>(inc - costs - r.fertility - r.profit);
    auto fmt = [&](double v) { return FormatGeneral(roundHalfEven(v, 2), locale); };
    const QString crlf = QStringLiteral("\r\n");
    r.text = QStringLiteral("Удельный валовой доход: ") + fmt(r.income) + crlf +
             QStringLiteral("Затраты на возделывание: ") + fmt(r.costs) + crlf +
             QStringLiteral("Затраты на плодородие  : ") + fmt(r.fertility) + crlf +
             QStringLiteral("Прибыль предпринимателя: ") + fmt(r.profit) + crlf + QString(69, QLatin1Char('-')) + crlf +
             QStringLiteral("Удельный показатель земельной ренты: ") + fmt(r.rent);
    return r;
}

}  // namespace velm::agro
