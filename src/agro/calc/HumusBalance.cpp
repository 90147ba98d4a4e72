/*
 * Computes a soil row's humus balance over a rotation and the manure cost of making good a
 * deficit. For each crop with a non-zero share, CalcHumusBalance takes the clay-band factor and
 * the yield band of equations, and cropRecord fills the crop's 33 columns. Columns 1..33 are
 * chained so each reads only earlier ones. The share-weighted balances (column 33) are summed, a
 * surplus is cut to 0, and the deficit is divided by the humus in one tonne of manure.
 * MissingYieldBand runs the same band search beforehand to name a crop that would be balanced from
 * zeros.
 */
#include "HumusBalance.h"
#include <QString>

namespace velm::agro {

namespace {

// The band equations are chosen with the yield as a filter text prints it ("%lg"):
// six significant digits.
double asFilterText(double y) { return QString::number(y, 'g', 6).toDouble(); }

const YieldBand* findBand(const AgroReference& ref, int cropNo, double y) {
    const double yf = asFilterText(y);
    for (const YieldBand& b : ref.bands)
        if (b.vegetableId == cropNo && b.ymin < yf && b.ymax >= yf) return &b;
    return nullptr;
}

// Fills one crop's columns from its share s (a fraction), yield y, the crop's reference constants,
// the band coefficients, the clay factor k and the sub-zone mineralisation mgp.
HumusRecord cropRecord(int cropNo, double s, double y, const CropRef& c, const YieldBand* band, double k,
                       double mgp) {
    HumusRecord r{};
    const YieldBand none{};
    // Without a band every a/b coefficient is zero, so columns 3..5 and everything built from them
    // come out zero.
    const YieldBand& b = band ? *band : none;
    // Column c is stored at r[c - 1]; every product is formed in extended precision.
    auto col = [&r](int c) -> long double { return r[c - 1]; };
    // Each column is read back after storing, so later columns use the value rounded to double,
    // not the extended intermediate.
    auto set = [&r](int c, long double v) { r[c - 1] = static_cast<double>(v); };
    set(1, s);
    set(2, y);
    set(3, b.a1 * col(2) + b.b1);
    set(4, b.a2 * col(2) + b.b2);
    set(5, b.a3 * col(2) + b.b3);
    set(6, col(4) + col(5));
    set(7, c.g8);
    set(8, c.g9);
    set(9, c.g10);
    set(10, c.g11);
    set(11, col(2) * col(7) / 100);
    set(12, col(3) * col(8) / 100);
    set(13, col(4) * col(9) / 100);
    set(14, col(5) * col(10) / 100);
    set(15, col(11) + col(12) + col(13) + col(14));
    set(16, c.g17);
    set(17, col(15) * col(16));
    set(18, col(13) + col(14));
    set(19, c.g20);
    set(20, col(18) * col(19));
    set(21, c.g22);
    set(22, col(15) * col(21) / 100);
    set(23, col(17) - (col(20) + col(22)));
    set(24, c.g25);
    set(25, col(23) * col(24));
    set(26, k);
    set(27, col(25) * col(26));
    set(28, col(27));
    // Bare fallow forms no residues; its loss is the sub-zone's mineralisation of humus.
    set(29, cropNo == crop::BareFallow ? static_cast<long double>(mgp) * k : col(28) / 0.05L);
    set(30, c.g31);
    set(31, col(6) * col(30));
    set(32, col(31) - col(29));
    set(33, col(32) * col(1));
    // Column 29 is column 28 divided by 0.05 (1.5 gives 30), or mgp x k for fallow; column 32 is
    // column 31 minus column 29, and 33 scales that by the share.
    return r;
}

}  // namespace

int ClayBand(int percentGl) {
    // Upper bounds are inclusive: 10 -> 1, 19 -> 2, 20 -> 3, 39 -> 4, 40 -> 5; zero and negatives
    // fall in band 1.
    if (percentGl <= 10) return 1;
    if (percentGl <= 19) return 2;
    if (percentGl <= 29) return 3;
    if (percentGl <= 39) return 4;
    return 5;
}

QString MissingYieldBand(const SoilRow& row, const CropValues& yields, const AgroReference& ref,
                         bool useReferenceRotation) {
    const SubZone* zone = ref.subZone(row.agroZoneNo);
    if (!zone) return {};  // the balance itself names the missing sub-zone
    // Only crops 1..13 are checked, since fallow reads no band; shares are still in percent here,
    // but only whether they are non-zero matters.
    for (int cropNo = 1; cropNo <= crop::PricedCrops; ++cropNo) {
        const double s = useReferenceRotation ? zone->vp[cropNo] : row.vp[cropNo];
        const double y = yields[cropNo];
        // The yield is printed with six significant digits, the same form findBand compares.
        if (s != 0 && y > 0 && !findBand(ref, cropNo, y))
            return QStringLiteral("Не заполнена таблица коэффициентов методики Uravnenia (нет уравнений культуры "
                                  "№ %1 для урожайности %2)!!!\r\nБаланс гумуса почвы с кодом %3 не рассчитан.")
                .arg(cropNo)
                .arg(y, 0, 'g', 6)
                .arg(row.code);
    }
    return {};
}

HumusBalance CalcHumusBalance(const SoilRow& row, const CropValues& yields, const AgroReference& ref,
                              bool useReferenceRotation) {
    HumusBalance hb;
    const SubZone* zone = ref.subZone(row.agroZoneNo);
    if (!zone) {
        hb.error = QStringLiteral("Почва с кодом %1: агроклиматическая подзона № %2 отсутствует в таблице "
                                  "агроклиматических подзон.").arg(row.code).arg(row.agroZoneNo);
        return hb;
    }
    double total = 0;
    try {
        const int band = ClayBand(row.percentGl);
        // ClayBand gives 1..5; a factor table shorter than the band throws instead of reading past
        // its end.
        if (static_cast<int>(ref.clayBandK.size()) < band)
            throw CalcError(QStringLiteral("В таблице MSostav нет записи № %1").arg(band));
        const double k = ref.clayBandK[band - 1];
        for (int cropNo = 1; cropNo <= crop::BareFallow; ++cropNo) {
            // Shares are stored in percent: 25 gives s = 0.25. Zero-share crops keep an all-zero
            // record.
            const double s = (useReferenceRotation ? zone->vp[cropNo] : row.vp[cropNo]) / 100;
            if (s == 0) continue;
            const double y = yields[cropNo];
            const CropRef* c = ref.crop(cropNo);
            if (!c) throw CalcError(QStringLiteral("В таблице Vegetables нет записи № %1").arg(cropNo));
            hb.records[cropNo - 1] = cropRecord(cropNo, s, y, *c, findBand(ref, cropNo, y), k, zone->mgp);
            total += hb.records[cropNo - 1][32];
        }
    } catch (const CalcError& e) {
        hb.error = e.message();
        return hb;
    }
    // The manure figures are checked only after the per-crop records, so a missing crop reference
    // or clay record is reported first.
    if (zone->g1t == 0) {
        hb.error = QStringLiteral("Введите данные в таблицу агроклиматических подзон (гумус в 1 т навоза)!!!");
        return hb;
    }
    // Example: total -6 with 3 humus per tonne gives a need of 2 t/ha; at price 50 the fertility
    // cost is 100.
    if (total >= 0) total = 0;  // a surplus earns nothing
    const long double need = -static_cast<long double>(total) / zone->g1t;
    // On this error, as on the one above, ok stays false and the totals stay 0.
    if (zone->cena1t == 0) {
        hb.error = QStringLiteral("Введите данные в таблицу агроклиматических подзон (цена 1 т навоза)!!!");
        return hb;
    }
    hb.total = total;
    hb.g1t = zone->g1t;
    hb.manureNeed = static_cast<double>(need);
    hb.manurePrice = zone->cena1t;
    hb.fertilityCost = static_cast<double>(zone->cena1t * need);
    hb.ok = true;
    return hb;
}

}  // namespace velm::agro
