// The 0/1 integer program of one crop rotation of b fields: exactly one crop per field, the
// agronomic rules as "not both" rows, and the mean land rent less the cost of replacing the humus
// the rotation uses up as the objective. Solved through the solver bridge.
#pragma once

#include "RotationRules.h"

#include <array>
#include <functional>

namespace velm::agro {

class SolverLibrary;

using CropVector = std::array<double, kCropCount>;
using SlotVector = std::array<double, kSlotCount>;
using FieldCodes = std::array<int, kMaxFields>;  // crop code (or slot) per field, -1 = none

// Everything one soil row brings to its rotation programs.
struct RotationCropData {
    CropVector structure{};  // reference shares of the sub-zone, adjusted for the row
    CropVector prices{};
    CropVector yields{};
    CropVector humus{};      // humus balance per crop
    CropVector costs{};      // costs per crop, liming and drainage included
    double manureCost = 0.0; // M: roubles per centner of humus from manure
    double pp = 0.0;         // entrepreneur's profit, percent of costs
};

// How one program ended, for the count of programs the solver did not solve.
struct RotationProgramOutcome {
    int status = 0;          // SolveMip status; 0 solved
    int columns = 0;
    int rows = 0;
    bool tooLarge() const;   // columns + rows above the library's limit
};

struct RotationResult {
    double value = 0.0;      // mean rent per hectare and year, fertility cost included
    FieldCodes fieldSlots{}; // slot per field, -1 beyond the rotation
    FieldCodes crops{};      // crop code per field, -1 beyond the rotation
    double z = 0.0;          // fertility cost term (0 or negative)
    RotationProgramOutcome outcome;
};

// The candidates of a program of length b and their coefficients, shared by the program and the
// exact search so that both solve the same problem.
struct RotationCandidates {
    int count = 0;                  // w
    int slotOf[kSlotCount] = {};    // slot of each candidate, ascending
    bool secondWheat = false;       // slot 1 is candidate 1 (and fallow the last candidate)
    double objective[kSlotCount] = {};  // coefficient of x(t, i), minimised: -(P Y - (1 + PP/100) C) / b
    double fertility[kSlotCount] = {};  // coefficient of x(t, i) in the fertility row: -M (1 + PP/100) H / b
};
RotationCandidates SelectRotationCandidates(int b, const RotationCropData& data);

// The "not both" rows of one field i, in the program's order: each names candidate t in field i
// and candidate u in the field m places before it, (i - m) mod b. Every field has the same rows.
void ForEachRuleRow(int b, const RotationRules& rules, const RotationCandidates& candidates,
                    const std::function<void(int t, int u, int m)>& row);

// Columns and rows of the program of length b over these candidates, counted without building it.
RotationProgramOutcome RotationProgramSize(int b, const RotationRules& rules, const RotationCandidates& candidates);

// Bounds of the fertility column z: a humus deficit is charged up to this amount, a surplus earns nothing.
constexpr double kFertilityLowerBound = -100000.0;

// The value of an unsolved program: perennial grasses in every field, their rent without the
// stand factors.
RotationResult PerennialGrassFallback(int b, const RotationCropData& data, const RotationProgramOutcome& outcome);

// Builds and solves the program of length b (1 .. 20). When it is not solved every field gets
// perennial grasses and the value is their rent (cost without the stand factors).
RotationResult BuildRotationMip(int b, const RotationRules& rules, const RotationCropData& data,
                                SolverLibrary& library);

// Lays a 16-crop vector into the 19 slots (winter wheat twice, perennial grasses five times).
void SpreadCropVector(SlotVector& destination, const CropVector& source);

// Slot costs: the crop costs with the stand factors of perennial grasses.
SlotVector SlotCosts(const CropVector& costs);

// Inequality rows per field for the candidates (slots in ascending order).
int CountRotationRows(const RotationRules& rules, const int* candidateSlots, int w);

// Crop code of a slot (-1 stays -1).
int CropCodeOfSlot(int slot);
void CropCodeOf(FieldCodes& crops, const FieldCodes& fieldSlots);

// Share of each crop code in percent over the fields up to the first empty one; all 0 when the
// first field is empty.
CropVector CropShares(const FieldCodes& crops);

// price x yield - (1 + PP/100) x cost.
double RentValue(double price, double yield, double cost, double pp);

}  // namespace velm::agro
