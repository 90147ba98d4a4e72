#pragma once
#include "core/shell/pages/PageBase.h"
#include "model3/pages/FactorGridColumns.h"

class QToolButton;

namespace velm {

// The page "Объекты-аналоги": the market analogs (offers and sales) from which the models of
// calculation type 3 are fitted, with their factor values; added, edited, deleted, excluded
// from modelling (double click in "Исключение"), loaded from and exported to Excel.
class TfrmAnalogs : public TPageBase {
    Q_OBJECT
public:
    explicit TfrmAnalogs(QWidget* parent = nullptr);
    ~TfrmAnalogs() override;

    QToolButton* tbAdd;
    QToolButton* tbDeleteAll;
    QToolButton* tbImportExcel;  // the export of every listed analog
    QToolButton* tbGridView;     // the column chooser

    void FormShow() override;
    // Re-creates the factor columns (they change with the factors) and re-reads the list.
    void CreateGrid();
    // Re-creates the factor fields and columns when the factor columns of Analogs changed since
    // (the dataset is left closed then).
    void RebuildFactorColumns();
    void Requery();
    void tbAddClick();
    void tbDeleteAllClick();
    // The filter button always opens the filter dialog; "Отключить фильтрацию" switches it off.
    void tbFilterClick() override { mFilterClick(); }
    // Inverts the current analog's exclusion when the current column is "Исключение".
    void DBAnalogsDblClick();

protected:
    void GridBuilt() override;
    void OpenList() override;
    ExcelSheetLayout SheetLayout() const override;
    ExcelImportRequest ImportRequest() const override;

private:
    void BindFactorColumns();
    // The qualitative columns' values, as the data module's value handlers read them.
    model3::FactorGridColumns factorColumns_;
};

// The sheet of an exported analog list: panes frozen below the header and right of the first
// column, one page wide, the numbered row and the first column printed on every page.
ExcelSheetLayout AnalogListSheetLayout();

extern TfrmAnalogs* frmAnalogs;

TfrmAnalogs* CreateAnalogsPage(TWndMain* window);

}  // namespace velm
