// Benchmark: LandValuation files for many parcels (default 500,000) built through the typed
// bindings and written as the results export writes them (a new document above 4,500,000
// characters), against the same elements written with xmlTextWriter directly. Each variant
// runs in a child process of its own, so that its peak memory (ru_maxrss) is its own.
//
// Usage: bench_xml_bindings [parcels] [folder for the output files] [bindings|writer]
// Each variant runs three times, alternating with the others; the fastest run of each is
// reported (the machine may be shared). With a variant named, only that one runs, once, in
// this process (for profilers).

#include "ExportRuns.h"
#include "ParcelRows.h"

#include "xml/exchange/AllocatorTuning.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velm::bench;

namespace {

struct Measured {
    double seconds = 0;     // wall clock
    double cpuSeconds = 0;  // user + system time of the child
    long peakKb = 0;
    long pageFaults = 0;  // minor faults: memory first touched
    ExportResult result;
    bool ok = false;
};

// Runs the work in a child process; its time comes back through a pipe, its peak memory
// from the kernel's accounting of the child.
Measured RunInChild(const std::function<ExportResult()>& work)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        QElapsedTimer timer;
        timer.start();
        Measured m;
        try {
            m.result = work();
            m.ok = true;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "error: %s\n", e.what());
        }
        m.seconds = double(timer.nsecsElapsed()) / 1e9;
        [[maybe_unused]] auto n = write(fds[1], &m, sizeof m);
        close(fds[1]);
        _exit(m.ok ? 0 : 1);
    }
    close(fds[1]);
    Measured m;
    if (read(fds[0], &m, sizeof m) != sizeof m)
        m.ok = false;
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    m.peakKb = usage.ru_maxrss;
    m.pageFaults = usage.ru_minflt;
    m.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                   + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return m;
}

bool SameFiles(const QString& a, const QString& b, int files)
{
    for (int n = 1; n <= files; ++n) {
        QFile fa(OutputFileName(a, n)), fb(OutputFileName(b, n));
        if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
            return false;
        while (!fa.atEnd())
            if (fa.read(1 << 20) != fb.read(1 << 20))
                return false;
        if (!fb.atEnd())
            return false;
    }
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
    velm::xml::exchange::TuneAllocatorForDocuments();  // as the program runs
    const int parcels = argc > 1 ? std::atoi(argv[1]) : 500000;
    QTemporaryDir temp(argc > 2 ? QString::fromLocal8Bit(argv[2]) + "/bench_xml_XXXXXX" : QString());
    const QString bindingsDir = temp.filePath("bindings"), writerDir = temp.filePath("writer");
    QDir().mkpath(bindingsDir);
    QDir().mkpath(writerDir);

    if (argc > 3) {
        const bool viaBindings = std::strcmp(argv[3], "bindings") == 0;
        const ExportResult r = viaBindings ? ExportThroughBindings(parcels, bindingsDir)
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
    Measured rows, writer, bindings;
    for (int repeat = 0; repeat < 3; ++repeat) {
        fastest(rows, RunInChild([&] {
            qint64 sum = 0;
            for (int i = 0; i < parcels; ++i)
                sum += MakeParcelRow(i, parcels).number.size();
            return ExportResult{0, sum};
        }));
        fastest(writer, RunInChild([&] { return ExportWithTextWriter(parcels, writerDir); }));
        fastest(bindings, RunInChild([&] { return ExportThroughBindings(parcels, bindingsDir); }));
    }

    Print("rows only (input generation)", rows);
    Print("xmlTextWriter directly (baseline)", writer);
    Print("typed bindings, as the export", bindings);
    const bool same = writer.ok && bindings.ok && writer.result.files == bindings.result.files
                      && SameFiles(writerDir, bindingsDir, writer.result.files);
    std::printf("time ratio bindings / xmlTextWriter: %.2f wall, %.2f cpu\n", bindings.seconds / writer.seconds,
                bindings.cpuSeconds / writer.cpuSeconds);
    std::printf("peak memory above input generation: bindings %.1f MB, xmlTextWriter %.1f MB\n",
                (bindings.peakKb - rows.peakKb) / 1024.0, (writer.peakKb - rows.peakKb) / 1024.0);
    std::printf("output files identical: %s\n", same ? "yes" : "NO");
    return same ? 0 : 1;
}
