#include "GlpkKit.h"

#include "RezGP.h"
#include "RezLog.h"
#include "RezWorkspace.h"

#include <glpk.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>

// GLPK reports invalid input and internal faults by printing a message and ending the process.
// RezGP checks its input first; as a second line of defence the error hook jumps back here,
// the thread's GLPK environment is freed (all its problems with it) and the call fails.
// Between setjmp and the GLPK calls this file keeps only trivially destructible objects.

namespace dud3 {
namespace {

struct ErrorTrap {
    std::jmp_buf jump;
    char text[1024];  // what GLPK printed since the trap was set, cut at the end
    size_t length;
};

thread_local ErrorTrap* activeTrap = nullptr;

int CaptureTerminal(void*, const char* text) {
    if (activeTrap) {
        ErrorTrap& trap = *activeTrap;
        const size_t room = sizeof trap.text - 1 - trap.length;
        const size_t n = std::min(room, std::strlen(text));
        std::memcpy(trap.text + trap.length, text, n);
        trap.length += n;
        trap.text[trap.length] = '\0';
    }
    return 1;  // nothing goes to stdout
}

void OnGlpkError(void* info) { std::longjmp(static_cast<ErrorTrap*>(info)->jump, 1); }

struct SearchState {
    const KitRun* run;
    int nextReport;
};

// Called by the branch and bound at each of its steps: enforces the iteration limit over the
// whole search and writes a progress line every reportEvery iterations.
void OnSearchStep(glp_tree* tree, void* info) {
    auto* state = static_cast<SearchState*>(info);
    const int iterations = glp_get_it_cnt(glp_ios_get_prob(tree));
    if (iterations >= state->nextReport) {
        int active = 0, current = 0, total = 0;
        glp_ios_tree_size(tree, &active, &current, &total);
        const int best = glp_ios_best_node(tree);
        const double bound = best ? glp_ios_node_bound(tree, best) : 0.0;
        LogLine(state->run->logname, "RezSolve1",
                Format("iterations %d nodes %d active %d bound %.6g", iterations, total, active,
                       bound));
        while (state->nextReport <= iterations) state->nextReport += state->run->reportEvery;
    }
    if (iterations >= state->run->iterationLimit) glp_ios_terminate(tree);
}

void SetColumnBounds(glp_prob* lp, int j, double lb, double ub) {
    const bool freeBelow = IsInfiniteBound(lb), freeAbove = IsInfiniteBound(ub);
    if (freeBelow && freeAbove) glp_set_col_bnds(lp, j, GLP_FR, 0.0, 0.0);
    else if (freeBelow) glp_set_col_bnds(lp, j, GLP_UP, 0.0, ub);
    else if (freeAbove) glp_set_col_bnds(lp, j, GLP_LO, lb, 0.0);
    else if (lb == ub) glp_set_col_bnds(lp, j, GLP_FX, lb, ub);
    else glp_set_col_bnds(lp, j, GLP_DB, lb, ub);
}

int LpStatus(int ret, glp_prob* lp) {
    switch (ret) {
    case 0:
        switch (glp_get_status(lp)) {
        case GLP_OPT: return REZ_SOLVED;
        case GLP_NOFEAS: return REZ_INFEASIBLE;
        case GLP_UNBND: return REZ_UNBOUNDED;
        default: return REZ_FATAL;
        }
    case GLP_EITLIM:
    case GLP_ETMLIM: return REZ_STOPPED_BEFORE_LP;
    case GLP_ESING:
    case GLP_ECOND:
    case GLP_EINSTAB: return REZ_ACCURACY;
    default: return REZ_FATAL;
    }
}

int MipStatus(int ret, glp_prob* lp) {
    switch (ret) {
    case 0:
        switch (glp_mip_status(lp)) {
        case GLP_OPT:
        case GLP_FEAS: return REZ_SOLVED;
        case GLP_NOFEAS: return REZ_NO_INTEGER_SOLUTION;
        default: return REZ_FATAL;
        }
    case GLP_ESTOP:
    case GLP_ETMLIM:
    case GLP_EMIPGAP: return glp_mip_status(lp) == GLP_FEAS ? kStoppedWithSolution : REZ_STOPPED_BEFORE_MIP;
    default: return REZ_FATAL;
    }
}

// Row duals of an integer solution: those of the continuous program with every 0/1 column
// fixed at its value, solved from the basis the search left.
void IntegerSolutionDuals(glp_prob* lp, const Workspace& ws, const KitRun& run, const double* x,
                          double* pi) {
    for (int j = 0; j < run.numcols; ++j)
        if (ws.ctype[j] == 'B') glp_set_col_bnds(lp, j + 1, GLP_FX, x[j], x[j]);
    glp_smcp parm;
    glp_init_smcp(&parm);
    parm.msg_lev = GLP_MSG_OFF;
    const bool solved = glp_simplex(lp, &parm) == 0 && glp_get_status(lp) == GLP_OPT;
    for (int i = 0; i < run.numrows; ++i) pi[i] = solved ? glp_get_row_dual(lp, i + 1) : 0.0;
}

int Solve(glp_prob* lp, const Workspace& ws, const KitRun& run, double* objval, double* x,
          double* pi) {
    const int n = run.numcols, m = run.numrows;
    glp_set_obj_dir(lp, run.objsen == -1 ? GLP_MAX : GLP_MIN);
    glp_add_rows(lp, m);
    for (int i = 0; i < m; ++i) {
        const int type = ws.sense[i] == 'L' ? GLP_UP : ws.sense[i] == 'G' ? GLP_LO : GLP_FX;
        glp_set_row_bnds(lp, i + 1, type, ws.rhs[i], ws.rhs[i]);
    }
    glp_add_cols(lp, n);
    int integerColumns = 0;
    for (int j = 0; j < n; ++j) {
        double lb = ws.lb[j], ub = ws.ub[j];
        if (ws.ctype[j] == 'B') {
            // A 0/1 column is an integer column with its bounds clamped to [0, 1], so that a
            // caller may fix it through its bounds.
            lb = std::ceil(std::max(lb, 0.0));
            ub = std::floor(std::min(ub, 1.0));
            if (lb > ub) return REZ_NO_INTEGER_SOLUTION;
            glp_set_col_kind(lp, j + 1, GLP_IV);
            ++integerColumns;
        }
        SetColumnBounds(lp, j + 1, lb, ub);
        glp_set_obj_coef(lp, j + 1, ws.obj[j]);
        glp_set_mat_col(lp, j + 1, ws.matcnt[j], ws.rowOf + ws.matbeg[j], ws.matval + ws.matbeg[j]);
    }

    glp_smcp lpParm;
    glp_init_smcp(&lpParm);
    lpParm.msg_lev = GLP_MSG_OFF;
    lpParm.it_lim = run.iterationLimit;
    int status = LpStatus(glp_simplex(lp, &lpParm), lp);
    if (status != REZ_SOLVED) return status;

    if (integerColumns == 0) {
        *objval = glp_get_obj_val(lp);
        for (int j = 0; j < n; ++j) x[j] = glp_get_col_prim(lp, j + 1);
        for (int i = 0; i < m; ++i) pi[i] = glp_get_row_dual(lp, i + 1);
        return REZ_SOLVED;
    }

    SearchState search{&run, run.reportEvery};
    glp_iocp mipParm;
    glp_init_iocp(&mipParm);
    mipParm.msg_lev = GLP_MSG_OFF;
    mipParm.cb_func = OnSearchStep;
    mipParm.cb_info = &search;
    // The rotation programs are made of "not both" rows; clique cuts shorten their search
    // several times over.
    mipParm.clq_cuts = GLP_ON;
    status = MipStatus(glp_intopt(lp, &mipParm), lp);
    if (status != REZ_SOLVED && status != kStoppedWithSolution) return status;
    *objval = glp_mip_obj_val(lp);
    for (int j = 0; j < n; ++j) x[j] = glp_mip_col_val(lp, j + 1);
    IntegerSolutionDuals(lp, ws, run, x, pi);
    return status;
}

}  // namespace

int KitSolve(const Workspace& ws, const KitRun& run, double* objval, double* x, double* pi) {
    ErrorTrap trap;
    trap.text[0] = '\0';
    trap.length = 0;
    activeTrap = &trap;
    if (setjmp(trap.jump) != 0) {
        // GLPK gave up inside a call; its environment is in an unknown state.
        glp_free_env();
        activeTrap = nullptr;
        for (int j = 0; j < run.numcols; ++j) x[j] = 0.0;  // a failed solve brings no solution
        *objval = 0.0;
        const bool memory = std::strstr(trap.text, "memory") != nullptr;
        for (char* c = trap.text; *c; ++c)
            if (*c == '\n') *c = ' ';
        LogLine(run.logname, "RezSolve1", trap.text);
        return memory ? REZ_OUT_OF_MEMORY : REZ_FATAL;
    }
    glp_term_hook(CaptureTerminal, nullptr);
    glp_error_hook(OnGlpkError, &trap);
    glp_mem_limit(run.memoryLimitMb);
    glp_prob* lp = glp_create_prob();
    const int status = Solve(lp, ws, run, objval, x, pi);
    glp_delete_prob(lp);
    glp_error_hook(nullptr, nullptr);
    activeTrap = nullptr;
    return status;
}

void KitReleaseThread() { glp_free_env(); }

}  // namespace dud3
