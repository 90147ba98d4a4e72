// Work arrays of one RezGP call. The problem is staged here, in the layout the refusal dump
// shows, before the solver sees it. Every calling thread has its own set, reserved on its first
// call and released when the thread ends.
#pragma once

namespace dud3 {

constexpr int kColumnCapacity = 10000;
constexpr int kRowCapacity = 20000;
constexpr int kPositionCapacity = 50000;  // nonzeros and the end marker

struct Workspace {
    double obj[kColumnCapacity];
    double lb[kColumnCapacity];
    double ub[kColumnCapacity];
    char ctype[kColumnCapacity + 1];      // 'B' 0/1 column, 'C' continuous
    int matbeg[kColumnCapacity + 1];      // first position of each column
    int matcnt[kColumnCapacity + 1];      // positions of each column
    // Position p is stored at index p + 1, so that a column's slice can be handed to the solver,
    // whose arrays are 1-based, without copying. rowOf holds 1-based row numbers.
    int rowOf[kPositionCapacity + 1];
    double matval[kPositionCapacity + 1];
    double rhs[kRowCapacity];
    char sense[kRowCapacity];             // 'L', 'G' or 'E'
    int rowSeen[kRowCapacity + 1];        // duplicate check: last column that used each row

    // 0-based row of position p, in a wider type: a refused problem may carry any row number.
    long long matind(int p) const { return static_cast<long long>(rowOf[p + 1]) - 1; }
};

// The calling thread's work arrays; nullptr when they cannot be had.
Workspace* ThreadWorkspace();

}  // namespace dud3

namespace dud3 {

// Bounds of this magnitude or more stand for "no bound".
constexpr double kInfiniteBound = 1e20;
inline bool IsInfiniteBound(double v) { return v >= kInfiniteBound || v <= -kInfiniteBound; }

}  // namespace dud3
