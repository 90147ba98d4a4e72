#pragma once
#include "model3/engine/FactorCatalogue.h"
#include <QDialog>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace velm {

class TWndMain;

// The factor editor: a factor's name, kind, unit, data source, use in the models and, for a
// qualitative factor, its values with their codes. Nothing is written here: the factors page
// stores what the dialog returns, the values with the factor in one transaction.
class TfrmAddFactor : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAddFactor(QWidget* parent = nullptr);
    ~TfrmAddFactor() override;

    QLabel* Label1;
    QLineEdit* edName;
    QCheckBox* cbModeling;
    QCheckBox* cbUse;
    QCheckBox* cbNumeric;
    QLabel* Label3;
    QLineEdit* edDimention;
    QLabel* Label2;
    QComboBox* cbDataSource;
    QGroupBox* GroupBox1;
    QTableWidget* DBFQValues;  // columns: value, code; the value's ID rides on the value cell
    QPushButton* btAdd;
    QPushButton* btDel;
    QPushButton* bbOk;
    QPushButton* bbCancel;

    // Shows the factor modally; the factor as confirmed, or nullopt when cancelled. `typicalView`
    // offers "Задействовать" (the typical factors are listed).
    std::optional<model3::FactorInput> Edit(const model3::FactorInput& factor, bool addMode, bool typicalView);

    void cbNumericClick();
    void cbDataSourceSelect();
    void btAddClick();
    void btDelClick();
    // Whether OK may close the dialog; tells the first fault otherwise.
    bool CheckInput();

    void accept() override;

private:
    void UpdateButtons();
    std::vector<model3::FactorValueInput> Values() const;
    model3::FactorInput Result() const;

    model3::FactorInput factor_;
    bool typicalView_ = false;
};

extern TfrmAddFactor* frmAddFactor;

// Creates the dialog once and offers it to the factors page.
TfrmAddFactor* CreateAddFactorDialog(TWndMain* window);

}  // namespace velm
