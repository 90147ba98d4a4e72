// Opening a large project: from the "Открыть..." command to a ready main window.
//   bench_shell_open [plots]   (default 1,000,000)
// Prints the time and peak memory of the open, and the ratio against the baseline: the data
// module's open routine alone on the same file, measured in the same run.
#include "DataCheck.h"
#include "ShellProject.h"
#include "core/DataMode.h"
#include "core/shell/MainWindow.h"
#include "core/kladr/DataModeKLADR.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/PasswordHash.h"
#include "core/shell/formLogin.h"
#include "platform/AppMessageBox.h"
#include "platform/db/Connection.h"
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include "PeakMemory.h"

using namespace velm;

namespace {
}  // namespace

int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int plots = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
    QTemporaryDir dir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath(QStringLiteral("config")));
    qputenv("VELM_SYSTEM_CONFIG_DIR", dir.filePath(QStringLiteral("system")).toLocal8Bit());
    SetMessageBoxHook([](const QString& text, int) {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
        return int(ID_OK);
    });

    const QString path = dir.filePath(QStringLiteral("Проект.velm"));
    QElapsedTimer build;
    build.start();
    CreateShellProject(path);
    AddPlots(path, plots);
    {
        db::Connection c(path);
        c.exec(QStringLiteral("INSERT INTO ProjectData2 (VarName, VarValue) VALUES ('admin', ?1)"),
               {HashPassword(QStringLiteral("bench"))});
        c.exec(QStringLiteral("UPDATE ProjectData2 SET VarValue = '6800000000000' WHERE VarName = 'KLADR'"));
        // Before anything is timed: the plots are those generated.
        benchdata::CheckPlots(c.handle(), plots, ", CalcNo, Area", [](sqlite3_stmt* st) {
            const long long i = sqlite3_column_int64(st, 0) - 1;
            benchdata::Require(sqlite3_column_int(st, 3) == i % 7 + 1, "a plot's calculation type", benchdata::ColumnText(st, 3));
            benchdata::Require(sqlite3_column_double(st, 4) == 1000.0 + double(i % 500), "a plot's area",
                               benchdata::ColumnText(st, 4));
        });
    }
    std::printf("project: %d plots, %.1f MB, built in %.2f s\n", plots, QFileInfo(path).size() / 1048576.0,
                build.elapsed() / 1000.0);
    const long kbBefore = PeakMemoryKb();

    // The demo classifier beside the program, as at start-up.
    Tdmk classifier;
    dmk = &classifier;
    Tdm module;
    dm = &module;
    CurrentDBDir = dir.path() + QLatin1Char('/');
    CurrentDBName = QFileInfo(path).fileName();

    // Baseline: the data module's open routine alone.
    QElapsedTimer t;
    t.start();
    const bool opened = module.OpenDatabase();
    const double baselineMs = t.nsecsElapsed() / 1e6;
    module.CloseDatabase();
    if (!opened) return 1;

    TWndMain window;
    WndMain = &window;
    window.show();
    app.processEvents();
    SetFileDialogHook([path](FileDialogKind, const QString&) { return path; });
    // The user types the password as soon as the login dialog shows.
    QTimer typist;
    typist.setInterval(1);
    QObject::connect(&typist, &QTimer::timeout, [] {
        if (frmLogin && frmLogin->isVisible()) {
            frmLogin->edUser->setText(QStringLiteral("admin"));
            frmLogin->edPassword->setText(QStringLiteral("bench"));
            frmLogin->bbOk->click();
        }
    });
    typist.start();

    t.restart();
    window.Action(QStringLiteral("aOpen"))->trigger();
    app.processEvents();  // the window repaints once, ready
    const double openMs = t.nsecsElapsed() / 1e6;
    typist.stop();
    if (!window.DatabaseReady) {
        std::fprintf(stderr, "the project did not open\n");
        return 1;
    }
    const long kbAfter = PeakMemoryKb();
    std::printf("baseline (data module open alone): %.1f ms\n", baselineMs);
    std::printf("open command to ready window:      %.1f ms (ratio %.2f; includes the password check)\n", openMs,
                openMs / baselineMs);
    std::printf("peak memory: %.1f MB (%.1f MB before the open)\n", kbAfter / 1024.0, kbBefore / 1024.0);
    std::printf("goal: under 1000 ms and 200 MB -> %s\n", openMs < 1000 && kbAfter < 200 * 1024 ? "met" : "NOT met");
    dm = nullptr;
    dmk = nullptr;
    WndMain = nullptr;
    return 0;
}
