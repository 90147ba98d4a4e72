// A generated region: sub-zones with their reference rotations and prices, and soil rows with
// yields, costs and humus balances of plausible size. Deterministic for a given seed.
#pragma once

#include "agro/rotation/LandUse.h"

#include <vector>

namespace velm::agro::bench {

struct Region {
    std::vector<SubZoneData> zones;
    std::vector<SoilRowData> rows;
};

Region GenerateRegion(int rowCount, int zoneCount, unsigned seed);

}  // namespace velm::agro::bench
