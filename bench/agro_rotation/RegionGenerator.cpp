/*
 * Builds a synthetic region from one seeded Mersenne Twister. It first draws each sub-zone's crop
 * set, shares and prices, then each soil row's per-crop yields, costs and humus scaled by a row
 * quality, then the row's other fields, flags, suitability and sub-zone. Every value comes from
 * the one stream in a fixed order. So the same seed gives the same region, and adding or
 * reordering any draw shifts every later value.
 */
#include "RegionGenerator.h"

#include <algorithm>
#include <numeric>
#include <random>

namespace velm::agro::bench {

namespace {
// Per crop code 0..15: price (roubles per centner), yield (centners per hectare), cost per
// hectare, cost per centner, humus balance (centners per hectare).
constexpr double kPrice[kCropCount] = {900, 700, 850, 650, 900, 250, 200, 150, 700, 2500, 300, 1800, 2000, 0, 0, 0};
constexpr double kYield[kCropCount] = {35, 30, 25, 25, 180, 40, 30, 250, 50, 8, 350, 20, 18, 0, 25, 15};
constexpr double kCostPerHa[kCropCount] = {9000, 8000, 8500, 7500, 45000, 4000, 5000, 12000,
                                           14000, 17000, 50000, 12000, 11000, 4000, 2500, 1500};
constexpr double kCostPerCentner[kCropCount] = {40, 35, 40, 30, 40, 12, 10, 7, 35, 120, 15, 90, 100, 0, 10, 8};
constexpr double kHumus[kCropCount] = {-3, -2.5, -2.5, -2.5, -8, 6, -1, -6, -5, -3, -8, -6, -3, -10, 0, 0};
}  // namespace

Region GenerateRegion(int rowCount, int zoneCount, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto between = [&](double a, double b) { return a + (b - a) * unit(random); };

    Region region;
    for (int z = 0; z < zoneCount; ++z) {
        SubZoneData zone;
        // Winter wheat, barley, perennial grasses and fallow nearly everywhere; 4 to 9 others.
        std::vector<int> crops = {0, 1, 5};
        if (unit(random) < 0.8) crops.push_back(13);
        std::vector<int> others = {2, 3, 4, 6, 7, 8, 9, 10, 11, 12};
        std::shuffle(others.begin(), others.end(), random);
        // unit is below 1, so extra is 4 to 9, and with the 3 or 4 fixed crops a zone has 7 to 13
        // crops.
        const int extra = 4 + int(unit(random) * 6);
        crops.insert(crops.end(), others.begin(), others.begin() + extra);
        double total = 0;
        // Shares are drawn between 2 and 20, then scaled to total 100. For example, draws 10, 10
        // and 5 (total 25) become 40, 40 and 20.
        for (int k : crops) total += zone.structure[k] = between(2.0, 20.0);
        for (int k : crops) zone.structure[k] *= 100.0 / total;
        const double priceLevel = between(0.9, 1.1);
        // Only codes 0..12 get prices, all scaled by one zone-wide level; this loop does not touch
        // codes 13..15.
        for (int k = 0; k < 13; ++k) zone.prices[k] = kPrice[k] * priceLevel;
        zone.manureCost = between(40.0, 120.0);
        region.zones.push_back(zone);
    }
    for (int r = 0; r < rowCount; ++r) {
        SoilRowData row;
        const double quality = between(0.6, 1.3);
        for (int k = 0; k < kCropCount; ++k) {
            row.yields[k] = kYield[k] * quality * between(0.9, 1.1);
            // Cost per hectare is a fixed part plus a per-centner part times the row's own yield,
            // so rows of higher quality also cost more.
            row.costs[k] = kCostPerHa[k] * between(0.9, 1.1) + kCostPerCentner[k] * row.yields[k];
            row.humus[k] = kHumus[k] * between(0.7, 1.3);
        }
        row.zi = between(0.0, 500.0);
        row.zo = unit(random) < 0.2 ? between(0.0, 300.0) : 0.0;
        row.flagA = unit(random) < 0.03;
        row.flagB = unit(random) < 0.05;
        const double kind = unit(random);
        // Roughly 85% arable, 11% grassland and 4% of kind 3. AddRowPrograms builds programs only
        // for arable rows.
        row.suitability = kind < 0.85 ? kSuitableArable : kind < 0.96 ? kSuitableGrassland : 3;
        // Sub-zone numbers run from 1 to zoneCount, as the zones[subZoneNo - 1] lookup in
        // AddRowPrograms needs.
        row.subZoneNo = 1 + int(unit(random) * zoneCount);
        region.rows.push_back(row);
    }
    return region;
}

}  // namespace velm::agro::bench
