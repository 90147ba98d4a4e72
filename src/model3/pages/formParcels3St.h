#pragma once
#include <optional>
#include "core/shell/pages/PageBase.h"
#include "model3/engine/ModellingSession.h"
#include <memory>

class QCheckBox;
class QDateEdit;
class QPushButton;
class QToolButton;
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

class TfrmAnalogs2;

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
    QTabWidget* PageControl;   // "Эталонный участок", "Статистическое моделирование"
    QTabWidget* PageControl2;  // inside the modelling tab: "Регрессионные модели", "Объекты-аналоги"
    QCheckBox* cbEtalon;
    QLabel* Label2;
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
    QToolButton* tbModelGraph;    // the deviation chart
    TfrmAnalogs2* frmAnalogs2;    // the subgroup's analogs (tab "Объекты-аналоги")
    QTableWidget* vle;            // factor values of the reference plot, or the subgroup's means
    QGroupBox* GroupBox1;         // the subgroup's plots and the chosen one's factor values
    QGroupBox* gbMarketCost;      // the reference plot's value, area and valuation report
    QDateEdit* DateTimePicker2;   // DocDate
    QLineEdit* DBDocNo;
    QLineEdit* DBAppraisersFIO;
    QLineEdit* DBAppraisersAddr;
    QLineEdit* DBFile;
    QLineEdit* DBFileName;
    QPushButton* btGetFile;

    void FormShow() override;
    // The number of analogs listed while the analog tab is shown (the status line's count).
    std::optional<qint64> ShownAnalogCount() const;
    void cbGroupsSelect();
    // The outer tab changed: the modelling tab opens on its models.
    void PageControlChange();
    // Shows the subgroup's analog list (the modelling tab's second tab), and whether it is shown
    // (then the record count is the list's).
    void ShowAnalogList();
    bool AnalogListShown() const;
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
    // Shows the deviation chart of the subgroup modally.
    void tbModelGraphClick();
    // Fills vle with the factor values of a plot, or (none) their means over the subgroup.
    void ShowReferenceFactors(std::optional<qint64> parcelId);
    // Stores a document field typed for the reference plot (a column of Parcels3St).
    void StoreDocumentField(const char* column, const QVariant& value);
    // Takes a chosen file: its folder into File, its name into FileName.
    void SetDocumentFile(const QString& path);
    void btGetFileClick();

    const model3::ModellingSession* Session() const { return session_.get(); }

protected:
    void AddFacts(PageFacts& facts) const override;

private:
    void ShowModelInfo();
    void ShowChoice();
    void ShowReference();
    void StoreChoice(const QString& operation);
    void ShowError(const QString& message);
    QWidget* BuildReferenceDocument(QWidget* parent);
    void ShowDocument();
    void EnableReferenceControls();
    void ShowFactorGraph(int row);
    // After an analog was switched in or out (list or chart): the refitted figures.
    // `listShown`: the analog list already shows the change.
    void AnalogsRefitted(const QString& error, bool listShown);

    std::unique_ptr<model3::ModellingSession> session_;
    bool settingUp_ = false;
};

extern TfrmParcels3St* frmParcels3St;

TfrmParcels3St* CreateParcels3StPage(TWndMain* window);

}  // namespace velm
