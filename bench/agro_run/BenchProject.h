// A generated project for the agricultural run benchmark: the calculation tests' coefficient
// tables, twelve sub-zones with their own reference rotations and prices, and land users of one
// district whose soil rows vary in humus, horizon, clay, costs and suitability.
#pragma once

#include <QString>

namespace velm::agro::bench {

struct BenchRegionSize {
    int rows = 5000;
    int landUsers = 50;
    int zones = 12;
};

// The district's address code, for the run over every land user of it.
QString BenchDistrictCode();

// Writes the project file (the template filled with the region). Deterministic for a seed.
void WriteBenchProject(const QString& path, const BenchRegionSize& size, unsigned seed);

}  // namespace velm::agro::bench
