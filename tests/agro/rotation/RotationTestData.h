// Small hand-made inputs for the rotation tests.
#pragma once

#include "agro/rotation/LandUse.h"
#include "VelmTestPaths.h"
#include "agro/rotation/SolverBridge.h"

#include <QString>

#include <vector>
#include <random>

namespace rotationtest {

// The library built beside the tests, loaded once.
inline velm::agro::SolverLibrary& Solver() {
    static velm::agro::SolverLibrary library(QStringLiteral(VELM_BIN_DIR "/libDUD3.so"));
    return library;
}

// Crop data with the given crop codes in the structure (10 % each) and random economics.
inline velm::agro::RotationCropData RandomCropData(const std::vector<int>& crops, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    velm::agro::RotationCropData data;
    for (int k : crops) data.structure[k] = 10.0;
    for (int k = 0; k < velm::agro::kCropCount; ++k) {
        data.prices[k] = 300 + 900 * unit(random);
        data.yields[k] = 10 + 40 * unit(random);
        data.costs[k] = 5000 + 15000 * unit(random);
        data.humus[k] = -6 + 10 * unit(random);
    }
    data.manureCost = 20 + 100 * unit(random);
    data.pp = 15;
    return data;
}

}  // namespace rotationtest
