#pragma once
// The page benchmarks' setting: a project file opened into the data module and a main window
// shown over it for the administrator (run with the offscreen platform).
#include "core/DataMode.h"
#include "core/shell/MainWindow.h"
#include "core/shell/formLogin.h"
#include <QApplication>
#include <QFileInfo>
#include <cstdio>
#include <functional>
#include <memory>

// Makes `module` the data module and opens the project at `path` in it; false (with a line on
// stderr) when the project does not open.
inline bool OpenBenchProject(velm::Tdm& module, const QString& path) {
    velm::dm = &module;
    velm::CurrentDBDir = QFileInfo(path).absolutePath() + QLatin1Char('/');
    velm::CurrentDBName = QFileInfo(path).fileName();
    if (velm::dm->OpenDatabase()) return true;
    std::fprintf(stderr, "project not opened\n");
    return false;
}

// The main window over the open project, shown, with the pages that `registerPages` creates.
inline std::unique_ptr<velm::TWndMain> ShowBenchWindow(const std::function<void(velm::TWndMain*)>& registerPages) {
    velm::IsAdmin = true;
    auto window = std::make_unique<velm::TWndMain>();
    velm::WndMain = window.get();
    window->DatabaseReady = true;
    registerPages(window.get());
    window->PrepareTables();
    window->resize(1500, 950);
    window->show();
    QApplication::processEvents();
    return window;
}
