#pragma once
// A page of per-crop figures of the soil rows of a land user (yields, gross incomes, cultivation costs):
// an address picker and a land-user box choose the rows, which are listed with one column per
// crop; its check buttons open the humus-balance and economics windows over the same rows.
#include "AgroListPage.h"
#include <functional>
#include <vector>

class QComboBox;
class QToolButton;

namespace velm {
class TfrmKLADR;

class TSoilFiguresPage : public TAgroListPage {
    Q_OBJECT
public:
    // Which record of the figures the crop columns read.
    enum class Figure { Yield, Income, Expense };
    // The crop columns follow the row's grid columns No, Code, Description.
    TSoilFiguresPage(const PageRow& row, Figure figure, std::vector<int> crops, const QString& cropsCaption,
                     QWidget* parent = nullptr);

    TfrmKLADR* frmKLADR;
    QComboBox* cbZors;
    QToolButton* tbViewBalansG;
    QToolButton* tbViewEcoInd;

    // Picks an address as the picker does: refills the land users (none chosen) and lists the
    // rows of the whole address.
    void AddressChanged(const QString& code);
    // Chooses a land user by name (empty: none) and lists its rows, as choosing in the box does.
    void ChooseLandUser(const QString& name);
    void cbZorsSelect();
    void tbViewBalansGClick();
    void tbViewEcoIndClick();

    void FormShow() override;

    // The crop column of a crop; -1 when the page has none.
    int CropColumn(int cropNo) const;
    // The column the crop columns start at.
    static constexpr int kFirstCropColumn = 3;

    // A sheet laid out as the three figure pages lay out theirs.
    static ExcelSheetLayout SoilSheet();

    // Exports the table of the land user, or one table per land user of the district or region
    // from it on, as the user answers "Выгрузить в Excel" (the region's table without asking).
    void tbExportExcelClick() override;

    // The page whose address and land user the soil-row windows export from: the first shown of
    // the yields, gross-income and cost pages (the last of them when none is shown).
    static TSoilFiguresPage* HostPage();

protected:
    void GridBuilt() override;
    void OpenList() override {}
    QString ExportTitle() const override;
    ExcelSheetLayout SheetLayout() const override { return SoilSheet(); }

private:
    void BindFigures();
    void SyncWindowButtons();

    Figure figure_;
    std::vector<int> crops_;
    QString cropsCaption_;
};

// The row of a figure page shown by one ribbon action: its grid lists No, Code and Description of
// the soil rows, then one column per crop; its only standard tool is the export.
PageRow SoilFiguresRow(const char* formName, const char* action, int prepareStep, const char* gridName,
                       int cropCount, const char* exportHint);

}  // namespace velm
