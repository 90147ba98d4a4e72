// The entry RezGP: checks the arguments, stages the problem in the thread's work arrays in the
// column layout of the sparse triplets, and hands it to the solver.
#include "RezGP.h"

#include "GlpkKit.h"
#include "RezLog.h"
#include "RezWorkspace.h"

#include <cmath>
#include <cstring>
#include <new>

namespace dud3 {
namespace {

// The calling thread's work arrays and solver environment, released when the thread ends.
struct ThreadState {
    Workspace* workspace = nullptr;
    ~ThreadState() {
        delete workspace;
        KitReleaseThread();
    }
};

thread_local ThreadState threadState;

constexpr int kDefaultMemoryMb = 3;
constexpr int kDefaultIterations = 30000;
constexpr int kDefaultReportEvery = 777;
constexpr size_t kMaxLognameLength = 255;

// Why a staged problem cannot be given to the solver; nullptr when it can.
const char* RefusalReason(Workspace& ws, int numcols, int numrows, int objsen, int endColumn) {
    if (numcols < 1) return "no columns";
    if (numrows < 1) return "no rows";
    if (objsen != 1 && objsen != -1) return "objective sense is neither 1 nor -1";
    if (endColumn != numcols + 1) return "the end marker does not follow the last column";
    for (int j = 0; j < numcols; ++j) {
        if (!std::isfinite(ws.obj[j])) return "objective coefficient is not a number";
        const double lb = ws.lb[j], ub = ws.ub[j];
        if (std::isnan(lb) || std::isnan(ub)) return "bound is not a number";
        if (lb >= kInfiniteBound || ub <= -kInfiniteBound) return "bound excludes every value";
        if (!IsInfiniteBound(lb) && !IsInfiniteBound(ub) && lb > ub) return "lower bound above upper bound";
    }
    for (int i = 0; i <= numrows; ++i) ws.rowSeen[i] = -1;
    for (int j = 0; j < numcols; ++j) {
        for (int p = ws.matbeg[j]; p < ws.matbeg[j] + ws.matcnt[j]; ++p) {
            const int row = ws.rowOf[p + 1];
            if (row < 1) return "row number below 1";
            if (ws.rowSeen[row] == j) return "row named twice in one column";
            ws.rowSeen[row] = j;
            if (!std::isfinite(ws.matval[p + 1])) return "coefficient is not a number";
        }
    }
    for (int i = 0; i < numrows; ++i)
        if (!std::isfinite(ws.rhs[i])) return "right-hand side is not a number";
    return nullptr;
}

}  // namespace

Workspace* ThreadWorkspace() {
    if (!threadState.workspace) threadState.workspace = new (std::nothrow) Workspace;
    return threadState.workspace;
}

}  // namespace dud3

using namespace dud3;

extern "C" __attribute__((visibility("default"))) int RezGP(
    double* objval, double* x, const int* rowind, const int* colind, const double* val,
    const double* rhs, const double* lb, const double* ub, const double* obj, const int* rowtype,
    double* pi, int numcols, int numrows, int numbin, int objsen, int nMBytes, int itlim,
    int repfreq, const char* logname, double /*tol: accepted, not used*/) {
    const char* name = logname ? logname : "test";
    const bool nameFits = std::strlen(name) <= kMaxLognameLength;

    // Checked before the size limit, whose answer is numrows: a problem without rows would
    // otherwise be answered 0, "solved".
    if (numcols < 1 || numrows < 1) {
        if (nameFits) LogLine(name, "RezGP", Format("no columns or no rows: %d %d", numcols, numrows));
        return REZ_LOAD_REFUSED;
    }
    if (static_cast<long long>(numcols) + numrows > REZ_MAX_SIZE) {
        if (nameFits) LogLine(name, "in LP Solve", Format(" N + M > 2000 !!! %d %d", numcols, numrows));
        return numrows;
    }
    if (!nameFits) return REZ_SETUP_FAILED;
    if (!objval || !x || !rowind || !colind || !val || !rhs || !lb || !ub || !obj || !rowtype || !pi) {
        LogLine(name, "RezGP", "an argument array is missing");
        return REZ_SETUP_FAILED;
    }
    Workspace* ws = ThreadWorkspace();
    if (!ws) {
        LogLine(name, "DUD3", "Для работы нет свободной памяти!!!");
        return REZ_CANNOT_START;
    }

    // Both counts are positive and each is below 2000.
    const int columns = numcols;
    const int rows = numrows;
    for (int j = 0; j < columns; ++j) x[j] = 0.0;
    *objval = 0.0;
    std::memcpy(ws->lb, lb, sizeof(double) * columns);
    std::memcpy(ws->ub, ub, sizeof(double) * columns);
    std::memcpy(ws->obj, obj, sizeof(double) * columns);

    // Column pass: the k-th run of equal column numbers is column k. The end marker, numbered
    // numcols + 1, is never taken into a run: meeting it before numcols runs were read means
    // the list has too few columns, and nothing past the marker is read.
    int p = 0;
    for (int j = 0; j < columns; ++j) {
        ws->ctype[j] = j < numbin ? 'B' : 'C';
        ws->matbeg[j] = p;
        const int column = colind[p];
        if (column == numcols + 1) {
            LogLine(name, "RezGet", Format("%d columns in the list, numcols %d", j, numcols));
            return REZ_LOAD_REFUSED;
        }
        for (;;) {
            if (p >= kPositionCapacity - 1) {
                LogLine(name, "RezGet", Format("more than %d nonzeros", kPositionCapacity - 1));
                return REZ_LOAD_REFUSED;
            }
            const int row = rowind[p];
            ws->rowOf[p + 1] = row;
            ws->matval[p + 1] = val[p];
            ++p;
            if (row > numrows) {
                LogLine(name, "i1>m-1", Format("j = %d i %d m %d l %d", j, row, numrows, p));
                return REZ_ROW_OUT_OF_RANGE;
            }
            if (column > 0 && colind[p] == column) continue;
            break;
        }
        ws->matcnt[j] = p - ws->matbeg[j];
    }
    ws->ctype[columns] = 'C';
    ws->matbeg[columns] = p;
    ws->matcnt[columns] = 0;
    const int endColumn = colind[p];
    ws->rowOf[p + 1] = 1;
    ws->matval[p + 1] = val[p];

    for (int i = 0; i < rows; ++i) {
        ws->rhs[i] = rhs[i];
        ws->sense[i] = rowtype[i] == 1 ? 'L' : rowtype[i] == -1 ? 'G' : 'E';
    }

    if (const char* reason = RefusalReason(*ws, numcols, numrows, objsen, endColumn)) {
        const std::string dump = WriteRefusalDump(name, *ws, columns, rows);
        LogLine(name, "RezGet", std::string("problem refused: ") + reason +
                                    (dump.empty() ? "" : "; see " + dump));
        return REZ_LOAD_REFUSED;
    }

    KitRun run;
    run.numcols = numcols;
    run.numrows = numrows;
    run.objsen = objsen;
    run.memoryLimitMb = nMBytes >= 1 && nMBytes <= 2047 ? nMBytes : kDefaultMemoryMb;
    run.iterationLimit = itlim > 0 ? itlim : kDefaultIterations;
    run.reportEvery = repfreq > 0 ? repfreq : kDefaultReportEvery;
    run.logname = name;
    const int status = KitSolve(*ws, run, objval, x, pi);
    return status == kStoppedWithSolution ? REZ_SOLVED : status;
}
