// The solver behind RezGP: GLPK through its C API, on the calling thread. Takes a problem that
// RezGP has already staged and checked in the work arrays (GLPK ends the process on bad input).
#pragma once

namespace dud3 {

struct Workspace;

struct KitRun {
    int numcols = 0;
    int numrows = 0;
    int objsen = 1;          // 1 minimise, -1 maximise
    int memoryLimitMb = 3;
    int iterationLimit = 30000;
    int reportEvery = 777;   // iterations between progress lines in the log
    const char* logname = nullptr;
};

// Status of a search stopped by the iteration limit after it found an integer solution; RezGP
// returns it as 0 with that solution.
constexpr int kStoppedWithSolution = 6;

// Solves the staged problem. Returns a RezGP status (0..10; 6 = stopped with an integer
// solution). For 0 and 6 writes *objval, x[numcols] and pi[numrows]; otherwise writes nothing.
int KitSolve(const Workspace& ws, const KitRun& run, double* objval, double* x, double* pi);

// Releases the calling thread's solver environment (GLPK keeps one per thread).
void KitReleaseThread();

}  // namespace dud3
