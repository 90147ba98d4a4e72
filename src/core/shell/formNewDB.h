#pragma once
#include <QDialog>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace velm {

// One region of the address classifier: its name with abbreviation and its 13-digit code.
struct RegionEntry {
    QString name;
    QString code;
};
// Where the dialog takes the regions from. Without a source of its own the dialog lists the
// regions of the address classifier `dmk`.
using RegionSource = std::function<std::vector<RegionEntry>()>;
void SetRegionSource(RegionSource source);

// "Новая база данных": region, folder and file name of a new project.
class TfrmNewDB : public QDialog {
    Q_OBJECT
public:
    explicit TfrmNewDB(QWidget* parent = nullptr);

    QComboBox* cbRegion;
    QLineEdit* edPath;
    QPushButton* btGetPath;
    QLineEdit* edName;
    QPushButton* bbOk;
    QPushButton* BitBtn2;
    QStringList RegionCodes;

    // The code of the chosen region (empty when none).
    QString ChosenRegionCode() const;
    // The folder (with trailing separator) and the file name the dialog closed with.
    QString ChosenDir() const { return dir_; }
    QString ChosenName() const { return name_; }

    void accept() override;  // OK with the overwrite question
    void UpdateOkEnabled();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FillRegions();
    void btGetPathClick();
    void cbRegionSelect();
    QString dir_, name_;
    bool nameTyped_ = false;  // the user typed into the file name during this showing
};

extern TfrmNewDB* frmNewDB;

}  // namespace velm
