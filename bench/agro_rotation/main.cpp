// Crop-rotation benchmark: the rotation programs of a generated region solved by the exact
// rotation search against the same programs handed straight to GLPK, and the whole rotation
// search (every length, land-use choice) single-threaded and on every core.
//
//   bench_agro_rotation [--rows 5000] [--zones 12] [--min 6] [--max 10] [--threads 0]
//                       [--sample 1000] [--rounds 3] [--check-threads 4] [--check 1]
#include "DataCheck.h"
#include "RegionGenerator.h"
#include "SearchComparison.h"

#include "agro/rotation/LandUse.h"
#include "agro/rotation/SolverBridge.h"

#include <QCoreApplication>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

using namespace velm::agro;
using namespace velm::agro::bench;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long PeakMemoryMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

int Option(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
    return fallback;
}

bool SameResults(const BatchResult& a, const BatchResult& b) {
    if (a.rows.size() != b.rows.size()) return false;
    for (std::size_t i = 0; i < a.rows.size(); ++i) {
        const auto &x = a.rows[i], &y = b.rows[i];
        if (x.valued != y.valued || x.landUse != y.landUse || x.value != y.value ||
            x.cropNumbers != y.cropNumbers || x.shares != y.shares)
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures appear as each phase ends
    const int rowCount = Option(argc, argv, "--rows", 5000);
    const int zoneCount = Option(argc, argv, "--zones", 12);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int threads = Option(argc, argv, "--threads", 0) > 0 ? Option(argc, argv, "--threads", 0) : int(cores);
    ComparisonOptions comparison;
    comparison.sampleSize = Option(argc, argv, "--sample", 1000);
    comparison.rounds = Option(argc, argv, "--rounds", 3);
    comparison.threads = Option(argc, argv, "--check-threads", 4);
    comparison.check = Option(argc, argv, "--check", 1) != 0;

    const Region region = GenerateRegion(rowCount, zoneCount, 2026);
    // Before anything is timed: the region has its rows and sub-zones, each row of a sub-zone
    // that exists, with yields and costs of the crops of its zone's rotation.
    benchdata::Require(int(region.rows.size()) == rowCount && int(region.zones.size()) == zoneCount, "the region's size");
    for (size_t r = 0; r < region.rows.size(); r += std::max<size_t>(1, region.rows.size() / 9)) {
        const SoilRowData& row = region.rows[r];
        benchdata::Require(row.subZoneNo >= 1 && row.subZoneNo <= zoneCount, "a row's sub-zone", std::to_string(row.subZoneNo));
        double yields = 0, costs = 0;
        for (const double y : row.yields) yields += y;
        for (const double c : row.costs) costs += c;
        benchdata::Require(yields > 0 && costs > 0, "a row's yields and costs", std::to_string(r));
    }
    BatchSettings settings;
    settings.search.pp = 15.0;
    settings.search.minFields = Option(argc, argv, "--min", 6);
    settings.search.maxFields = Option(argc, argv, "--max", 10);
    settings.kk = 0.03;
    std::atomic<int> progress{0};
    settings.progress = &progress;
    std::printf("Crop rotations: %d soil rows, %d sub-zones, lengths %d..%d, %u cores\n", rowCount,
                zoneCount, settings.search.minFields, settings.search.maxFields, cores);

    // The programs one by one: the search against GLPK alone.
    std::vector<RotationProgramInput> programs;
    AddRowPrograms(programs, region.zones, region.rows, nullptr, settings.search, settings.search.rules);
    const ComparisonFigures figures = CompareSearchWithGlpk(programs, comparison);

    // The whole rotation search with the land-use choice, one thread and then every core.
    auto run = [&](int threadCount, const char* label) {
        settings.threads = threadCount;
        const auto begin = std::chrono::steady_clock::now();
        BatchResult result = CalcCropRotationsBatch(region.zones, region.rows, settings);
        const double seconds = Seconds(begin);
        if (!result.error.isEmpty()) {
            std::printf("error: %s\n", qPrintable(result.error));
            std::exit(1);
        }
        std::printf("%-34s %9.3f s %9.1f programs/s  ratio to the search alone %.3f\n", label, seconds,
                    result.tally.programs / seconds, seconds / figures.searchAllSeconds);
        return result;
    };
    const BatchResult single = run(1, "VELM rotation search, 1 thread:");
    const std::string label = "VELM rotation search, " + std::to_string(threads) + " threads:";
    const BatchResult parallel = run(threads, label.c_str());
    const bool same = SameResults(single, parallel);
    std::printf("results on %d threads identical to 1 thread: %s\n", threads, same ? "yes" : "NO");
    std::printf("programs not solved (fallback): %d of %d; %s\n", single.tally.notSolved,
                single.tally.programs, qPrintable(single.refusalReport()));
    std::printf("peak memory: %ld MB\n", PeakMemoryMb());
    return same && figures.mismatches == 0 ? 0 : 2;
}
