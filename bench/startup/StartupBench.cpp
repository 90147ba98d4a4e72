// Start-up to the main window's first painted frame and to the first click answered, with the
// whole-country classifier KLADR_large.mdb, against a bare Qt window that reads the same kept copy
// of the classifier and paints once (the floor), and against `mdb-export` of the same file. Each side
// runs in a child process of its own, in turn in every round, so that its peak memory is its own
// (wait4's rusage); the program and the floor are timed from before their start. At the program's
// first frame the bench presses the mouse button over its "Файл" button, as a user who clicks the
// moment the window appears, and the click counts as answered once the menu it opens has painted
// its first frame. Run it on a real X display (DISPLAY=:N QT_QPA_PLATFORM=xcb), where the press is
// sent by the bench through the X server as the pointer's are; offscreen otherwise (the child then
// posts the press to the button).
//
//   bench_startup [path/to/KLADR_large.mdb] [runs]
#include "DataCheck.h"
#include "WindowSystemPress.h"
#include "app/Startup.h"
#include "platform/db/Connection.h"
#include "platform/jet/JetDatabase.h"
#include "VelmTestPaths.h"
#include "core/shell/MainWindow.h"
#include "core/shell/Ribbon.h"
#include "platform/widgets/AfterFirstFrame.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <sqlite3.h>
#include <zlib.h>
#include <algorithm>
#include <ctime>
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
    double cpuSeconds = 0;    // the process's CPU (all its threads) to the first frame
    double clickSeconds = 0;  // to the first click answered (the program's children)
    double clickCpu = 0;
};

// Prints "<what> <CLOCK_MONOTONIC ns> <CPU ns><tail>", so that the parent measures from before it
// started the child; the CPU is the process's to then, all its threads.
void printMark(const char* what, const std::string& tail = {}) {
    timespec now{}, cpu{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    std::printf("%s %lld %lld%s\n", what, static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec, tail.c_str());
    std::fflush(stdout);
}

// Marks the window's first frame, then quits.
void QuitAtFirstFrame(QWidget* window) {
    velm::RunAfterFirstFrame(window, [] {
        printMark("frame");
        QCoreApplication::quit();
    });
}

// Marks the window's first frame, naming where the parent's pointer is to press at once: the
// middle of `button`, whose menu opens on the press (offscreen the child posts the press itself);
// marks the click answered when the menu has painted its first frame, then quits. A press never
// answered fails the child rather than hanging the bench.
void ClickAtFirstFrame(QWidget* window, QToolButton* button) {
    velm::RunAfterFirstFrame(window, [button] {
        velm::RunAfterFirstFrame(button->menu(), [] {
            printMark("click");
            QCoreApplication::quit();
        });
        const std::string place = benchstartup::PressPlace(button);
        printMark("frame", place);
        if (place.empty()) benchstartup::PostPress(button);
        QTimer::singleShot(30000, [] {
            std::fprintf(stderr, "the click at the first frame was never answered\n");
            std::_Exit(3);
        });
    });
}

// The time (from `start`) and the CPU of the mark `what` in the child's output; false without it.
bool readMark(const std::string& out, const char* what, std::chrono::steady_clock::time_point start, double& seconds,
              double& cpu) {
    const std::string key = std::string(what) + ' ';
    const std::size_t at = out.find(key);
    if (at == std::string::npos) return false;
    std::size_t cpuAt = 0;
    const long long ns = std::stoll(out.substr(at + key.size()), &cpuAt);
    const auto mark = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
    seconds = std::chrono::duration<double>(mark - start).count();
    cpu = std::stoll(out.substr(at + key.size() + cpuAt)) / 1e9;
    return true;
}

// Runs a child to its end. With `untilFrame` the child prints when its first frame was painted
// (and when its first click was answered), and the time is measured to then; otherwise to the
// child's exit (its output thrown away). The pointer presses where the child's frame line says.
Run runChild(const std::vector<std::string>& args, bool untilFrame = false,
             benchstartup::WindowSystemPointer* pointer = nullptr) {
    const auto start = std::chrono::steady_clock::now();
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        close(fds[0]);
        dup2(untilFrame ? fds[1] : ::open("/dev/null", O_WRONLY), 1);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buffer[256];
    bool pressed = false;
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
        out.append(buffer, std::size_t(n));
        // The press follows the child's first frame as closely as a reading of the pipe allows.
        const std::size_t at = out.find(" press ");
        if (pointer && !pressed && at != std::string::npos && out.find('\n', at) != std::string::npos) {
            pressed = true;
            if (!pointer->PressAt(out.substr(at + 1, out.find('\n', at) - at - 1)))
                std::fprintf(stderr, "the press could not be sent\n");
        }
    }
    close(fds[0]);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "child %s failed (status %d)\n", args[0].c_str(), status);
        std::exit(1);
    }
    if (untilFrame) {
        Run r{0, ru.ru_maxrss / 1024.0};
        if (!readMark(out, "frame", start, r.seconds, r.cpuSeconds)) {
            std::fprintf(stderr, "child %s painted no frame\n", args[0].c_str());
            std::exit(1);
        }
        readMark(out, "click", start, r.clickSeconds, r.clickCpu);
        return r;
    }
    return {s, ru.ru_maxrss / 1024.0};
}

