#pragma once

namespace velm {

// Makes AppMessageBox show a modal message box owned by the active window.
void InstallMessageBoxWidget();

}  // namespace velm
