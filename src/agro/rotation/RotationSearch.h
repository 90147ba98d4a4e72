// The exact optimum of the rotation program of one length, found without a general solver: a
// branch and bound over the fields of the cycle that works on the program's own structure (one
// crop per field, "not both" pairs of crop and field, one fertility row).
#pragma once

#include "RotationMip.h"

#include <cstdint>

namespace velm::agro {

// Solves the program BuildRotationMip would build for length b and returns what it would return:
// the same value, z, status class (0 solved, non-zero not solved) and fallback. Among rotations
// of equal value the first one of the search is returned: field 0 holds the candidate of the
// rotation that comes first in slot order, and every field takes the cheapest crop the rules
// allow before dearer ones, so the result depends on the inputs alone.
// Statuses are the library's: programs above its size limit are refused as it refuses them
// (decided from the row count alone, before anything is built); no candidate at all gives
// REZ_INFEASIBLE, rules that no rotation obeys REZ_NO_INTEGER_SOLUTION, a coefficient that is
// not a number REZ_LOAD_REFUSED.
RotationResult SearchRotation(int b, const RotationRules& rules, const RotationCropData& data);

// The most fields of a cycle of b fields that one crop can hold when it may not stand at a
// distance d from itself for each bit d (1 <= d < b) of `distances`. The distances must be
// symmetric (d set with b - d). Results are kept per thread.
int CycleCapacity(int b, std::uint32_t distances);

}  // namespace velm::agro
