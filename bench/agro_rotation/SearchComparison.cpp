/*
 * Compares the rotation search with GLPK on the same programs and times both. A library stub
 * captures the exact program that BuildRotationMip hands the solver library, so GLPK sees the same
 * matrix. CompareSearchWithGlpk first checks every program on several threads. It then times the
 * search over all programs on one thread. Last, it times GLPK and the search interleaved on an
 * evenly spaced sample of the programs that the check found within the library's size limit. So
 * with the check off, the sample is skipped.
 */
#include "SearchComparison.h"

#include "BareGlpk.h"

#include "agro/rotation/RotationSearch.h"
#include "agro/rotation/SolverBridge.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>

namespace velm::agro::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Results go here so that no timed call can be left out.
volatile double sink = 0.0;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The program as RezGP would receive it, captured by a stand-in for the library.
thread_local RecordedProgram* recordInto = nullptr;

// Has the solver library entry's parameter list. It copies the arrays into the calling thread's
// recordInto, which must be set first, and returns 1 without solving.
int RecordOnly(double*, double*, const int* rowind, const int* colind, const double* val, const double* rhs,
               const double* lb, const double* ub, const double* obj, const int* rowtype, double*, int numcols,
               int numrows, int numbin, int, int, int, int, const char*, double) {
    *recordInto = RecordProgram(rowind, colind, val, rhs, lb, ub, obj, rowtype, numcols, numrows, numbin);
    return 1;  // nothing solved
}

// The program of `input` for GLPK; false when the library would refuse it for its size.
bool BuildForGlpk(const RotationProgramInput& input, RecordedProgram& program) {
    // One stub is shared by all threads, and its static initialisation is thread-safe. recordInto
    // is thread_local, so concurrent builds each fill their own program.
    static SolverLibrary recorder(&RecordOnly);
    recordInto = &program;
    const RotationResult built = BuildRotationMip(input.b, *input.rules, input.data, recorder);
    // A program the library refuses for its size gives false; such a program must not be handed to
    // GLPK.
    return !built.outcome.tooLarge();
}

// Seconds of one search of the program.
double TimeSearch(const RotationProgramInput& input) {
    const auto start = Clock::now();
    const RotationResult result = SearchRotation(input.b, *input.rules, input.data);
    const double seconds = Seconds(Clock::now() - start);
    sink = sink + result.value;
    return seconds;
}

double RelativeDifference(double a, double b) {
    // The difference is scaled by the larger magnitude, but never by less than 1, so near zero it
    // is absolute. For example, 0.5 against 0.4 gives 0.1, and 200 against 199 gives 0.005.
    return std::fabs(a - b) / std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    // Nearest rank on the sorted copy. p 0.5 over 4 values picks index int(1.5 + 0.5) = 2, the
    // third smallest; p 1 picks the largest.
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

}  // namespace

void AddRowPrograms(std::vector<RotationProgramInput>& programs, const std::vector<SubZoneData>& zones,
                    const std::vector<SoilRowData>& rows, const std::vector<int>* indices,
                    const RotationSearchSettings& search, const RotationRules& rules) {
    const std::size_t count = indices ? indices->size() : rows.size();
    for (std::size_t k = 0; k < count; ++k) {
        const SoilRowData& row = rows[indices ? std::size_t((*indices)[k]) : k];
        if (row.suitability != kSuitableArable) continue;
        // subZoneNo is 1-based and must name an existing zone.
        const RotationCropData data = RowRotationData(row, zones[std::size_t(row.subZoneNo) - 1], search.pp);
        // One program per length from minFields to maxFields, and none if min exceeds max. Each
        // program keeps a pointer to rules, which must outlive the programs.
        for (int b = search.minFields; b <= search.maxFields; ++b) programs.push_back({b, &rules, data});
    }
}

double TimeSearchPass(const std::vector<RotationProgramInput>& programs, std::vector<double>* each) {
    double total = 0.0;
    if (each) each->resize(programs.size());
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const double s = TimeSearch(programs[i]);
        total += s;
        if (each) (*each)[i] = s;
    }
    return total;
}

