#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace velm {

// Set only by a successful login: the logged-in name is "admin".
extern bool IsAdmin;

// Says "Действие доступно только администратору!!!".
void ShowAdminOnly();
// True for the administrator; otherwise says so and gives false. Handlers that change data
// call it themselves, whatever the enabling of their control.
bool RequireAdminRole();

// "Вход в базу данных": decides the role for the rest of the run.
class TfrmLogin : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLogin(QWidget* parent = nullptr);

    QLineEdit* edUser;
    QLineEdit* edPassword;
    QPushButton* bbOk;
    QPushButton* BitBtn2;
    int Tries = 0;

    void accept() override;  // the close query of OK

protected:
    void showEvent(QShowEvent* e) override;
};

extern TfrmLogin* frmLogin;

}  // namespace velm
