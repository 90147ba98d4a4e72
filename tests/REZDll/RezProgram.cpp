/*
 * Builds RezGP's sparse input from RezProgram's dense rows and calls the shared library's entry
 * point. triplets walks each column in turn and the rows within it, giving 1-based row and column
 * numbers and a closing marker one past the last row and column. solve builds these triplets and
 * hands them to solveTriplets, which presets the outputs with a sentinel and passes every field of
 * the program. Tests that need malformed input call triplets, edit the vectors and call
 * solveTriplets themselves.
 */
#include "RezProgram.h"
#include "VelmTestPaths.h"

#include "TempDir.h"

#include <stdexcept>

namespace dud3test {

RezGPFunction LoadedRezGP() {
    // The library is loaded and the symbol resolved once per process, and a failed load throws.
    // QLibrary's destructor does not unload the library, so the pointer stays usable.
    static RezGPFunction entry = [] {
        QLibrary library(QStringLiteral(VELM_BIN_DIR "/libDUD3.so"));
        if (!library.load()) throw std::runtime_error(library.errorString().toStdString());
        return reinterpret_cast<RezGPFunction>(library.resolve("RezGP"));
    }();
    return entry;
}

std::string RezProgram::DefaultLogname() {
    // One temporary folder per process, shared by every program that keeps the default name.
    static TestDir dir;
    return dir.file(QStringLiteral("log.")).toStdString();
}

void RezProgram::addRow(std::vector<double> coefficients, int type, double right) {
    rows.push_back(std::move(coefficients));
    rowtype.push_back(type);
    rhs.push_back(right);
}

void RezProgram::setColumns(std::vector<double> objective, double lower, double upper) {
    obj = std::move(objective);
    lb.assign(obj.size(), lower);
    ub.assign(obj.size(), upper);
}

void RezProgram::triplets(std::vector<int>& rowind, std::vector<int>& colind, std::vector<double>& val) const {
    rowind.clear();
    colind.clear();
    val.clear();
    for (int c = 0; c < columns(); ++c)
        for (int r = 0; r < rowCount(); ++r)
            if (rows[r][c] != 0.0) {
                rowind.push_back(r + 1);
                colind.push_back(c + 1);
                val.push_back(rows[r][c]);
            }
    // The end marker is the row count + 1 and the column count + 1 with value 1; e.g. for Knapsack
    // (1 row, 3 columns) it is row 2, column 4.
    rowind.push_back(rowCount() + 1);
    colind.push_back(columns() + 1);
    val.push_back(1.0);
}

int RezProgram::solve(double sentinel) {
    std::vector<int> rowind, colind;
    std::vector<double> val;
    triplets(rowind, colind, val);
    return solveTriplets(rowind, colind, val, sentinel);
}

int RezProgram::solveTriplets(const std::vector<int>& rowind, const std::vector<int>& colind,
                              const std::vector<double>& val, double sentinel) {
    // x and pi are sized from obj and rhs, one entry per column and per row, however the triplets
    // were edited.
    x.assign(obj.size(), sentinel);
    pi.assign(rhs.size(), sentinel);
    objval = sentinel;
    return LoadedRezGP()(&objval, x.data(), rowind.data(), colind.data(), val.data(), rhs.data(),
                         lb.data(), ub.data(), obj.data(), rowtype.data(), pi.data(), columns(),
                         rowCount(), numbin, objsen, nMBytes, itlim, repfreq,
                         logname.empty() ? nullptr : logname.c_str(), 0.01);
}

}  // namespace dud3test
