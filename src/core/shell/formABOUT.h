#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

namespace velm {

// "О Программе": picture, product name, version and the maker's address.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* leEmail;
    QPushButton* OKButton;
};

// "Версия программы: 3.1 (сборка 0)".
QString VersionText(int major, int minor, int build);

extern TAboutBox* AboutBox;

}  // namespace velm
