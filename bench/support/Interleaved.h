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

// Every round's time of each measure in milliseconds: [measure][round].
inline std::vector<std::vector<double>> RoundsInterleaved(int rounds, const std::vector<Measure>& measures) {
    std::vector<std::vector<double>> times(measures.size());
    for (int r = 0; r < std::max(1, rounds); ++r) {
        for (size_t m = 0; m < measures.size(); ++m) {
            if (measures[m].prepare) measures[m].prepare();
            QElapsedTimer timer;
            timer.start();
            measures[m].work();
            times[m].push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    return times;
}

// Returns each measure's best time in milliseconds, in the order given.
inline std::vector<double> BestInterleaved(int rounds, const std::vector<Measure>& measures) {
    std::vector<double> best;
    for (const std::vector<double>& t : RoundsInterleaved(rounds, measures)) best.push_back(*std::min_element(t.begin(), t.end()));
    return best;
}

// The median over the rounds of one measure's time divided by another's in the same round: the
// pair's ratio with the load of each round weighing on both alike.
inline double MedianRoundRatio(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> r;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) r.push_back(a[i] / b[i]);
    std::sort(r.begin(), r.end());
    if (r.empty()) return 0;
    return r.size() % 2 ? r[r.size() / 2] : (r[r.size() / 2 - 1] + r[r.size() / 2]) / 2;
}
