// Benchmark: LandValuation files for many parcels (default 500,000) written by the results
// export's own writer (a new document above 4,500,000 characters), against the plainest
// buffered writer of the same elements (the baseline), with libxml2's xmlTextWriter beside them.
// All three must write the same bytes. Each variant runs in a child process of its own, so
// that its peak memory (ru_maxrss) is its own.
//
// Usage: bench_xml_bindings [parcels] [folder for the output files] [export|writer|plain]
// Each variant runs three times, alternating with the others; the fastest run of each is
// reported (the machine may be shared). With a variant named, only that one runs, once, in
// this process (for profilers).

#include "ChildRun.h"
#include "ExportRuns.h"
#include "DataCheck.h"
#include "ParcelRows.h"
#include "SameBytes.h"

#include "platform/AllocatorTuning.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace velm::bench;

namespace {

using Measured = ChildRun<ExportResult>;

bool SameFiles(const QString& a, const QString& b, int files)
{
    for (int n = 1; n <= files; ++n)
        if (!SameBytes(OutputFileName(a, n), OutputFileName(b, n)))
            return false;
    return true;
}

void Print(const char* name, const Measured& m)
{
    std::printf("%-34s %7.3f s wall %7.3f s cpu  peak RSS %7.1f MB  %8ld page faults  %3d files  %6.1f MB written%s\n",
                name, m.seconds, m.cpuSeconds, m.peakKb / 1024.0, m.pageFaults, m.result.files,
                m.result.bytes / 1048576.0, m.ok ? "" : "  FAILED");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    velm::TuneAllocatorForDocuments();  // as the program runs
    const int parcels = argc > 1 ? std::atoi(argv[1]) : 500000;
    QTemporaryDir temp(argc > 2 ? QString::fromLocal8Bit(argv[2]) + "/bench_xml_XXXXXX" : QString());
    const QString bindingsDir = temp.filePath("export"), writerDir = temp.filePath("writer"),
                  plainDir = temp.filePath("plain");
    QDir().mkpath(bindingsDir);
    QDir().mkpath(writerDir);
    QDir().mkpath(plainDir);

    // Before anything is timed: the generated parcels have valid numbers in the order of their
    // regions, and values that are their specific value times the area.
    for (const int i : {0, parcels / 2, parcels * 3 / 5, parcels - 1}) {
        const ParcelRow row = MakeParcelRow(i, parcels);
        benchdata::Require(benchdata::IsCadastralNumber(row.number.toStdString()) && row.number.startsWith(row.district + ':')
                               && row.district.startsWith(row.region + ':'),
                           "a parcel's number", row.number.toStdString());
        const double area = 500.0 + (i % 311) * 25.0;
        benchdata::Require(std::fabs(row.cost - row.specific * area) <= 0.005 + 1e-9 * row.cost, "a parcel's value",
                           std::to_string(row.cost));
    }
    if (argc > 3) {
        const ExportResult r = std::strcmp(argv[3], "export") == 0   ? ExportThroughBindings(parcels, bindingsDir)
                               : std::strcmp(argv[3], "plain") == 0 ? ExportWithPlainWriter(parcels, plainDir)
                                                                    : ExportWithTextWriter(parcels, writerDir);
        std::printf("%s: %d files, %lld bytes\n", argv[3], r.files, r.bytes);
        return 0;
    }
    std::printf("LandValuation export of %d parcels (new file above %lld characters, measured every %d parcels);"
                " fastest of 3 runs\n", parcels, kNewFileAbove, kMeasureEvery);
    auto fastest = [](Measured& best, const Measured& run) {
        if (!best.ok || (run.ok && run.seconds < best.seconds))
            best = run;
    };
    Measured rows, writer, bindings, plain;
    for (int repeat = 0; repeat < 3; ++repeat) {
        fastest(rows, RunInChild<ExportResult>([&] {
            qint64 sum = 0;
            for (int i = 0; i < parcels; ++i)
                sum += MakeParcelRow(i, parcels).number.size();
            return ExportResult{0, sum};
        }));
        fastest(plain, RunInChild<ExportResult>([&] { return ExportWithPlainWriter(parcels, plainDir); }));
        fastest(writer, RunInChild<ExportResult>([&] { return ExportWithTextWriter(parcels, writerDir); }));
        fastest(bindings, RunInChild<ExportResult>([&] { return ExportThroughBindings(parcels, bindingsDir); }));
    }

    Print("rows only (input generation)", rows);
    Print("plain buffered writer (baseline)", plain);
    Print("xmlTextWriter directly", writer);
    Print("the export's writer", bindings);
    const bool same = writer.ok && bindings.ok && plain.ok && writer.result.files == bindings.result.files
                      && plain.result.files == bindings.result.files
                      && SameFiles(writerDir, bindingsDir, writer.result.files)
                      && SameFiles(plainDir, bindingsDir, plain.result.files);
    std::printf("time ratio export / plain writer: %.2f wall, %.2f cpu\n", bindings.seconds / plain.seconds,
                bindings.cpuSeconds / plain.cpuSeconds);
    std::printf("time ratio xmlTextWriter / plain writer: %.2f wall, %.2f cpu\n", writer.seconds / plain.seconds,
                writer.cpuSeconds / plain.cpuSeconds);
    std::printf("peak memory above input generation: export %.1f MB, plain writer %.1f MB, xmlTextWriter %.1f MB\n",
                (bindings.peakKb - rows.peakKb) / 1024.0, (plain.peakKb - rows.peakKb) / 1024.0,
                (writer.peakKb - rows.peakKb) / 1024.0);
    std::printf("output files identical: %s\n", same ? "yes" : "NO");
    return same ? 0 : 1;
}
