// Agricultural run benchmark: a generated district of soil rows valued end to end (reading the
// rows and the reference, normative yields, humus balance, the rotation search over every length,
// the land-use choice and the write-back), on one thread and on every core, against the search
// alone over the same programs; the programs are also checked against GLPK alone and a sample
// of them timed against it.
//
//   bench_agro_run [--rows 5000] [--users 50] [--zones 12] [--min 6] [--max 10] [--threads 0]
//                  [--sample 1000] [--rounds 3] [--check-threads 4] [--check 1]
//   bench_agro_run --write project.velm [--rows 5000] [--users 50] [--zones 12]
//     only writes the generated project there (for trying the run through the window)
#include "BenchProject.h"
#include "platform/AllocatorTuning.h"
#include "PeakMemory.h"
#include "SearchComparison.h"

#include "agro/rotation/SolverBridge.h"
#include "agro/run/SpecificValueRun.h"
#include "core/ChangeHistory.h"
#include "core/DataMode.h"
#include "platform/AppMessageBox.h"
#include "platform/db/Statement.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

using namespace velm;
using namespace velm::agro;
using namespace velm::agro::bench;

namespace {

int Option(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
    return fallback;
}

const char* TextOption(int argc, char** argv, const char* name) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    return nullptr;
}

long PeakMemoryMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Every stored result of the soil rows, one line per row in key order.
QStringList StoredResults() {
    QStringList columns{QStringLiteral("CalcPrigodn"), QStringLiteral("quote(SCCost)")};
    for (int k = 1; k <= 14; ++k) columns << QStringLiteral("quote(VP%1)").arg(k);
    for (int f = 1; f <= 20; ++f) columns << QStringLiteral("VY%1").arg(f);
    db::Statement s = dm->ADOConnection.prepare(QStringLiteral("SELECT ") + columns.join(QStringLiteral(" || ',' || ")) +
                                                QStringLiteral(" FROM ZorPochvy ORDER BY ZorID, RegPochvaID, AgroZoneNo"));
    QStringList lines;
    while (s.step()) lines << s.text(0);
    return lines;
}

void ClearResults() {
    QStringList sets{QStringLiteral("CalcPrigodn = 0"), QStringLiteral("SCCost = NULL")};
    for (int k = 1; k <= 14; ++k) sets << QStringLiteral("VP%1 = 0").arg(k);
    for (int f = 1; f <= 20; ++f) sets << QStringLiteral("VY%1 = 0").arg(f);
    dm->ADOConnection.exec(QStringLiteral("UPDATE ZorPochvy SET ") + sets.join(QStringLiteral(", ")));
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

QByteArray LoadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?\n");
}

