#pragma once

namespace velm {

// Makes AppMessageBox show a modal message box owned by the active window, and the question
// about a row another user changed (db::AskEditConflict) one with its three answers.
void InstallMessageBoxWidget();

}  // namespace velm