ComparisonFigures CompareSearchWithGlpk(const std::vector<RotationProgramInput>& programs,
                                        const ComparisonOptions& options) {
    ComparisonFigures figures;
    figures.programs = int(programs.size());

    // Every program: the search against GLPK, on several threads, not timed.
    std::vector<char> within(programs.size(), 0);
    if (options.check) {
        std::atomic<std::size_t> next{0};
        std::mutex merge;
        auto work = [&] {
            int mismatches = 0;
            double largest = 0.0;
            // fetch_add hands each index to exactly one thread, so threads share the work without
            // a lock until the merge.
            for (std::size_t i; (i = next.fetch_add(1)) < programs.size();) {
                const RotationProgramInput& input = programs[i];
                const RotationResult search = SearchRotation(input.b, *input.rules, input.data);
                RecordedProgram program;
                if (!BuildForGlpk(input, program)) {
                    // When GLPK's build is refused for size, the search must also report the
                    // program too large; otherwise it counts as a mismatch.
                    mismatches += !search.outcome.tooLarge();
                    continue;
                }
                within[i] = 1;
                double objective = 0.0;
                const bool solved = SolveWithGlpk(program, objective);
                // Search status 0 means solved; the two must agree on whether an optimum exists.
                if (solved != (search.outcome.status == 0)) {
                    ++mismatches;
                    continue;
                }
                if (!solved) continue;
                // GLPK minimises, so its objective is negated before it is compared with the
                // search's value. A relative difference above 1e-9 counts as a mismatch.
                const double difference = RelativeDifference(-objective, search.value);
                largest = std::max(largest, difference);
                mismatches += difference > 1e-9;
            }
            // Each thread merges its own tallies once, at the end, under the mutex.
            std::lock_guard lock(merge);
            figures.mismatches += mismatches;
            figures.largestRelativeDifference = std::max(figures.largestRelativeDifference, largest);
        };
        std::vector<std::thread> pool;
        for (int t = 0; t < std::max(1, options.threads); ++t) pool.emplace_back(work);
        for (auto& thread : pool) thread.join();
    }
    std::vector<std::size_t> inLimit;
    // With the check off, within stays all zero, so inLimit is empty and the sample below is
    // skipped.
    for (std::size_t i = 0; i < programs.size(); ++i)
        if (within[i]) inLimit.push_back(i);
    figures.withinLimit = int(inLimit.size());
    if (options.check)
        std::printf("programs: %d, within the solver's limit: %d; against GLPK alone: %d with another status or "
                    "value, largest relative difference of the values %.3g\n",
                    figures.programs, figures.withinLimit, figures.mismatches, figures.largestRelativeDifference);
    else
        std::printf("programs: %d; not compared with GLPK (--check 0)\n", figures.programs);

    // The search over every program on one thread, best of the rounds per program (a busy
    // machine takes the thread away now and then).
    {
        std::vector<double> each(programs.size(), 1e300);
        double bestTotal = 1e300;
        std::vector<double> pass;
        for (int round = 0; round < std::max(1, options.rounds); ++round) {
            // The total is the best whole pass, not the sum of each program's best time, so it can
            // exceed that sum.
            bestTotal = std::min(bestTotal, TimeSearchPass(programs, &pass));
            for (std::size_t i = 0; i < programs.size(); ++i) each[i] = std::min(each[i], pass[i]);
        }
        figures.searchAllSeconds = bestTotal;
        std::printf("search over every program, 1 thread, best of %d: %.3f s; per program median %.1f us, "
                    "p99 %.1f us, max %.2f ms\n",
                    std::max(1, options.rounds), figures.searchAllSeconds, 1e6 * Percentile(each, 0.5),
                    1e6 * Percentile(each, 0.99), 1e3 * Percentile(each, 1.0));
    }

    // A fixed sample, GLPK and the search in turn on each program, best of the rounds.
    const std::size_t sampleSize = std::min<std::size_t>(std::size_t(std::max(options.sampleSize, 0)), inLimit.size());
    if (sampleSize == 0) return figures;
    std::vector<std::size_t> sample(sampleSize);
    std::vector<RecordedProgram> recorded(sampleSize);
    for (std::size_t k = 0; k < sampleSize; ++k) {
        // Evenly spaced picks: 10 programs within the limit and a sample of 4 give positions 0, 2,
        // 5 and 7.
        sample[k] = inLimit[k * inLimit.size() / sampleSize];
        // Programs are recorded before any timing, so GLPK's time covers only its solve.
        BuildForGlpk(programs[sample[k]], recorded[k]);
    }
    const int rounds = std::max(1, options.rounds);
    std::vector<double> bestGlpk(sampleSize, 1e300), bestSearch(sampleSize, 1e300);
    double bestGlpkTotal = 1e300, bestSearchTotal = 1e300;
    for (int round = 0; round < rounds; ++round) {
        double glpkTotal = 0.0, searchTotal = 0.0;
        for (std::size_t k = 0; k < sampleSize; ++k) {
            auto timeGlpk = [&] {
                double objective = 0.0;
                const auto start = Clock::now();
                SolveWithGlpk(recorded[k], objective);
                const double s = Seconds(Clock::now() - start);
                glpkTotal += s;
                bestGlpk[k] = std::min(bestGlpk[k], s);
            };
            auto timeSearch = [&] {
                const double s = TimeSearch(programs[sample[k]]);
                searchTotal += s;
                bestSearch[k] = std::min(bestSearch[k], s);
            };
            // The order alternates by program and round, so neither side always runs second on the
            // other's warm caches.
            if ((k + std::size_t(round)) % 2) {
                timeGlpk();
                timeSearch();
            } else {
                timeSearch();
                timeGlpk();
            }
        }
        std::printf("  sample round %d: GLPK alone %.3f s, search %.4f s\n", round + 1, glpkTotal, searchTotal);
        // Best of the round totals, as for the search pass.
        bestGlpkTotal = std::min(bestGlpkTotal, glpkTotal);
        bestSearchTotal = std::min(bestSearchTotal, searchTotal);
    }
    std::printf("sample of %zu programs, interleaved, best of %d: GLPK alone %.3f s (median %.2f ms), search "
                "%.4f s (median %.1f us, p99 %.1f us, max %.2f ms); ratio search / GLPK %.5f\n",
                sampleSize, rounds, bestGlpkTotal, 1e3 * Percentile(bestGlpk, 0.5), bestSearchTotal,
                1e6 * Percentile(bestSearch, 0.5), 1e6 * Percentile(bestSearch, 0.99),
                1e3 * Percentile(bestSearch, 1.0), bestSearchTotal / bestGlpkTotal);
    return figures;
}

}  // namespace velm::agro::bench