// The run alone, in a process of its own started for it: the project opened, the district valued
// once, the process's peak memory printed ("<seconds> <peak KB> <peak KB after the open> <rows>").
// Nothing of the benchmark (its copy of the programs, GLPK) is in this process.
int RunOnly(const QString& path, int threads, int minFields, int maxFields) {
    Tdm module;
    dm = &module;
    CurrentDBDir = QFileInfo(path).absolutePath() + QLatin1Char('/');
    CurrentDBName = QFileInfo(path).fileName();
    if (!dm->OpenDatabase()) return 1;
    nMinFields = minFields;
    nMaxFields = maxFields;
    CurrentOperation.ObjectProgName = QStringLiteral("aZorPochvyUPKS");
    const long opened = OwnPeakMemoryKb();
    ComputeOptions options;
    options.threads = threads;
    const auto start = std::chrono::steady_clock::now();
    const SpecificValueOutcome outcome = CalcSpecificCost({0, BenchDistrictCode()}, options);
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    std::printf("%.3f %ld %ld %d\n", seconds, OwnPeakMemoryKb(), opened, outcome.rowsWritten);
    dm = nullptr;
    return outcome.status == SpecificValueOutcome::Done ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    velm::TuneAllocatorForDocuments();  // as the program runs
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures appear as each phase ends
    BenchRegionSize size;
    size.rows = Option(argc, argv, "--rows", 5000);
    size.landUsers = Option(argc, argv, "--users", 50);
    size.zones = Option(argc, argv, "--zones", 12);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int threads = Option(argc, argv, "--threads", 0) > 0 ? Option(argc, argv, "--threads", 0) : int(cores);
    SetMessageBoxHook([](const QString& text, int) {
        std::printf("message: %s\n", qPrintable(text));
        return int(ID_OK);
    });

    if (const char* project = TextOption(argc, argv, "--run-only"))
        return RunOnly(QString::fromLocal8Bit(project), threads, Option(argc, argv, "--min", 6), Option(argc, argv, "--max", 10));
    if (const char* target = TextOption(argc, argv, "--write")) {
        WriteBenchProject(QString::fromLocal8Bit(target), size, 2026);
        std::printf("%d soil rows of %d land users written to %s (district %s)\n", size.rows, size.landUsers, target,
                    qPrintable(BenchDistrictCode()));
        return 0;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("region.velm"));
    auto begin = std::chrono::steady_clock::now();
    WriteBenchProject(path, size, 2026);
    std::printf("Agricultural run: %d soil rows of %d land users, %d sub-zones, %u cores; project written in %.2f s\n",
                size.rows, size.landUsers, size.zones, cores, Seconds(std::chrono::steady_clock::now() - begin));

    {
        // The run's own memory, apart from the benchmark's copies: the run alone in a process
        // started for it, on a copy of the project.
        const QString copy = dir.filePath(QStringLiteral("run-only.velm"));
        QFile::copy(path, copy);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--run-only"), copy, QStringLiteral("--threads"), QString::number(threads),
                     QStringLiteral("--min"), QString::number(Option(argc, argv, "--min", 6)), QStringLiteral("--max"),
                     QString::number(Option(argc, argv, "--max", 10))});
        child.waitForFinished(-1);
        // The figures are the child's last line (messages of the run may come before them).
        const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QStringList f = lines.isEmpty() ? QStringList() : lines.last().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (child.exitCode() != 0 || f.size() < 4) {
            std::printf("error: the run alone failed\n");
            return 1;
        }
        std::printf("the run alone in its own process, %d threads: %.3f s, peak %.1f MB (%.1f MB once the project was "
                    "open), %d rows written, load average %s",
                    threads, f[0].toDouble(), f[1].toLong() / 1024.0, f[2].toLong() / 1024.0, f[3].trimmed().toInt(),
                    LoadAverage().constData());
    }

    Tdm module;
    dm = &module;
    CurrentDBDir = QFileInfo(path).absolutePath() + QLatin1Char('/');
    CurrentDBName = QFileInfo(path).fileName();
    if (!dm->OpenDatabase()) {
        std::printf("error: the project did not open\n");
        return 1;
    }
    nMinFields = Option(argc, argv, "--min", 6);
    nMaxFields = Option(argc, argv, "--max", 10);
    CurrentOperation.ObjectProgName = QStringLiteral("aZorPochvyUPKS");
    const SpecificValueRequest district{0, BenchDistrictCode()};
    std::printf("rotation lengths %d..%d\n", nMinFields, nMaxFields);

    // The programs of the run one by one: the search against GLPK alone.
    ComparisonOptions comparison;
    comparison.sampleSize = Option(argc, argv, "--sample", 1000);
    comparison.rounds = Option(argc, argv, "--rounds", 3);
    comparison.threads = Option(argc, argv, "--check-threads", 4);
    comparison.check = Option(argc, argv, "--check", 1) != 0;
    // The programs point to the rules of the prepared run, which lives to the end.
    const SpecificValueRun prepared = SpecificValueRun::Prepare(dm->ADOConnection, district);
    if (!prepared.refusal().isEmpty()) {
        std::printf("refused: %s\n", qPrintable(prepared.refusal()));
        return 1;
    }
    std::vector<RotationProgramInput> programs;
    for (const LandUserRows& user : prepared.landUsers())
        AddRowPrograms(programs, prepared.subZones(), prepared.soilRows(), &user.rows, prepared.searchSettings(),
                       user.rules);
    const ComparisonFigures figures = CompareSearchWithGlpk(programs, comparison);

    // The whole run and the search alone over its programs in turn, best of the rounds each.
    auto run = [&](int threadCount, const std::string& label) {
        double seconds = 1e300, searchSeconds = 1e300;
        SpecificValueOutcome outcome;
        for (int round = 0; round < std::max(1, comparison.rounds); ++round) {
            searchSeconds = std::min(searchSeconds, TimeSearchPass(programs));
            ClearResults();
            ComputeOptions options;
            options.threads = threadCount;
            const auto start = std::chrono::steady_clock::now();
            outcome = CalcSpecificCost(district, options);
            seconds = std::min(seconds, Seconds(std::chrono::steady_clock::now() - start));
            if (outcome.status != SpecificValueOutcome::Done) {
                std::printf("error: the run did not complete\n");
                std::exit(1);
            }
        }
        std::printf("%-40s %9.3f s  search alone, 1 thread %.3f s, ratio %.3f  (%d rows written)\n", label.c_str(),
                    seconds, searchSeconds, seconds / searchSeconds, outcome.rowsWritten);
        return StoredResults();
    };
    const QStringList single = run(1, "VELM run end to end, 1 thread:");
    const QStringList parallel = run(threads, "VELM run end to end, " + std::to_string(threads) + " threads:");
    const bool same = single == parallel;
    std::printf("stored results on %d threads identical to 1 thread: %s\n", threads, same ? "yes" : "NO");
    std::printf("peak memory: %ld MB\n", PeakMemoryMb());
    dm = nullptr;
    return same && figures.mismatches == 0 ? 0 : 2;
}
