/* RezGP: the single entry of the solver library DUD3 (libDUD3.so).
 *
 * Solves one mixed 0/1 integer linear program held in plain arrays, on the calling thread:
 *   minimise (objsen = 1) or maximise (objsen = -1)  sum obj[j] * x[j]
 *   subject to one row per constraint ("<=", ">=" or "=" its right-hand side),
 *   lb[j] <= x[j] <= ub[j], columns 0 .. numbin-1 taking only the values 0 and 1.
 *
 * Sparse layout of rowind / colind / val: triplets ordered by column; consecutive triplets with
 * the same column number form one column and the k-th such run is column k, whatever number it
 * carries. Row numbers are 1-based. After the last coefficient comes one end marker whose column
 * number is numcols + 1 (its row number and value are not used). At most 50,000 positions,
 * end marker included. numcols + numrows must not exceed 2000.
 *
 * rowtype: 1 "<=", -1 ">=", anything else "=". Bounds of magnitude 1e20 or more are infinite.
 * nMBytes: memory limit of the solver in megabytes, 1 .. 2047 (otherwise 3).
 * itlim: simplex iteration limit (0 or less: 30000). repfreq: a progress line is written into the
 * log every repfreq iterations (0: 777). logname: path and stem of the log file ("<logname>log",
 * NULL: "test"), at most 255 characters. tol: accepted, not used.
 *
 * The library opens no window. What would be a message goes into the log file; a problem
 * refused at load is dumped into the file "ERR_in_RezGet" in the folder of logname (the current
 * folder when logname has none).
 *
 * Several threads may call RezGP at the same time: every thread has its own work arrays and its
 * own solver environment, released when the thread ends.
 */
#ifndef VELM_REZDLL_REZGP_H
#define VELM_REZDLL_REZGP_H

#ifdef __cplusplus
extern "C" {
#endif

enum RezStatus {
    REZ_SOLVED = 0,             /* optimum, or the best integer solution of an interrupted search */
    REZ_INFEASIBLE = 1,
    REZ_UNBOUNDED = 2,
    REZ_NO_INTEGER_SOLUTION = 3,
    REZ_STOPPED_BEFORE_LP = 4,  /* iteration limit before the continuous optimum */
    REZ_STOPPED_BEFORE_MIP = 5, /* iteration limit before the first integer solution */
    REZ_ACCURACY = 7,
    REZ_OUT_OF_MEMORY = 8,      /* the memory limit nMBytes is too small for the problem */
    REZ_CANNOT_START = 9,
    REZ_FATAL = 10,
    REZ_ROW_OUT_OF_RANGE = 77,  /* a triplet names a row above numrows */
    REZ_SETUP_FAILED = 101,     /* logname too long, or an output or input array missing */
    REZ_LOAD_REFUSED = 103      /* the problem is malformed; see ERR_in_RezGet */
    /* numcols + numrows > 2000 returns numrows. */
};

#define REZ_MAX_SIZE 2000
#define REZ_MAX_POSITIONS 50000

typedef int (*RezGPFunction)(double* objval, double* x, const int* rowind, const int* colind,
                             const double* val, const double* rhs, const double* lb,
                             const double* ub, const double* obj, const int* rowtype, double* pi,
                             int numcols, int numrows, int numbin, int objsen, int nMBytes,
                             int itlim, int repfreq, const char* logname, double tol);

int RezGP(double* objval, double* x, const int* rowind, const int* colind, const double* val,
          const double* rhs, const double* lb, const double* ub, const double* obj,
          const int* rowtype, double* pi, int numcols, int numrows, int numbin, int objsen,
          int nMBytes, int itlim, int repfreq, const char* logname, double tol);

#ifdef __cplusplus
}
#endif

#endif
