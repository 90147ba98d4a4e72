/*
 * Implements lookups over the agronomic reference data: peat-soil classification, a price matrix
 * keyed by sub-zone and crop, and searches by number in the reference vectors.
 */
#include "AgroData.h"

namespace velm::agro {

bool IsOrganicSoil(int pochvaId) {
    const int tens = pochvaId / 10;
    // Type 675 has tens 67, so it is organic; 852 qualifies only as an exact type, since its tens
    // 85 is not listed.
    return tens == 67 || tens == 68 || tens == 69 || tens == 87 || pochvaId == 852;
}

bool SoilRow::isOrganic() const { return IsOrganicSoil(pochvaId); }

void PriceMatrix::set(int zoneNo, int cropNo, double price) {
    Zone& z = zones_[zoneNo];
    // The row is counted before the crop check, so rows with out-of-range crops still count and
    // make isComplete false; zones_[] creates the zone on first use.
    ++z.rows;
    if (cropNo < 1 || cropNo > crop::PricedCrops) return;
    z.given[cropNo] = true;
    z.price[cropNo] = price;
}

bool PriceMatrix::isComplete(int zoneNo) const {
    const auto it = zones_.find(zoneNo);
    // Duplicate rows count twice: thirteen rows with crop 5 repeated and crop 6 absent pass this
    // count but fail the flag check below.
    if (it == zones_.end() || it->second.rows != crop::PricedCrops) return false;
    for (int k = 1; k <= crop::PricedCrops; ++k)
        if (!it->second.given[k]) return false;
    return true;
}

double PriceMatrix::price(int zoneNo, int cropNo) const {
    if (cropNo < 1 || cropNo > crop::PricedCrops) return 0;
    const auto it = zones_.find(zoneNo);
    return it == zones_.end() ? 0.0 : it->second.price[cropNo];
}

int PriceMatrix::priceRowCount(int zoneNo) const {
    const auto it = zones_.find(zoneNo);
    return it == zones_.end() ? 0 : it->second.rows;
}

CropValues PriceMatrix::row(int zoneNo) const {
    const auto it = zones_.find(zoneNo);
    return it == zones_.end() ? CropValues{} : it->second.price;
}

const SubZone* AgroReference::subZone(int no) const {
    // A linear search that returns the first match; the pointer stays valid only while the vector
    // is unchanged.
    for (const SubZone& z : subZones)
        if (z.no == no) return &z;
    return nullptr;
}

const CropRef* AgroReference::crop(int id) const {
    for (const CropRef& c : crops)
        if (c.id == id) return &c;
    return nullptr;
}

const CoefTable& AgroReference::table(const QString& name) const {
    const auto it = tables.find(name);
    if (it == tables.end()) throw CalcError(QStringLiteral("Нет таблицы %1").arg(name));
    return it->second;
}

}  // namespace velm::agro
