#pragma once
// Best-of timing with the measures interleaved: each round runs every measure once, in turn, so
// that a change of load on a shared machine weighs on the baseline and the program alike.
#include <QElapsedTimer>
#include <algorithm>
#include <functional>
#include <vector>

struct Measure {
    std::function<void()> prepare;  // untimed, before each run (may be empty)
    std::function<void()> work;     // timed
};

// Returns each measure's best time in milliseconds, in the order given.
inline std::vector<double> BestInterleaved(int rounds, const std::vector<Measure>& measures) {
    std::vector<double> best(measures.size(), 1e300);
    for (int r = 0; r < std::max(1, rounds); ++r) {
        for (size_t m = 0; m < measures.size(); ++m) {
            if (measures[m].prepare) measures[m].prepare();
            QElapsedTimer timer;
            timer.start();
            measures[m].work();
            best[m] = std::min(best[m], timer.nsecsElapsed() / 1e6);
        }
    }
    return best;
}
