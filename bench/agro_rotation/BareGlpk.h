// The baseline: the same programs handed straight to GLPK, with the options the solver library
// uses, and nothing of VELM around the calls.
#pragma once

#include <chrono>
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

// The baseline as a stand-in for RezGP: every program within the library's limit is copied and
// handed straight to GLPK; only the GLPK calls are timed, into BareGlpkBaseline(). The result it
// returns to the caller does not matter for the measurement.
struct BareGlpkTally {
    int programs = 0;
    int solved = 0;
    std::chrono::steady_clock::duration time{};
};
BareGlpkTally& BareGlpkBaseline();
int SolveWithBareGlpk(double*, double*, const int* rowind, const int* colind, const double* val, const double* rhs,
                      const double* lb, const double* ub, const double* obj, const int* rowtype, double*, int numcols,
                      int numrows, int numbin, int, int, int, int, const char*, double);

}  // namespace velm::agro::bench
