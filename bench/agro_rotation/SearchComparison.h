// The rotation programs of a run solved two ways: by the exact rotation search and by GLPK alone
// (the programs as the solver library receives them, handed straight to GLPK).
#pragma once

#include "agro/rotation/LandUse.h"

#include <vector>

namespace velm::agro::bench {

// One program: its length, its rules and the crop data of its row.
struct RotationProgramInput {
    int b = 0;
    const RotationRules* rules = nullptr;
    RotationCropData data;
};

// Adds the programs of every arable row of `rows` (all of them, or those named by `indices`), one
// per length, as the run builds them.
void AddRowPrograms(std::vector<RotationProgramInput>& programs, const std::vector<SubZoneData>& zones,
                    const std::vector<SoilRowData>& rows, const std::vector<int>* indices,
                    const RotationSearchSettings& search, const RotationRules& rules);

struct ComparisonOptions {
    int sampleSize = 1000;  // programs timed against GLPK
    int rounds = 3;         // the best of these counts
    int threads = 4;        // for the check of every program (not timed)
    bool check = true;      // false: no GLPK at all (no check, no sample), the search alone timed
};

struct ComparisonFigures {
    int programs = 0;         // all programs
    int withinLimit = 0;      // within the solver library's size limit
    int mismatches = 0;       // status or value different from GLPK's
    double largestRelativeDifference = 0.0;
    double searchAllSeconds = 0.0;  // the search over every program, one thread, best round
};

// One pass of the search over every program on this thread: the total seconds, and each
// program's seconds in *each when given.
double TimeSearchPass(const std::vector<RotationProgramInput>& programs, std::vector<double>* each = nullptr);

// Checks every program against GLPK (status and value), times the search over all programs on one
// thread, and times a fixed sample of programs interleaved, GLPK and the search in turn, best of
// the rounds. Prints the figures.
ComparisonFigures CompareSearchWithGlpk(const std::vector<RotationProgramInput>& programs,
                                        const ComparisonOptions& options);

}  // namespace velm::agro::bench
