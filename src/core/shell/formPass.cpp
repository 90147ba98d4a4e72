/*
 * Changes the password of "admin" or "user" and sets the administrator's first password.
 * cbUserChange shows the current-password field only for the administrator outside the initial
 * mode. ExecInitialAdmin runs the dialog fixed on the administrator without asking for a current
 * password, then restores the normal title and the user choice. AskInitialAdmin does the same but,
 * through collect_, returns the new password's hash instead of writing it. accept checks the user,
 * the current password, the repeat and that the administrator's password is not empty, then either
 * writes or collects the password.
 */
#include "DialogButtons.h"
#include "formPass.h"
#include "PasswordHash.h"
#include "platform/AppMessageBox.h"
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace velm {

TfrmPass* frmPass = nullptr;

namespace {
QLineEdit* passwordEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setEchoMode(QLineEdit::Password);
    // Entry is limited to 20 characters in all three fields.
    e->setMaxLength(20);
    return e;
}
}  // namespace

TfrmPass::TfrmPass(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmPass"));
    setWindowTitle(QStringLiteral("Смена пароля"));
    cbUser = new QComboBox(this);
    cbUser->setObjectName(QStringLiteral("cbUser"));
    // Index 0 is "admin": cbUserChange and accept test currentIndex() == 0 for the administrator.
    cbUser->addItems({QStringLiteral("admin"), QStringLiteral("user")});
    edCurPass = passwordEdit(this, "edCurPass");
    edNewPass = passwordEdit(this, "edNewPass");
    edNewPass2 = passwordEdit(this, "edNewPass2");
    Label2 = new QLabel(QStringLiteral("Текущий пароль:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Пользователь:"), cbUser);
    form->addRow(Label2, edCurPass);
    form->addRow(QStringLiteral("Новый пароль:"), edNewPass);
    form->addRow(QStringLiteral("Повтор пароля:"), edNewPass2);
    const DialogButtons dialogButtons = AddOkCancelButtons(this, QStringLiteral("bbOk"), QStringLiteral("BitBtn2"), true);
    auto* buttons = dialogButtons.box;
    bbOk = dialogButtons.ok;
    BitBtn2 = dialogButtons.cancel;
    connect(cbUser, &QComboBox::currentIndexChanged, this, [this] { cbUserChange(); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(340);
}

void TfrmPass::cbUserChange() {
    // Only the administrator's own password asks for the current one, and only once it exists.
    const bool askCurrent = !initial_ && cbUser->currentIndex() == 0;
    edCurPass->setVisible(askCurrent);
    Label2->setVisible(askCurrent);
}

void TfrmPass::showEvent(QShowEvent* e) {
    edCurPass->clear();
    edNewPass->clear();
    edNewPass2->clear();
    // In initial mode the choice is locked on the administrator.
    cbUser->setEnabled(!initial_);
    cbUserChange();
    // Every time it is shown the dialog starts in its first field: what was focused when it was
    // last closed (its buttons) would take the typed password and the Return key.
    QWidget* first = cbUser->isEnabled() ? static_cast<QWidget*>(cbUser) : !edCurPass->isHidden() ? edCurPass : edNewPass;
    first->setFocus(Qt::OtherFocusReason);
    QDialog::showEvent(e);
}

int TfrmPass::ExecInitialAdmin() {
    // Set before exec, so the showEvent that exec triggers already sees the initial mode.
    initial_ = true;
    cbUser->setCurrentIndex(0);
    setWindowTitle(QStringLiteral("Пароль администратора"));
    const int r = exec();
    // Restored after exec returns, whatever the result, so later showings are ordinary changes
    // again.
    initial_ = false;
    setWindowTitle(QStringLiteral("Смена пароля"));
    cbUser->setEnabled(true);
    cbUserChange();
    return r;
}

QString TfrmPass::AskInitialAdmin() {
    collect_ = true;
    // Cleared first, so a hash from an earlier call can never be returned.
    chosen_.clear();
    const int r = ExecInitialAdmin();
    collect_ = false;
    // std::exchange hands back the hash and leaves chosen_ empty. A cancelled dialog gives an
    // empty string.
    return r == QDialog::Accepted ? std::exchange(chosen_, QString()) : QString();
}

void TfrmPass::accept() {
    const QString name = cbUser->currentText();
    // The current text must pass IsLoginName before anything else is checked.
    if (!IsLoginName(name)) {
        AppMessageBox(QStringLiteral("Выберите пользователя!!!"), MB_ERROR);
        cbUser->setFocus();
        return;
    }
    // The current password is needed only for the administrator and only once one is stored. While
    // UserPasswordSet is false, the first one is set without it, and the "user" password is
    // changed without its current one.
    if (!initial_ && cbUser->currentIndex() == 0 && UserPasswordSet(name) &&
        !CheckUserPassword(name, edCurPass->text())) {
        AppMessageBox(QStringLiteral("Неверно указан текущий пароль!!!"), MB_ERROR);
        edCurPass->setFocus();
        return;
    }
    if (edNewPass->text() != edNewPass2->text()) {
        AppMessageBox(QStringLiteral("Введенные пароли не совпадают!!!"), MB_ERROR);
        edNewPass2->setFocus();
        return;
    }
    // The administrator's password guards every modifying command: it is never empty.
    if (cbUser->currentIndex() == 0 && edNewPass->text().isEmpty()) {
        AppMessageBox(QStringLiteral("Пароль администратора не может быть пустым!!!"), MB_ERROR);
        edNewPass->setFocus();
        return;
    }
    // In collect mode nothing is written; the hash goes back to the caller of AskInitialAdmin.
    if (collect_)
        chosen_ = HashPassword(edNewPass->text());
    else
        WriteUserPassword(name, edNewPass->text());
    // The fields are cleared on success as well, so no password stays in the hidden dialog.
    edCurPass->clear();
    edNewPass->clear();
    edNewPass2->clear();
    QDialog::accept();
}

}  // namespace velm