// The measured side: the program's own start-up, to the first frame of its main window and to
// the answer to a click made at that frame.
int startupChild(int argc, char** argv) {
    velm::ReadFontConfigurationAside();
    QApplication app(argc, argv);
    // "--child complete": every page set up before the window is shown, as before the program
    // left them until after its first frame.
    const bool complete = argc > 2 && std::string(argv[2]) == "complete";
    if (!velm::StartApplication(app, complete ? velm::StartOrder::Complete : velm::StartOrder::FirstFrameFirst)) return 2;
    ClickAtFirstFrame(velm::WndMain, velm::WndMain->Ribbon->MenuButton());
    velm::WndMain->showMaximized();
    const int rc = app.exec();
    velm::StopApplication();
    return rc;
}

// The floor: a bare window over the same kept copy of the classifier, taken as plainly as it can
// be (the image read into SQLite's buffer, its CRC-32, the database taken over, its rows counted).
int floorChild(int argc, char** argv, const char* keptFile) {
    QApplication app(argc, argv);
    QFile f(QString::fromLocal8Bit(keptFile));
    // The kept file ends with the mark's length (8 bytes) and a 16-byte magic; the image comes first.
    const qint64 trailer = 8 + 16;
    if (!f.open(QIODevice::ReadOnly) || f.size() < trailer || !f.seek(f.size() - trailer)) return 4;
    quint64 markBytes = 0;
    if (f.read(reinterpret_cast<char*>(&markBytes), 8) != 8 || markBytes > quint64(f.size() - trailer)) return 4;
    const qint64 size = f.size() - trailer - qint64(markBytes);
    auto* image = static_cast<unsigned char*>(sqlite3_malloc64(sqlite3_uint64(size)));
    if (!image || !f.seek(0) || f.read(reinterpret_cast<char*>(image), size) != size) return 4;
    const uLong crc = crc32_z(0, image, z_size_t(size));
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    if (sqlite3_deserialize(db, "main", image, size, size,
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) != SQLITE_OK)
        return 4;
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM KLADR", -1, &count, nullptr);
    const sqlite3_int64 rows = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : 0;
    sqlite3_finalize(count);
    QWidget window;
    window.setWindowTitle(QStringLiteral("%1 places, CRC %2").arg(rows).arg(qulonglong(crc)));
    // The size the main window opens at: with no window manager (the bench's X server) neither
    // window is maximized, and a window's first frame fills a backing store of its size.
    window.resize(1280, 800);
    QuitAtFirstFrame(&window);
    window.showMaximized();
    const int rc = app.exec();
    sqlite3_close(db);
    return rows > 0 ? rc : 5;
}

Run best(const std::vector<Run>& runs) {
    Run b = runs.front();
    for (const Run& r : runs)
        b.seconds = std::min(b.seconds, r.seconds), b.peakMb = std::max(b.peakMb, r.peakMb),
        b.cpuSeconds = std::min(b.cpuSeconds, r.cpuSeconds), b.clickSeconds = std::min(b.clickSeconds, r.clickSeconds),
        b.clickCpu = std::min(b.clickCpu, r.clickCpu);
    return b;
}

