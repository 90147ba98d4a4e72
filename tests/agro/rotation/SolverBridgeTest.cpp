// The bridge: packing of the dense blocks, rounding of the 0/1 values, loading the library.
#include "RotationTestData.h"
#include "VelmTestPaths.h"
#include "TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <QFileInfo>
#include <thread>

#include <vector>

using namespace velm::agro;

namespace {

// A stand-in for RezGP that records what it was given and answers with set column values.
struct Recorded {
    std::vector<int> rowind, colind, rowtype;
    std::vector<double> val, rhs;
    int numcols = 0, numrows = 0, numbin = 0, objsen = 0, nMBytes = 0, itlim = 0, repfreq = 0;
    std::string logname;
    std::vector<double> answer;
    int calls = 0;
};
// Shared by every test in this file, because RecordingRezGP is a plain function pointer with
// nowhere else to keep what it saw. Each test resets it with `recorded = {}` before solving, so
// values from an earlier test cannot leak into its checks.
Recorded recorded;

// Matches the entry signature that SolverLibrary accepts as a function pointer. It copies the
// packed program, including the trailing end entry, and writes `answer` into x.
int RecordingRezGP(double* objval, double* x, const int* rowind, const int* colind, const double* val,
                   const double* rhs, const double*, const double*, const double*, const int* rowtype,
                   double*, int numcols, int numrows, int numbin, int objsen, int nMBytes, int itlim,
                   int repfreq, const char* logname, double) {
    Recorded& r = recorded;
    ++r.calls;
    // Finds the list's length from the end entry, whose column index is numcols + 1. In the first
    // test, colind is {1,1,2,2,3,3,4}, so n = 6 and 7 entries are copied.
    int n = 0;
    while (colind[n] != numcols + 1) ++n;
    r.rowind.assign(rowind, rowind + n + 1);
    r.colind.assign(colind, colind + n + 1);
    r.val.assign(val, val + n + 1);
    // Right-hand sides and row types have exactly one value per row, not one per coefficient.
    r.rhs.assign(rhs, rhs + numrows);
    r.rowtype.assign(rowtype, rowtype + numrows);
    r.numcols = numcols;
    r.numrows = numrows;
    r.numbin = numbin;
    r.objsen = objsen;
    r.nMBytes = nMBytes;
    r.itlim = itlim;
    r.repfreq = repfreq;
    r.logname = logname;
    for (int j = 0; j < numcols; ++j) EXPECT_EQ(x[j], 0.0);  // zeroed by the bridge
    // An answer shorter than numcols leaves the remaining values at the zero the bridge wrote.
    for (int j = 0; j < numcols && j < int(r.answer.size()); ++j) x[j] = r.answer[j];
    *objval = -7.5;
    return 0;
}

}  // namespace

