#pragma once
#include <QDateTime>
#include <QDialog>
#include <functional>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace velm {

// "Настройки": the project variables that govern calculations and display. The dialog also
// holds the project's settings during the run: its show handler loads them after every open.
// Nothing is stored or erased before OK; OK stores everything, with the re-valuation of the
// type-6 plots when their rule changed, in one transaction.
class TfrmProperty : public QDialog {
    Q_OBJECT
public:
    explicit TfrmProperty(QWidget* parent = nullptr);

    QLineEdit* edPP;
    QLineEdit* edKK;
    QGroupBox* rgTypeCost6;
    QButtonGroup* rgTypeCost6Items;
    QLineEdit* edEnterCost6;
    QLineEdit* edEnterSCCost6;
    QPushButton* btSetCosts;
    QSpinBox* udMinFields;
    QSpinBox* udMaxFields;
    QSpinBox* udLenUPKS;
    QSpinBox* udLenKS;
    QLabel* lbXMLDate;
    QLineEdit* edXMLDateFmt;
    QPushButton* bbOk;
    QPushButton* bbCancel;
    QPushButton* btBeginProp;

    // The last OK re-valued the plots of calculation type 6.
    bool Type6Rewritten = false;

    // The type-6 rule shown (-1 when none).
    int TypeCost6Index() const;
    void SetTypeCost6Index(int i);

    // Loads the project's settings into the controls (nothing when no database is connected).
    void FormShow();
    void accept() override;  // validation, questions, storing

    // The survey-cost table of calculation type 6 is another subsystem's dialog.
    static void SetSurveyCostEditor(std::function<void()> editor);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void rgTypeCost6Click();
    // The longest rotation length is at least one field above the shortest.
    void LimitMaxFields(int minFields);
    void edXMLDateFmtChange();
    void btBeginPropClick();
    bool Validate();
    QDateTime start_;
};

extern TfrmProperty* frmProperty;

}  // namespace velm
