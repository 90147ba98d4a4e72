/*
 * Hands a recorded rotation program to GLPK with nothing else around it. RecordProgram copies the
 * solver library's input arrays into 1-based vectors. SolveWithGlpk builds a minimising problem
 * from those vectors, runs simplex on the LP relaxation, then runs branch and cut on the integer
 * program.
 */
#include "BareGlpk.h"

#include <glpk.h>

namespace velm::agro::bench {

bool SolveWithGlpk(const RecordedProgram& p, double& objective) {
    glp_term_out(GLP_OFF);
    glp_prob* lp = glp_create_prob();
    glp_set_obj_dir(lp, GLP_MIN);
    glp_add_rows(lp, p.rows);
    for (int i = 0; i < p.rows; ++i)
        glp_set_row_bnds(lp, i + 1, p.rowKinds[i] == 1 ? GLP_UP : GLP_FX, p.rhs[i], p.rhs[i]);
    glp_add_cols(lp, p.columns);
    for (int j = 0; j < p.columns; ++j) {
        if (j < p.integerColumns) glp_set_col_kind(lp, j + 1, GLP_IV);
        glp_set_col_bnds(lp, j + 1, p.lower[j] == p.upper[j] ? GLP_FX : GLP_DB, p.lower[j], p.upper[j]);
        glp_set_obj_coef(lp, j + 1, p.objective[j]);
    }
    // GLPK's arrays are 1-based: element 0 is not read.
    glp_load_matrix(lp, int(p.values.size()) - 1, p.rowIndex.data(), p.columnIndex.data(), p.values.data());
    glp_smcp lpParm;
    glp_init_smcp(&lpParm);
    lpParm.msg_lev = GLP_MSG_OFF;
    // glp_intopt without presolve needs an optimal basis of the LP relaxation, so the integer
    // search runs only after simplex reaches GLP_OPT. An infeasible or unbounded relaxation
    // returns false.
    bool solved = glp_simplex(lp, &lpParm) == 0 && glp_get_status(lp) == GLP_OPT;
    if (solved) {
        glp_iocp mipParm;
        glp_init_iocp(&mipParm);
        mipParm.msg_lev = GLP_MSG_OFF;
        mipParm.clq_cuts = GLP_ON;
        solved = glp_intopt(lp, &mipParm) == 0 && glp_mip_status(lp) == GLP_OPT;
        if (solved) objective = glp_mip_obj_val(lp);
    }
    glp_delete_prob(lp);
    return solved;
}

RecordedProgram RecordProgram(const int* rowind, const int* colind, const double* val, const double* rhs,
                              const double* lb, const double* ub, const double* obj, const int* rowtype,
                              int numcols, int numrows, int numbin) {
    RecordedProgram p;
    p.columns = numcols;
    p.rows = numrows;
    p.integerColumns = numbin;
    int nz = 0;
    while (colind[nz] != numcols + 1) ++nz;
    // A zero placeholder at index 0 makes the triplets 1-based, as glp_load_matrix reads them; the
    // end entry itself is not copied.
    p.rowIndex.assign(1, 0);
    p.columnIndex.assign(1, 0);
    p.values.assign(1, 0.0);
    p.rowIndex.insert(p.rowIndex.end(), rowind, rowind + nz);
    p.columnIndex.insert(p.columnIndex.end(), colind, colind + nz);
    p.values.insert(p.values.end(), val, val + nz);
    p.rhs.assign(rhs, rhs + numrows);
    p.rowKinds.assign(rowtype, rowtype + numrows);
    p.lower.assign(lb, lb + numcols);
    p.upper.assign(ub, ub + numcols);
    p.objective.assign(obj, obj + numcols);
    return p;
}

}  // namespace velm::agro::bench
