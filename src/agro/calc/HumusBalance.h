#pragma once
#include "AgroData.h"
#include <QString>
#include <array>

namespace velm::agro {

// Columns 1..33 of the humus-balance table of one crop, entry c - 1 = column c: share, yields of
// the plant parts, nitrogen contents and amounts, nitrogen taken from the soil, humus lost and
// formed, the crop's balance (column 32) and the balance weighted by the share (column 33).
using HumusRecord = std::array<double, 33>;

// Humus balance of one soil row over a rotation, and the cost of keeping its fertility.
struct HumusBalance {
    std::array<HumusRecord, crop::kCount> records{};  // by crop code (crop number - 1)
    // Totals: balance of the rotation (0 when not negative), humus in one tonne of manure,
    // manure needed (t/ha), price of one tonne of manure and the fertility cost (roubles/ha).
    double total = 0;
    double g1t = 0;
    double manureNeed = 0;
    double manurePrice = 0;
    double fertilityCost = 0;
    // False when the totals could not be formed; `error` then holds the message to show.
    bool ok = false;
    QString error;

    double share(int cropNo) const { return records[cropNo - 1][0]; }
    double cropBalance(int cropNo) const { return records[cropNo - 1][31]; }
};

// Clay band 1..5 of a clay content: up to 10, 11..19, 20..29, 30..39, 40 and more.
int ClayBand(int percentGl);

// The humus balance of a soil row: per crop of the reference rotation of its sub-zone
// (useReferenceRotation) or of the row's own computed rotation, from the row's normative yields.
HumusBalance CalcHumusBalance(const SoilRow& row, const CropValues& yields, const AgroReference& ref,
                              bool useReferenceRotation);

// The balance reads the by-product, residues and roots of a crop from the yield band of
// `Uravnenia` its yield falls in; a crop of the rotation with a yield that no band holds would
// be balanced from zeros. Empty when every such crop finds its band, else the message that names
// the table, the crop and the yield.
QString MissingYieldBand(const SoilRow& row, const CropValues& yields, const AgroReference& ref,
                         bool useReferenceRotation);

}  // namespace velm::agro
