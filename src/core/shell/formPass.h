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
    // The same before a new project is made: nothing is written, the stored form of the
    // password given is returned (empty when the dialog is cancelled).
    QString AskInitialAdmin();

    void accept() override;  // the close query of OK

protected:
    void showEvent(QShowEvent* e) override;

private:
    void cbUserChange();
    bool initial_ = false;
    bool collect_ = false;  // the password is kept in `chosen_`, not written
    QString chosen_;
};

extern TfrmPass* frmPass;

}  // namespace velm
