/*
 * Holds the run's administrator flag and the login dialog that sets it. accept checks the typed
 * name and password against the connected database with CheckUserPassword. On a match it sets
 * IsAdmin for the name "admin", records DatabaseUserName and closes the dialog. ShowAdminOnly and
 * RequireAdminRole let data-changing handlers turn away anyone else.
 */
#include "DialogButtons.h"
#include "formLogin.h"
#include "PasswordHash.h"
#include "core/DataMode.h"
#include "platform/AppMessageBox.h"
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velm {

bool IsAdmin = false;
TfrmLogin* frmLogin = nullptr;

void ShowAdminOnly() { AppMessageBox(QStringLiteral("Действие доступно только администратору!!!"), MB_ERROR); }

bool RequireAdminRole() {
    if (IsAdmin) return true;
    ShowAdminOnly();
    return false;
}

TfrmLogin::TfrmLogin(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("Вход в базу данных"));
    edUser = new QLineEdit(QStringLiteral("admin"), this);
    edUser->setObjectName(QStringLiteral("edUser"));
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Пользователь"), edUser);
    form->addRow(QStringLiteral("Пароль"), edPassword);
    const DialogButtons dialogButtons = AddOkCancelButtons(this, QStringLiteral("bbOk"), QStringLiteral("BitBtn2"), true);
    auto* buttons = dialogButtons.box;
    bbOk = dialogButtons.ok;
    BitBtn2 = dialogButtons.cancel;
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(320);
}

void TfrmLogin::showEvent(QShowEvent* e) {
    // Each showing gets its three attempts afresh.
    Tries = 0;
    // The name is kept for convenience; a password never stays in the dialog.
    edPassword->clear();
    edPassword->setFocus();
    QDialog::showEvent(e);
}

void TfrmLogin::accept() {
    // The fourth OK in one showing closes the dialog as cancelled without checking anything. Tries
    // goes 1, 2 and 3 with error messages, then 4 rejects.
    if (++Tries > 3) {
        edPassword->clear();
        QDialog::reject();
        return;
    }
    const QString name = edUser->text();
    // A login whose password was never set cannot be used: there is no built-in password.
    if (dm && dm->Connected() && CheckUserPassword(name, edPassword->text())) {
        // Any other valid name sets IsAdmin to false, so a later login as "user" drops an earlier
        // administrator role.
        IsAdmin = name == QLatin1String("admin");
        DatabaseUserName = name;
        edPassword->clear();
        QDialog::accept();
        return;
    }
    // A failed check leaves the dialog open with the name kept, ready for the next attempt.
    AppMessageBox(QStringLiteral("Введите правильно имя пользователя и пароль!!!"), MB_ERROR);
}

}  // namespace velm
