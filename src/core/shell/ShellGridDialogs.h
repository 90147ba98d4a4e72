#pragma once

namespace velm {
class TWndMain;

// Creates the shell's dialogs that work on the data grid (the cadastral-district mapping and
// the change-history viewer) once, and hooks them into the window.
void RegisterShellGridDialogs(TWndMain* window);

}  // namespace velm
