/*
 * Supplies the Qt dialogs behind AppMessageBox and the edit-conflict question. showBox maps MB_
 * flags to an icon and buttons, and maps the clicked button back to an ID_ code. askConflict
 * offers three named answers, and InstallMessageBoxWidget registers both dialogs.
 */
#include "MessageBoxWidget.h"
#include "platform/AppMessageBox.h"
#include "platform/db/EditConflict.h"
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace velm {

namespace {
int showBox(const QString& text, int flags) {
    // MB_DEFBUTTON2 only changes the default button, so it is masked off before the kind is
    // compared; MB_QUESTION | MB_DEFBUTTON2 is a question that defaults to No.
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
    // Any other result, the Ok button included, reads as ID_OK.
    return ID_OK;
}

// A row another user changed since the page read it: store the user's own values over it, take
// the stored row, or go back (nothing stored, the edit stays). Going back is the default and what
// Esc and the window's close do.
db::EditConflictAnswer askConflict(const db::EditConflict& conflict) {
    // The box starts with no standard buttons; the three below are added with their roles.
    QMessageBox box(QMessageBox::Warning, AppTitle(), db::EditConflictText(conflict), QMessageBox::NoButton,
                    QApplication::activeWindow());
    QPushButton* mine = box.addButton(conflict.deleting ? QStringLiteral("Удалить запись") : QStringLiteral("Сохранить мои данные"),
                                      QMessageBox::AcceptRole);
    QPushButton* theirs = box.addButton(QStringLiteral("Взять данные другого пользователя"), QMessageBox::DestructiveRole);
    QPushButton* back = box.addButton(conflict.deleting ? QStringLiteral("Не удалять") : QStringLiteral("Вернуться к правке"),
                                      QMessageBox::RejectRole);
    // Back is both the default and the escape button, so Enter, Esc and closing the window all
    // leave the edit untouched.
    box.setDefaultButton(back);
    box.setEscapeButton(back);
    // Fixed object names let the buttons be found by name, whatever their captions.
    mine->setObjectName(QStringLiteral("btKeepMine"));
    theirs->setObjectName(QStringLiteral("btTakeTheirs"));
    back->setObjectName(QStringLiteral("btBackToEditing"));
    box.exec();
    if (box.clickedButton() == mine) return db::EditConflictAnswer::KeepMine;
    if (box.clickedButton() == theirs) return db::EditConflictAnswer::TakeTheirs;
    return db::EditConflictAnswer::BackToEditing;
}
}  // namespace

void InstallMessageBoxWidget() {
    SetMessageBoxPresenter(showBox);
    db::SetEditConflictQuestion(askConflict);
}

}  // namespace velm
