#pragma once
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velm {

// "Смена пароля": sets the password of "admin" or "user".
class TfrmPass : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPass(QWidget* parent = nullptr);

    QComboBox* cbUser;
    QLabel* Label2;
    QLineEdit* edCurPass;
    QLineEdit* edNewPass;
    QLineEdit* edNewPass2;
    QPushButton* bbOk;
    QPushButton* BitBtn2;

    // The first password of a new project: "admin" only, no current password asked.
    int ExecInitialAdmin();

    void accept() override;  // the close query of OK

protected:
    void showEvent(QShowEvent* e) override;

private:
    void cbUserChange();
    bool initial_ = false;
};

extern TfrmPass* frmPass;

}  // namespace velm
