#pragma once
#include "core/shell/pages/PageBase.h"
#include "model3/engine/ModellingSession.h"
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace velm {

// The page "Определение стоимости" of calculation type 3: for every subgroup of a grouping the
// specialist reads its factors' correlations and fitness, the fitted models' quality figures
// and formulas, and chooses how the subgroup is valued (a reference plot or one of the three
// models). The modelling itself is model3::ModellingSession; the page shows it.
class TfrmParcels3St : public TPageBase {
    Q_OBJECT
public:
    explicit TfrmParcels3St(QWidget* parent = nullptr);
    ~TfrmParcels3St() override;

    QLabel* Label1;
    QComboBox* cbGroups;
    QTreeWidget* tv;
    QTabWidget* PageControl;
    QCheckBox* cbEtalon;
    QListWidget* lbParcels;
    QLineEdit* DBCost;   // market value of the reference plot (roubles)
    QLineEdit* DBArea;   // its area (read only)
    QCheckBox* cbStatModeling;
    QLabel* lbErr;
    QTimer* Timer;
    QTableWidget* DBFKorel;
    QTableWidget* DBModelInfo;
    QTableWidget* sg2Korel;
    QGroupBox* GroupBox2;
    QRadioButton* rbLinModel;
    QRadioButton* rbMulModel;
    QRadioButton* rbExpModel;
    QLabel* pbLin;
    QLabel* pbMul;
    QLabel* pbExp;

    void FormShow() override;
    void cbGroupsSelect();
    void tvChange();
    // Marks or unmarks the factor of a row for the models (the click on its check box).
    void ToggleFactor(int row);
    // Shows what is wrong with the factor of a row.
    void CheckFactorData(int row);
    void cbEtalonClick();
    // Makes the chosen plot the subgroup's reference plot (its number and area).
    void lbParcelsDblClick();
    // Stores the typed market value of the reference plot.
    void DBCostEntered();
    void cbStatModelingClick();
    // Writes the modelling of the chosen subgroup into a workbook that the user names.
    void ExportModelingToExcel();
    // The report's button (object name "tbExportExcel"; not the grid export of the page base).
    QToolButton* tbExportModeling = nullptr;

    const model3::ModellingSession* Session() const { return session_.get(); }

protected:
    void AddFacts(PageFacts& facts) const override;

private:
    void ShowModelInfo();
    void ShowChoice();
    void ShowReference();
    void StoreChoice(const QString& operation);
    void ShowError(const QString& message);

    std::unique_ptr<model3::ModellingSession> session_;
    bool settingUp_ = false;
};

extern TfrmParcels3St* frmParcels3St;

TfrmParcels3St* CreateParcels3StPage(TWndMain* window);

}  // namespace velm