// The median over the rounds of what `of` gives for a round of the program against the floor's
// round run beside it.
double medianRatio(const std::vector<Run>& program, const std::vector<Run>& floor, double (*of)(const Run&, const Run&)) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < program.size() && i < floor.size(); ++i) ratios.push_back(of(program[i], floor[i]));
    std::sort(ratios.begin(), ratios.end());
    const std::size_t n = ratios.size();
    return n == 0 ? 0 : n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
}

double clickToFloorFrame(const Run& p, const Run& f) { return p.clickSeconds / f.seconds; }
double frameToFloorFrame(const Run& p, const Run& f) { return p.seconds / f.seconds; }
double clickCpuToFloorCpu(const Run& p, const Run& f) { return p.clickCpu / f.cpuSeconds; }

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--child") return startupChild(argc, argv);
    if (argc > 2 && std::string(argv[1]) == "--floor") return floorChild(argc, argv, argv[2]);

    const QString kladr = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                   : OutsideTestData(QStringLiteral("fixtures/jet/KLADR_large.mdb"));
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    if (!QFile::exists(kladr)) {
        std::fprintf(stderr, "no classifier at %s: the bench %s\n", qPrintable(kladr),
                     OutsideTestDataMissing(QStringLiteral("fixtures/jet/KLADR_large.mdb")).c_str());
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

    benchstartup::WindowSystemPointer pointer;
    std::vector<Run> app, first, bare, baseline, whole;
    for (int i = 0; i < runs; ++i) {
        // A first start (or one after the classifier changed) reads the file and keeps its copy;
        // every start after it takes the kept copy.
        QFile::remove(keptCopy);
        first.push_back(runChild({argv[0], "--child"}, true, &pointer));
        app.push_back(runChild({argv[0], "--child"}, true, &pointer));
        bare.push_back(runChild({argv[0], "--floor", keptCopy.toStdString()}, true));
        whole.push_back(runChild({argv[0], "--child", "complete"}, true, &pointer));
        baseline.push_back(runChild({"mdb-export", kladr.toStdString(), "KLADR"}));
    }
    const Run a = best(app), f = best(first), w = best(bare), b = best(baseline), c = best(whole);
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    loadavg.open(QIODevice::ReadOnly);
    std::printf("classifier: %s (best of %d interleaved runs, platform %s, the click %s), load average %s",
                qPrintable(kladr), runs, qgetenv("QT_QPA_PLATFORM").constData(),
                pointer.Ready() ? "pressed through the X server" : "posted to the button", loadavg.readAll().constData());
    std::printf("%-44s %9s %9s %10s %13s %13s\n", "", "frame (s)", "click (s)", "peak (MB)", "CPU to frame",
                "CPU to click");
    std::printf("%-44s %9.3f %9s %10.1f\n", "mdb-export (to its end)", b.seconds, "", b.peakMb);
    std::printf("%-44s %9.3f %9s %10.1f %13.3f\n", "bare window over the kept copy (floor)", w.seconds, "", w.peakMb,
                w.cpuSeconds);
    const auto row = [](const char* what, const Run& r) {
        std::printf("%-44s %9.3f %9.3f %10.1f %13.3f %13.3f\n", what, r.seconds, r.clickSeconds, r.peakMb, r.cpuSeconds,
                    r.clickCpu);
    };
    row("first start-up (reads the file)", f);
    row("start-up (kept copy)", a);
    row("the same with every page before the frame", c);
    std::printf("first answered click against the floor's first frame: best %.2fx, median of rounds %.2fx "
                "(goal: at most 1.3x); with every page before the frame %.2fx, median %.2fx\n",
                a.clickSeconds / w.seconds, medianRatio(app, bare, clickToFloorFrame), c.clickSeconds / w.seconds,
                medianRatio(whole, bare, clickToFloorFrame));
    std::printf("first frame against the floor's: best %.2fx, median %.2fx; CPU to the click %.2fx the floor's CPU "
                "to its frame (median %.2fx); first start-up %.2fx mdb-export\n",
                a.seconds / w.seconds, medianRatio(app, bare, frameToFloorFrame), a.clickCpu / w.cpuSeconds,
                medianRatio(app, bare, clickCpuToFloorCpu), f.seconds / b.seconds);
    return 0;
}
