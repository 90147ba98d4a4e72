#pragma once
#include <QDialog>
#include <QGroupBox>
#include <QStringList>
#include <vector>

class QRadioButton;

namespace velm::excel {

// A titled group of radio buttons; ItemIndex is the checked one (-1 none).
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& title, const QStringList& items, QWidget* parent);
    int ItemIndex() const;
    void SetItemIndex(int index);
    QRadioButton* Button(int index) const { return buttons_[size_t(index)]; }

private:
    std::vector<QRadioButton*> buttons_;
};

// The small "Выгрузить в Excel" dialogs that ask a page what to export: one table or a series.
// They hold only their controls; the page reads the choice and walks the series itself.
class TWhatToExcelDialog : public QDialog {
    Q_OBJECT
public:
protected:
    TWhatToExcelDialog(const char* name, QWidget* parent);
    void centreOnParent();
    void showEvent(QShowEvent* e) override;
    TRadioGroup* addChoices(const QStringList& items);
};

// Soil rows: 0 the current one, 1 of the land use, 2 of the district, 3 of the region.
class TfrmWhatPRToExcel : public TWhatToExcelDialog {
    Q_OBJECT
public:
    explicit TfrmWhatPRToExcel(QWidget* parent = nullptr);
    ~TfrmWhatPRToExcel() override;
    TRadioGroup* rgWhat;
};

// Land users' tables: the current one, or all of the district or region from it on. Every
// showing starts at the current table.
class TfrmWhatZPToExcel : public TWhatToExcelDialog {
    Q_OBJECT
public:
    explicit TfrmWhatZPToExcel(QWidget* parent = nullptr);
    ~TfrmWhatZPToExcel() override;
    TRadioGroup* group;
    QRadioButton* rbCurTable;
    QRadioButton* rbDistrictAll;
    QRadioButton* rbRegionAll;
    void FormShow();

protected:
    void showEvent(QShowEvent* e) override;
};

// Districts: 0 the current one, 1 it and every district after it.
class TfrmWhatDistrictToExcel : public TWhatToExcelDialog {
    Q_OBJECT
public:
    explicit TfrmWhatDistrictToExcel(QWidget* parent = nullptr);
    ~TfrmWhatDistrictToExcel() override;
    TRadioGroup* rgWhat;
};

// Agro sub-zones: 0 the current one, 1 it and every one after it.
class TfrmWhatAgroZoneToExcel : public TWhatToExcelDialog {
    Q_OBJECT
public:
    explicit TfrmWhatAgroZoneToExcel(QWidget* parent = nullptr);
    ~TfrmWhatAgroZoneToExcel() override;
    TRadioGroup* rgWhat;
};

extern TfrmWhatPRToExcel* frmWhatPRToExcel;
extern TfrmWhatZPToExcel* frmWhatZPToExcel;
extern TfrmWhatDistrictToExcel* frmWhatDistrictToExcel;
extern TfrmWhatAgroZoneToExcel* frmWhatAgroZoneToExcel;

// Creates the four dialogs once, owned by the main window.
void CreateWhatToExcelDialogs(QWidget* mainWindow);

}  // namespace velm::excel
