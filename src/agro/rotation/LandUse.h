// The best use of each soil row: arable land in the best crop rotation of any allowed length,
// hayfield or pasture. The rent of the best use divided by the capitalisation coefficient KK is
// the row's specific value, roubles per hectare.
#pragma once

#include "RotationMip.h"

#include <QString>

#include <atomic>
#include <vector>

namespace velm::agro {

class SolverLibrary;

// Land uses (`CalcPrigodn`).
enum LandUse : int { kNotComputed = 0, kArable = 1, kHayfield = 2, kPasture = 3 };

// Suitability values of a soil row: 1 arable, 2 grassland only, above 2 not valued by
// calculation type 1.
constexpr int kSuitableArable = 1;
constexpr int kSuitableGrassland = 2;

struct SubZoneData {
    CropVector structure{};  // reference shares VP1..VP14 (codes 14, 15 are 0)
    CropVector prices{};     // prices of crops 1..13 (codes 13..15 are 0)
    double manureCost = 0.0; // M = Cena1T / G1T
};

struct SoilRowData {
    CropVector yields{};
    CropVector humus{};      // humus balance of crops 1..14
    CropVector costs{};      // ZVk + ZUk x yield
    double zi = 0.0;         // liming cost
    double zo = 0.0;         // drainage cost
    bool flagA = false;
    bool flagB = false;
    int suitability = kSuitableArable;
    int subZoneNo = 0;       // AgroZoneNo, 1-based
};

// Programs of a run the solver did not solve; they took the perennial-grasses fallback.
struct SolveTally {
    int programs = 0;
    int notSolved = 0;
    int tooLarge = 0;        // of notSolved: above the solver's size limit
    void add(const RotationProgramOutcome& outcome);
    void add(const SolveTally& other);
};

struct LandUseResult {
    bool valued = false;     // false: not reached by the run, or not valued by type 1
    int landUse = kNotComputed;
    double value = 0.0;      // specific value, roubles per hectare
    CropVector shares{};     // percent per crop code
    FieldCodes cropNumbers{};// crop number per field, 0 = none
};

struct RotationSearchSettings {
    double pp = 0.0;
    int minFields = 0;       // nMinFields
    int maxFields = 0;       // nMaxFields
    RotationRules rules = RotationRules::Standard();
};

// What the rotation programs of a row take: the sub-zone's structure changed by the row's flags
// (A: potato, perennial and annual grasses 7, 73, 20; B: annual grasses take the shares of potato
// and crops 8 to 14) and the row's costs with liming and drainage added.
RotationCropData RowRotationData(const SoilRowData& row, const SubZoneData& zone, double pp);

// The optimum of one program: the exact rotation search, or, with a library, the program built
// and solved through it (the reference the search is compared with).
RotationResult SolveRotation(int b, const RotationRules& rules, const RotationCropData& data,
                             SolverLibrary* library);

// Best rotation over the lengths minFields .. maxFields; equal values keep the shorter one.
// Returns the value (minus ten million with an empty rotation when no length was tried).
double OptimiseRotation(const SoilRowData& row, const SubZoneData& zone,
                        const RotationSearchSettings& settings, FieldCodes& crops, SolveTally& tally,
                        SolverLibrary* library = nullptr);

// Value of one row with its land use, shares and crop numbers. Ties go to the later use:
// pasture before hayfield before arable land.
LandUseResult ChooseLandUse(const SoilRowData& row, const SubZoneData& zone, double kk,
                            const RotationSearchSettings& settings, SolveTally& tally,
                            SolverLibrary* library = nullptr);

// The progress counter of the running calculation: 1-based index of the row last started.
extern std::atomic<int> CalcUPKSZProgress;

struct BatchSettings {
    RotationSearchSettings search;
    double kk = 0.0;
    int threads = 1;                              // 0: every core
    const std::atomic<bool>* cancel = nullptr;    // polled before each row
    std::atomic<int>* progress = &CalcUPKSZProgress;
    // nullptr: the exact rotation search (the run). Otherwise every program is built and solved
    // through this library, for comparisons with the search.
    SolverLibrary* library = nullptr;
};

struct BatchResult {
    QString error;                    // not empty: the run failed and nothing may be written
    bool cancelled = false;
    std::vector<LandUseResult> rows;  // one per input row
    SolveTally tally;
    // One message about the programs the solver did not solve; empty when there were none.
    QString refusalReport() const;
};

// Values every row; rows run in parallel on settings.threads threads, each row on one thread,
// so the results do not depend on the number of threads. Rows with suitability above 2 are not
// valued. Checks KK, the sub-zone numbers, the lengths and a given solver library before the
// first row.
BatchResult CalcCropRotationsBatch(const std::vector<SubZoneData>& zones,
                                   const std::vector<SoilRowData>& rows, const BatchSettings& settings);

}  // namespace velm::agro
