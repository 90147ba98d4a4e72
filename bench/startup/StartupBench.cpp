// Start-up to the first shown main window with the whole-country classifier KLADR_large.mdb,
// against `mdb-export` of the same file. Each side runs in a child process of its own so that
// its peak memory is its own (wait4's rusage).
//
//   bench_startup [path/to/KLADR_large.mdb] [runs]
#include "DataCheck.h"
#include "app/Startup.h"
#include "platform/db/Connection.h"
#include "platform/jet/JetDatabase.h"
#include "VelmTestPaths.h"
#include "core/shell/MainWindow.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Run {
    double seconds;
    double peakMb;
};

Run runChild(const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int devnull = ::open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "child %s failed (status %d)\n", args[0].c_str(), status);
        std::exit(1);
    }
    return {s, ru.ru_maxrss / 1024.0};
}

// The measured side: the program's own start-up, ended as soon as the main window is shown.
int startupChild(int argc, char** argv) {
    QApplication app(argc, argv);
    if (!velm::StartApplication(app)) return 2;
    velm::WndMain->show();
    QApplication::processEvents();
    const bool shown = velm::WndMain->isVisible();
    velm::StopApplication();
    return shown ? 0 : 3;
}

Run best(const std::vector<Run>& runs) {
    Run b = runs.front();
    for (const Run& r : runs) b.seconds = std::min(b.seconds, r.seconds), b.peakMb = std::max(b.peakMb, r.peakMb);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--child") return startupChild(argc, argv);

    const QString kladr = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                   : QStringLiteral(VELM_FIXTURES_DIR "/jet/KLADR_large.mdb");
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    if (!QFile::exists(kladr)) {
        std::fprintf(stderr, "no classifier at %s\n", qPrintable(kladr));
        return 1;
    }
    {
        // Before anything is timed: the file holds the classifier, places with valid codes.
        velm::db::Connection mem(QString(), velm::db::Connection::Mode::Memory);
        benchdata::Require(velm::jet::JetDatabase(kladr).copyTable(QStringLiteral("KLADR"), mem) > 0,
                           "the classifier's table is empty");
        benchdata::CheckRows(mem.handle(), "SELECT CODE FROM KLADR ORDER BY rowid LIMIT 3", [](sqlite3_stmt* st) {
            benchdata::Require(benchdata::IsAddressCode(benchdata::ColumnText(st, 0)), "a place's code",
                               benchdata::ColumnText(st, 0));
        }, 3);
    }
    // The program finds the classifier through the computer-wide setting "KLADRPath".
    QTemporaryDir folder, config;
    QFile::link(QFileInfo(kladr).absoluteFilePath(), folder.filePath("KLADR.mdb"));
    QDir(config.path()).mkpath("VELM");
    {
        QFile ini(config.filePath("VELM/VELM 3.1.conf"));
        ini.open(QIODevice::WriteOnly);
        ini.write(("[General]\nKLADRPath=" + folder.path() + "\n").toUtf8());
    }
    setenv("VELM_SYSTEM_CONFIG_DIR", config.path().toLocal8Bit().constData(), 1);
    // The user's settings folder, where the program keeps its copy of the classifier.
    QTemporaryDir userConfig;
    setenv("XDG_CONFIG_HOME", userConfig.path().toLocal8Bit().constData(), 1);
    const QString keptCopy = userConfig.filePath("VELM/KLADR.copy");
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    std::vector<Run> app, first, baseline;
    for (int i = 0; i < runs; ++i) {
        // A first start (or one after the classifier changed) reads the file and keeps its copy;
        // every start after it takes the kept copy.
        QFile::remove(keptCopy);
        first.push_back(runChild({argv[0], "--child"}));
        app.push_back(runChild({argv[0], "--child"}));
        baseline.push_back(runChild({"mdb-export", kladr.toStdString(), "KLADR"}));
    }
    const Run a = best(app), f = best(first), b = best(baseline);
    std::printf("classifier: %s (best of %d runs)\n", qPrintable(kladr), runs);
    std::printf("%-34s %9s %10s\n", "", "time (s)", "peak (MB)");
    std::printf("%-34s %9.3f %10.1f\n", "mdb-export (baseline)", b.seconds, b.peakMb);
    std::printf("%-34s %9.3f %10.1f\n", "first start-up (reads the file)", f.seconds, f.peakMb);
    std::printf("%-34s %9.3f %10.1f\n", "start-up to the shown main window", a.seconds, a.peakMb);
    std::printf("ratio to the baseline: %.2fx (goal: within 2x and under 150 MB); first start-up %.2fx\n",
                a.seconds / b.seconds, f.seconds / b.seconds);
    return 0;
}
