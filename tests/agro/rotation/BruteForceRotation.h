// Every rotation of b fields over the candidates, checked against the agronomic rules directly
// (not through the program's rows), for comparing the optimiser with the true optimum.
#pragma once

#include "agro/rotation/RotationMip.h"

#include <vector>

namespace rotationtest {

struct BruteForceBest {
    bool feasible = false;
    double value = 0.0;
};

// Candidate rotation of a structure, as the program chooses them.
std::vector<int> CandidateSlots(const velm::agro::CropVector& structure);

// Whether the rotation of fields 0..b-1 obey the rules; value gets the rotation's rent.
bool RotationAllowed(const std::vector<int>& rotation, const std::vector<int>& candidates,
                     const velm::agro::RotationRules& rules, const velm::agro::RotationCropData& data,
                     double& value);

BruteForceBest BestRotation(int b, const velm::agro::RotationRules& rules,
                            const velm::agro::RotationCropData& data);

}  // namespace rotationtest
