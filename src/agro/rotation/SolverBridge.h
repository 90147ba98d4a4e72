// The one place where the program reaches the solver library DUD3: a mixed 0/1 program held in
// dense row-major blocks is packed into the library's sparse column list and solved by RezGP on
// the calling thread. The library is loaded by file name on first use and stays loaded.
#pragma once

#include "REZDll/RezGP.h"  // the entry's signature only: the library is loaded, not linked

#include <QString>

#include <cstddef>
#include <mutex>
#include <vector>

namespace velm::agro {

// Status of SolveMip when the library could not be loaded or has no RezGP; every other status
// is RezGP's own (0 = solved).
constexpr int kSolverUnavailable = -1;

// Binding of the library: loaded and bound at the first call of entry(), never again, never
// unloaded. Safe to use from several threads.
class SolverLibrary {
public:
    using Entry = RezGPFunction;

    explicit SolverLibrary(QString path);
    // Bound to an entry the caller already has (a library it loaded itself, or a stand-in).
    explicit SolverLibrary(Entry entry);

    // The process-wide binding of the library beside the program.
    static SolverLibrary& Shared();
    // "libDUD3.so" in the program's folder.
    static QString DefaultPath();

    // RezGP, or nullptr when the library is missing or has no such entry (error() says which).
    Entry entry();
    QString error();
    QString path() const { return path_; }

private:
    void bind();
    const QString path_;
    std::once_flag once_;
    Entry entry_ = nullptr;
    QString error_;
};

// A program: minimise objective x subject to lessRows "<=" rows, equalRows "=" rows and the
// bounds; the first integerColumns columns are 0/1. Blocks are row-major, `columns` wide.
struct MipProgram {
    int columns = 0;
    int integerColumns = 0;
    const double* objective = nullptr;
    int lessRows = 0;
    const double* lessBlock = nullptr;
    const double* lessRhs = nullptr;
    int equalRows = 0;
    const double* equalBlock = nullptr;
    const double* equalRhs = nullptr;
    const double* lower = nullptr;
    const double* upper = nullptr;
};

struct MipSolution {
    double objective = 0.0;
    std::vector<int> integerValues;       // integer part of value + 0.01
    std::vector<double> continuousValues; // columns integerColumns .. columns - 1
};

// Coefficients whose magnitude exceeds this enter the sparse list.
constexpr double kNonZero = 0.00001;

std::size_t CountNonZeros(const double* values, std::size_t count);

// Solves the program through RezGP and returns its status; kSolverUnavailable when the library
// cannot be had (the entry is then never called).
int SolveMip(const MipProgram& program, MipSolution& solution,
             SolverLibrary& library = SolverLibrary::Shared());

// The base name of the solver's work files: the temporary folder followed by "log.".
const char* SolverWorkFileBase();

}  // namespace velm::agro
