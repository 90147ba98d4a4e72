#include "AppMessageBox.h"
#include <QDebug>

namespace velm {

namespace {
MessageBoxHook& hookRef() {
    static MessageBoxHook hook;
    return hook;
}
MessageBoxHook& presenterRef() {
    static MessageBoxHook presenter;
    return presenter;
}
}  // namespace

QString AppTitle() { return QStringLiteral("ВЕЛМ-С"); }

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) { return std::exchange(hookRef(), std::move(hook)); }

MessageBoxHook SetMessageBoxPresenter(MessageBoxHook presenter) {
    return std::exchange(presenterRef(), std::move(presenter));
}

int AppMessageBox(const QString& text, int kind) {
    if (hookRef()) return hookRef()(text, kind);
    if (presenterRef()) return presenterRef()(text, kind);
    // No window to ask in: the message goes to the log and a question gets the cautious answer.
    qWarning().noquote() << AppTitle() << text;
    const int question = kind & ~MB_DEFBUTTON2;
    return question == MB_QUESTION || question == MB_ERROR_YESNO ? ID_NO : ID_OK;
}

}  // namespace velm
