#pragma once
#include <QString>
#include <functional>

namespace velm {

// Message-box kinds, as the Windows flags the program was written with.
enum MessageKind : int {
    MB_ERROR = 16,          // error icon, OK
    MB_INFO = 64,           // information icon, OK
    MB_QUESTION = 36,       // question icon, Yes and No
    MB_ERROR_YESNO = 20,    // error icon, Yes and No
    MB_DEFBUTTON2 = 256,    // added to a question: No is the default button (a destructive question)
};

// Button codes returned.
enum MessageResult : int { ID_OK = 1, ID_YES = 6, ID_NO = 7 };

// The application title every message box is captioned with.
QString AppTitle();

// Shows a modal message box owned by the active window and returns the button pressed.
// Without a presenter (a run without windows) the text goes to the log, and a question is
// answered No.
int AppMessageBox(const QString& text, int kind);

// Tests answer message boxes through this hook: while it is set, no box is shown and the
// hook's result is returned. Returns the previous hook.
using MessageBoxHook = std::function<int(const QString& text, int kind)>;
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// The real boxes: start-up installs them (InstallMessageBoxWidget); a test hook takes
// precedence. Returns the previous presenter.
MessageBoxHook SetMessageBoxPresenter(MessageBoxHook presenter);

}  // namespace velm
