#pragma once
// The main window of the agricultural screenshot programs: the administrator logged in, every
// message answered "Да", the agricultural pages registered, shown at 1600 x 900 over the open
// project.
#include "agro/forms/AgroPages.h"
#include "core/shell/MainWindow.h"
#include "core/shell/formLogin.h"
#include "platform/AppMessageBox.h"

namespace velm {

inline void ShowScreensWindow(TWndMain& window) {
    SetMessageBoxHook([](const QString&, int) { return int(ID_YES); });
    IsAdmin = true;
    WndMain = &window;
    window.DatabaseReady = true;
    RegisterAgroPages(&window);
    window.resize(1600, 900);
    window.show();
    window.PrepareTables();
}

}  // namespace velm
