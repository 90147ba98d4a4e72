#include "MessageBoxWidget.h"
#include "platform/AppMessageBox.h"
#include <QApplication>
#include <QMessageBox>

namespace velm {

namespace {
int showBox(const QString& text, int flags) {
    const int kind = flags & ~MB_DEFBUTTON2;
    const bool yesNo = kind == MB_QUESTION || kind == MB_ERROR_YESNO;
    QMessageBox::Icon icon = QMessageBox::Information;
    if (kind == MB_ERROR || kind == MB_ERROR_YESNO)
        icon = QMessageBox::Critical;
    else if (kind == MB_QUESTION)
        icon = QMessageBox::Question;
    QMessageBox box(icon, AppTitle(), text, yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok,
                    QApplication::activeWindow());
    if (yesNo) box.setDefaultButton((flags & MB_DEFBUTTON2) ? QMessageBox::No : QMessageBox::Yes);
    const int r = box.exec();
    if (r == QMessageBox::Yes) return ID_YES;
    if (r == QMessageBox::No) return ID_NO;
    return ID_OK;
}
}  // namespace

void InstallMessageBoxWidget() { SetMessageBoxPresenter(showBox); }

}  // namespace velm
