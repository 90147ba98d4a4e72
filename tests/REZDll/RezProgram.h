// A small program for RezGP written densely by tests and passed in the library's sparse layout.
#pragma once

#include "RezGP.h"

#include <QLibrary>
#include <QString>

#include <string>
#include <vector>

namespace dud3test {

// RezGP of the built library, loaded once like the program loads it.
RezGPFunction LoadedRezGP();

struct RezProgram {
    std::vector<std::vector<double>> rows;  // dense coefficients, one vector per row
    std::vector<double> rhs;
    std::vector<int> rowtype;
    std::vector<double> obj, lb, ub;
    int numbin = 0;
    int objsen = 1;
    int nMBytes = 10;
    int itlim = 0;
    int repfreq = 0;
    std::string logname = DefaultLogname();  // empty: null pointer
    // "log." in a temporary folder of the test run.
    static std::string DefaultLogname();

    // Outputs of the last solve.
    double objval = -1.0;
    std::vector<double> x;
    std::vector<double> pi;

    int columns() const { return int(obj.size()); }
    int rowCount() const { return int(rhs.size()); }
    void addRow(std::vector<double> coefficients, int type, double right);
    void setColumns(std::vector<double> objective, double lower, double upper);

    // Sparse triplets with the end marker, as the program's bridge builds them.
    void triplets(std::vector<int>& rowind, std::vector<int>& colind, std::vector<double>& val) const;
    // Solves; x and pi are filled with sentinels first so that tests see what was written.
    int solve(double sentinel = 42.0);
    int solveTriplets(const std::vector<int>& rowind, const std::vector<int>& colind,
                      const std::vector<double>& val, double sentinel = 42.0);
};

}  // namespace dud3test
