// Another program reading the live project file over and over, for minutes, while the program
// writes into it, reads it back and shows its file choosers on the project's folder.
//   bench_live_file_readers [seconds] [plots]   (default 300 s over 100,000 plots)
// Prints what each side saw; exits with 1 when a count went wrong, the file was damaged or the
// program's locks on the project changed. Run from the repository root, sqlite3 on the PATH.
#include "LiveFileSoak.h"
#include "ShellProject.h"
#include "core/DataMode.h"
#include "core/kladr/DataModeKLADR.h"
#include "platform/AppMessageBox.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

using namespace velm;

int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 300;
    const int plots = argc > 2 ? std::atoi(argv[2]) : 100'000;
    QTemporaryDir dir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath(QStringLiteral("config")));
    qputenv("VELM_SYSTEM_CONFIG_DIR", dir.filePath(QStringLiteral("system")).toLocal8Bit());
    SetMessageBoxHook([](const QString& text, int) {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
        return int(ID_OK);
    });

    const QString path = dir.filePath(QStringLiteral("Проект.velm"));
    CreateShellProject(path);
    AddPlots(path, plots);
    Tdmk classifier;
    dmk = &classifier;
    Tdm module;
    dm = &module;
    CurrentDBDir = dir.path() + QLatin1Char('/');
    CurrentDBName = QFileInfo(path).fileName();
    if (!module.OpenDatabase()) {
        std::fprintf(stderr, "the project did not open\n");
        return 1;
    }
    std::printf("project: %d plots, %.1f MB; soak of %d s\n", plots, QFileInfo(path).size() / 1048576.0, seconds);

    QElapsedTimer t;
    t.start();
    const LiveFileSoakResult r = SoakTheLiveFile(module.ADOConnection, LiveFileSoakPlan{1, seconds, 50, 25});
    std::printf("ran %.0f s: %d transactions, %lld rows written, %d choosers shown and cancelled\n", t.elapsed() / 1000.0,
                r.rounds, static_cast<long long>(r.rowsWritten), r.chooserShows);
    std::printf("the other program: %d read-only opens answered a count\n", r.readerAnswers);
    for (const QString& e : r.readerErrors) std::printf("  it also said: %s\n", e.toUtf8().constData());
    std::printf("counts: %s\n", r.mismatch.isEmpty() ? "every count as committed" : r.mismatch.toUtf8().constData());
    std::printf("integrity: %s; locks on the project and its index %s\n", r.integrity.toUtf8().constData(),
                r.locksKept ? "as at the start" : "CHANGED");
    const bool passed = r.mismatch.isEmpty() && r.integrity == QStringLiteral("ok") && r.locksKept;
    std::printf("soak: %s\n", passed ? "passed" : "FAILED");
    module.CloseDatabase();
    dm = nullptr;
    dmk = nullptr;
    return passed ? 0 : 1;
}
