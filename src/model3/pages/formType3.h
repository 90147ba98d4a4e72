#pragma once
#include "FactorGridColumns.h"
#include "registers/pages/RegisterPage.h"
#include <QStringList>
#include <array>
#include <vector>

class QComboBox;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace velm {

class TfrmWhatGroupToExcel;

// The page of the type-3 plots with their value columns and one column per valuation factor.
// In list mode ("Участки в разрезе факторов стоимости") it lists the plots of the picked address
// with the page's filter and takes the factor values; in calculation mode ("УПКС и КС ЗУ") it
// lists the plots of the subgroup chosen in the group tree and applies the stored value
// definitions of the subgroups to them.
class TfrmType3 : public TRegisterPage {
    Q_OBJECT
public:
    enum Mode { ListMode = 0, CalcMode = 1 };

    explicit TfrmType3(QWidget* parent = nullptr);
    ~TfrmType3() override;

    QToolButton* tbGridView;
    QLabel* Label1;
    QComboBox* cbGroups;
    QToolButton* tbCalcCost;
    QToolButton* tbFind2;
    QToolButton* tbGridView2;
    QToolButton* tbExportExcel2;
    QTreeWidget* tv;

    Mode CurrentMode() const { return mode_; }

    // Re-creates the factor columns of the grid and re-reads the list of the current mode.
    void CreateGrid();
    // Re-creates the factor fields and columns when the factor columns of Type3 changed since
    // (the dataset is left closed then).
    void RebuildFactorColumns();
    // Values the plots of every subgroup at or below the selected node from the subgroups'
    // stored definitions (tbCalcCost).
    void CalcModelCosts();
    void cbGroupsSelect();
    void tvChange();
    // The column chooser; the widths chosen belong to the current mode.
    void tbGridViewClick();
    // The export of the calculation mode: the chosen subgroup's list, or (asked for a leaf) it
    // and every later subgroup's, each into a workbook of its own in the folder of the first.
    void tbExportExcel2Click();

    TfrmWhatGroupToExcel* frmWhatGroupToExcel;

    void FormShow() override;
    void FormHide() override;

protected:
    void NarrowList(registers::ListRequest& request) const override;
    void GridBuilt() override;
    void ShowPreset(const PageAction& action) override;
    void AddFacts(PageFacts& facts) const override;
    QString ExportTitle() const override;
    ExcelSheetLayout SheetLayout() const override;
    void LoadDone() override;

private:
    // Where the page stood in one mode when it was last hidden.
    struct ModePlace {
        std::vector<int> widths;  // empty until the column chooser was used in the mode
        qint64 parcelId = 0;
        int column = -1;
    };
    void SaveWidths();
    void RestorePlace();

    Mode mode_ = ListMode;
    std::array<ModePlace, 2> places_;
    model3::FactorGridColumns factorColumns_;
};

extern TfrmType3* frmType3;

TfrmType3* CreateType3Page(TWndMain* window);

}  // namespace velm
