/*
 * Creates the district-mapping dialog once, registers its grid build as the window's prepare step,
 * then creates the history viewer.
 */
#include "ShellGridDialogs.h"
#include "formCadastrToKLADR.h"
#include "formLogs.h"
#include "core/shell/MainWindow.h"

namespace velm {

void RegisterShellGridDialogs(TWndMain* window) {
    if (!frmCadastrToKLADR) {
        frmCadastrToKLADR = new TfrmCadastrToKLADR(window);
        // Clearing the global when the dialog is destroyed lets a later call create a new one.
        QObject::connect(frmCadastrToKLADR, &QObject::destroyed, [] { frmCadastrToKLADR = nullptr; });
    }
    if (window) window->SetPrepareStep(TWndMain::BuildCadastrToKLADRGrid, [] {
        if (frmCadastrToKLADR) frmCadastrToKLADR->BuildGrid();
    });
    CreateHistoryViewer(window);
}

}  // namespace velm
