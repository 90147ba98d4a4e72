/*
 * These functions turn soil rows, their normative yields and the reference sub-zones into the
 * inputs of the rotation search. Sub-zones must be added first, because each row looks up its
 * sub-zone's index among them. Problems are collected in two string lists and joined into the
 * refusal at the end. BuildRotationInputs runs the three steps in that order. The Add functions
 * let a caller append rows in pieces to the same `out`, then call RotationInputsError once.
 */
#include "RotationInputs.h"
#include "HumusBalance.h"
#include <QStringList>

namespace velm::agro {

RowRotationInputs PrepareRowInputs(const SoilRow& row, const CropValues& yields, const AgroReference& ref) {
    RowRotationInputs in;
    const HumusBalance hb = CalcHumusBalance(row, yields, ref, true);
    // Crop number k is stored at index k - 1. Humus is filled only up to BareFallow, so the later
    // codes stay 0.
    for (int k = 1; k <= crop::kCount; ++k) {
        in.yields[k - 1] = yields[k];
        if (k <= crop::BareFallow) in.humus[k - 1] = hb.cropBalance(k);
        // The product is taken in long double before narrowing. Example: zv 100, zu 2, yield 30
        // gives 160.
        in.costs[k - 1] = static_cast<double>(row.zv[k] + static_cast<long double>(row.zu[k]) * yields[k]);
    }
    in.zi = row.zi;
    in.zo = row.zo;
    in.flagA = row.pochvaId >= 791 && row.pochvaId <= 872;
    // A soil type above 930 forces 2. Otherwise the row's PriznakPrigodnID is used, or 1 when it
    // is empty. A sign 5 in the loop below then overrides this to 2.
    in.suitability = row.pochvaId > 930 ? 2 : row.priznakPrigodnId.value_or(1);
    for (const int sign : row.priznId) {
        if (sign == 3 || sign == 4) in.flagB = true;
        if (sign == 5) in.suitability = 2;
    }
    in.agroZoneNo = row.agroZoneNo;
    // A soil not valued by calculation type 1 keeps its suitability above 2 whatever its type
    // and signs say, so that the run leaves it without a value.
    in.valued = !row.notValuedByType1();
    if (!in.valued) in.suitability = *row.priznakPrigodnId;
    return in;
}

void AddSubZoneRotationInputs(RotationInputs& out, const AgroReference& ref, QStringList& problems) {
    QList<int> unpriced;
    for (const SubZone& z : ref.subZones) {
        SubZoneRotationInputs s;
        s.no = z.no;
        for (int k = 1; k <= crop::BareFallow; ++k) s.structure[k - 1] = z.vp[k];
        // The manure price is checked before the humus content, so a sub-zone lacking both gets a
        // single message, and manureCost stays 0. Example: Cena1T 500 and G1T 5 give 100.
        if (z.cena1t == 0)
            problems << QStringLiteral("Введите данные в таблицу агроклиматических подзон (цена 1 т навоза)!!!") +
                            QStringLiteral(" Подзона № %1.").arg(z.no);
        else if (z.g1t == 0)
            problems << QStringLiteral("Введите данные в таблицу агроклиматических подзон (гумус в 1 т навоза)!!!") +
                            QStringLiteral(" Подзона № %1.").arg(z.no);
        else
            s.manureCost = z.cena1t / z.g1t;
        // Sub-zones with incomplete prices are gathered into one message listing their numbers;
        // their prices are still copied as they are.
        if (!ref.prices.isComplete(z.no)) unpriced << z.no;
        for (int k = 1; k <= crop::PricedCrops; ++k) s.prices[k - 1] = ref.prices.price(z.no, k);
        out.subZones.push_back(s);
    }
    if (!unpriced.isEmpty()) {
        QStringList nos;
        for (int n : unpriced) nos << QString::number(n);
        problems << QStringLiteral("Не заданы цены на продукцию!!!") + QStringLiteral(" Подзоны: ") +
                        nos.join(QStringLiteral(", ")) + QLatin1Char('.');
    }
}

void AddRowRotationInputs(RotationInputs& out, const std::vector<SoilRow>& rows, const YieldResults& yields,
                          const AgroReference& ref, QStringList& missingZone) {
    for (size_t i = 0; i < rows.size(); ++i) {
        const SoilRow& row = rows[i];
        // `at` throws std::out_of_range if the yield results are shorter than the row list.
        RowRotationInputs in = PrepareRowInputs(row, yields.yields.at(i), ref);
        // Linear search over sub-zones. If several share the number, the last match wins;
        // `subZoneIndex` stays -1 when none matches.
        for (size_t z = 0; z < out.subZones.size(); ++z)
            if (out.subZones[z].no == row.agroZoneNo) in.subZoneIndex = static_cast<int>(z);
        if (in.subZoneIndex < 0)
            missingZone << QStringLiteral("Почва с кодом %1: подзона № %2").arg(row.code).arg(row.agroZoneNo);
        out.rows.push_back(in);
    }
}

// `problems` is taken by value, so appending the zone lines leaves the caller's list unchanged.
// The result is empty when both lists are empty.
QString RotationInputsError(QStringList problems, const QStringList& missingZone) {
    if (!missingZone.isEmpty())
        problems << QStringLiteral("Агроклиматическая подзона почвенной разности отсутствует в таблице "
                                   "агроклиматических подзон:\r\n") + missingZone.join(QStringLiteral("\r\n"));
    return problems.join(QStringLiteral("\r\n"));
}

RotationInputs BuildRotationInputs(const std::vector<SoilRow>& rows, const YieldResults& yields,
                                   const AgroReference& ref) {
    RotationInputs out;
    QStringList problems, missingZone;
    AddSubZoneRotationInputs(out, ref, problems);
    AddRowRotationInputs(out, rows, yields, ref, missingZone);
    out.error = RotationInputsError(problems, missingZone);
    return out;
}

}  // namespace velm::agro