// The blocks are dense and row-major (`less[row * columns + col]`). They are packed column by
// column, with the "<=" rows numbered 1..2 and the "=" row numbered after them as 3. Column 3's
// 0.000005 is dropped and its 0.00002 is kept.
TEST(SolverBridge, PacksColumnsInequalitiesFirstWithTheEndEntry) {
    // 3 columns (2 integer); 2 "<=" rows, 1 "=" row.
    const double less[] = {1.0, 0.0, 0.000005,  //
                           0.0, -2.0, 0.00002};
    const double lessRhs[] = {4, 5};
    const double equal[] = {1.0, 1.0, 3.0};
    const double equalRhs[] = {1};
    const double objective[] = {1, 2, 3}, lower[] = {0, 0, -1}, upper[] = {1, 1, 0};
    MipProgram program;
    program.columns = 3;
    program.integerColumns = 2;
    program.objective = objective;
    program.lessRows = 2;
    program.lessBlock = less;
    program.lessRhs = lessRhs;
    program.equalRows = 1;
    program.equalBlock = equal;
    program.equalRhs = equalRhs;
    program.lower = lower;
    program.upper = upper;

    recorded = {};
    // The answer exercises rounding: 0.995 + 0.01 = 1.005 gives 1, while 0.985 + 0.01 = 0.995
    // gives 0. The continuous -0.25 passes through unchanged.
    recorded.answer = {0.995, 0.985, -0.25};
    SolverLibrary library(&RecordingRezGP);
    MipSolution solution;
    ASSERT_EQ(SolveMip(program, solution, library), 0);

    EXPECT_EQ(recorded.colind, (std::vector<int>{1, 1, 2, 2, 3, 3, 4}));
    EXPECT_EQ(recorded.rowind, (std::vector<int>{1, 3, 2, 3, 2, 3, 3}));  // end entry: row M_L + 1
    EXPECT_EQ(recorded.val, (std::vector<double>{1, 1, -2, 1, 0.00002, 3, 1}));
    EXPECT_EQ(recorded.rhs, (std::vector<double>{4, 5, 1}));
    // Row type 1 marks a "<=" row and 0 marks an "=" row.
    EXPECT_EQ(recorded.rowtype, (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(recorded.numcols, 3);
    EXPECT_EQ(recorded.numrows, 3);
    EXPECT_EQ(recorded.numbin, 2);
    EXPECT_EQ(recorded.objsen, 1);
    // The bridge always passes these fixed limits and settings; the test pins them.
    EXPECT_EQ(recorded.nMBytes, 10);
    EXPECT_EQ(recorded.itlim, 30000);
    EXPECT_EQ(recorded.repfreq, 200);
    EXPECT_EQ(recorded.logname, std::string(SolverWorkFileBase())) << "the work files of the calling thread";
    EXPECT_TRUE(QString::fromStdString(recorded.logname).startsWith(QDir::tempPath() + "/velm-solver-"));

    EXPECT_EQ(solution.objective, -7.5);
    EXPECT_EQ(solution.integerValues, (std::vector<int>{1, 0}));  // integer part of value + 0.01
    EXPECT_EQ(solution.continuousValues, (std::vector<double>{-0.25}));
}

// The boundary is exclusive. A magnitude of exactly 0.00001 counts as zero, while 0.0000101 counts
// as a coefficient.
TEST(SolverBridge, CoefficientsBelowTheThresholdAreDropped) {
    const double tiny[] = {0.00001, -0.00001, 0.0, 1e-9};
    EXPECT_EQ(CountNonZeros(tiny, 4), 0u);
    const double some[] = {0.0000101, -3.0, 0.0};
    EXPECT_EQ(CountNonZeros(some, 3), 2u);

    const double objective[] = {1, 1}, lower[] = {0, 0}, upper[] = {1, 1}, rhs[] = {1, 1};
    MipProgram program;
    program.columns = 2;
    program.objective = objective;
    program.lessRows = 2;
    program.lessBlock = tiny;
    program.lessRhs = rhs;
    program.lower = lower;
    program.upper = upper;
    recorded = {};
    SolverLibrary library(&RecordingRezGP);
    MipSolution solution;
    SolveMip(program, solution, library);
    // Each column without coefficients keeps its place in the list with one explicit zero.
    EXPECT_EQ(recorded.colind, (std::vector<int>{1, 2, 3}));
    // The end entry's row is 3, one past the two "<=" rows, because the program has no "=" rows.
    EXPECT_EQ(recorded.rowind, (std::vector<int>{1, 1, 3}));
    EXPECT_EQ(recorded.val, (std::vector<double>{0.0, 0.0, 1.0}));
}

TEST(SolverBridge, ColumnWithoutCoefficientsKeepsItsPlaceInTheRealLibrary) {
    // min -x1 - 2 x3 (x2 appears in no row, objective 1) with x1 + x3 <= 1, 0/1:
    // x3 = 1, x1 = x2 = 0, value -2. Without a run for x2, x3's row would be read as x2's.
    const double less[] = {1.0, 0.0, 1.0};
    const double lessRhs[] = {1};
    const double objective[] = {-1, 1, -2}, lower[] = {0, 0, 0}, upper[] = {1, 1, 1};
    const MipProgram program{.columns = 3, .integerColumns = 3, .objective = objective, .lessRows = 1,
                             .lessBlock = less, .lessRhs = lessRhs, .lower = lower, .upper = upper};
    // Runs the real solver built beside the tests, not the recording function.
    SolverLibrary library(QStringLiteral(VELM_BIN_DIR "/libDUD3.so"));
    MipSolution solution;
    ASSERT_EQ(SolveMip(program, solution, library), 0);
    EXPECT_EQ(solution.integerValues, (std::vector<int>{0, 0, 1}));
    EXPECT_DOUBLE_EQ(solution.objective, -2.0);
}

TEST(SolverBridge, MissingLibraryIsReportedAndNotTriedAgain) {
    TestDir dir;
    // The path is in an empty temporary folder, so the first load must fail.
    const QString path = dir.file("libDUD3.so");
    SolverLibrary library(path);
    const double zero[] = {0}, one[] = {1};
    MipProgram program;
    program.columns = 1;
    program.objective = one;
    program.equalRows = 1;
    program.equalBlock = one;
    program.equalRhs = one;
    program.lower = zero;
    program.upper = one;
    MipSolution solution;
    EXPECT_EQ(SolveMip(program, solution, library), kSolverUnavailable);
    // The error message starts with the path that was tried.
    EXPECT_TRUE(library.error().startsWith(path + " \n НЕ была найдена. ")) << library.error().toStdString();

    // The library appearing later changes nothing: the one attempt was made.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELM_BIN_DIR "/libDUD3.so"), path));
    EXPECT_EQ(SolveMip(program, solution, library), kSolverUnavailable);
    // A new SolverLibrary makes its own load attempt and finds the copied file. The single "=" row
    // forces x = 1, which comes back as a continuous value because no column was declared integer.
    SolverLibrary fresh(path);
    EXPECT_EQ(SolveMip(program, solution, fresh), 0);
    EXPECT_EQ(solution.continuousValues, std::vector<double>{1.0});
}

TEST(SolverBridge, LibraryWithoutTheEntryIsReported) {
    // Any shared library without RezGP will do: the C library has none.
    SolverLibrary library(QStringLiteral("libm.so.6"));
    EXPECT_EQ(library.entry(), nullptr);
    EXPECT_TRUE(library.error().contains("не содержит функции RezGP(..)")) << library.error().toStdString();
}

TEST(SolverWorkFiles, EveryThreadWritesIntoAFolderOfItsOwn) {
    std::string first, second;
    std::thread a([&] { first = velm::agro::SolverWorkFileBase(); });
    std::thread b([&] { second = velm::agro::SolverWorkFileBase(); });
    a.join();
    b.join();
    EXPECT_NE(first, second);
    const std::string here = velm::agro::SolverWorkFileBase();
    EXPECT_NE(here, first);
    // The calling thread's folder exists while that thread lives, whereas the first thread's
    // folder is gone after it was joined.
    EXPECT_TRUE(QFileInfo(QFileInfo(QString::fromStdString(here)).path()).isDir()) << here;
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(QString::fromStdString(first)).path())) << "removed with its thread";
}
