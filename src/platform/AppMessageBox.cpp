#include "AppMessageBox.h"
#include <QApplication>
#include <QMessageBox>

namespace velm {

namespace {
MessageBoxHook& hookRef() {
    static MessageBoxHook hook;
    return hook;
}
}  // namespace

QString AppTitle() { return QStringLiteral("ВЕЛМ-С"); }

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
    MessageBoxHook old = std::move(hookRef());
    hookRef() = std::move(hook);
    return old;
}

int AppMessageBox(const QString& text, int kind) {
    if (hookRef()) return hookRef()(text, kind);
    const bool yesNo = kind == MB_QUESTION || kind == MB_ERROR_YESNO;
    QMessageBox::Icon icon = QMessageBox::Information;
    if (kind == MB_ERROR || kind == MB_ERROR_YESNO) icon = QMessageBox::Critical;
    else if (kind == MB_QUESTION) icon = QMessageBox::Question;
    QMessageBox box(icon, AppTitle(), text,
                    yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok,
                    QApplication::activeWindow());
    const int r = box.exec();
    if (r == QMessageBox::Yes) return ID_YES;
    if (r == QMessageBox::No) return ID_NO;
    return ID_OK;
}

}  // namespace velm
