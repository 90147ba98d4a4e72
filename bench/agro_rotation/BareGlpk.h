// The baseline: the same programs handed straight to GLPK, with the options the solver library
// uses, and nothing of VELM around the calls.
#pragma once

#include <vector>

namespace velm::agro::bench {

// One program as the rotation search passes it to RezGP (sparse triplets, end entry dropped).
struct RecordedProgram {
    int columns = 0, rows = 0, integerColumns = 0;
    std::vector<int> rowIndex, columnIndex;  // 1-based
    std::vector<double> values;
    std::vector<double> rhs, lower, upper, objective;
    std::vector<int> rowKinds;
};

// Copies the arrays RezGP receives (sparse list closed by its end entry) into a program.
RecordedProgram RecordProgram(const int* rowind, const int* colind, const double* val, const double* rhs,
                              const double* lb, const double* ub, const double* obj, const int* rowtype,
                              int numcols, int numrows, int numbin);

// Solves one program; returns whether an integer optimum was found and its objective value.
bool SolveWithGlpk(const RecordedProgram& program, double& objective);

}  // namespace velm::agro::bench
