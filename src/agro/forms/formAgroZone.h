#pragma once
#include "AgroListPage.h"
#include "core/shell/pages/PageGrid.h"

namespace velm {

// The agro-climatic sub-zones: the upper grid holds the potential, the manure figures and the
// yield ratios, the lower grid "Базовая структура посевов" the base crop structure, both over
// the same rows. A new sub-zone comes with its thirteen price rows; a sub-zone that soil rows
// use cannot be deleted, and an unused one goes with its price rows.
class TfrmAgroZone : public TAgroListPage {
    Q_OBJECT
public:
    explicit TfrmAgroZone(QWidget* parent = nullptr);
    ~TfrmAgroZone() override;

    QToolButton* tbAddZone;
    QToolButton* tbDelZone;
    QToolButton* tbEditCrops;     // edit mode of the structure grid
    QToolButton* tbExportExcel2;  // export of the structure grid
    grid::TTavDBGrid* DBAgroZones = nullptr;
    grid::TTavDBGrid* DBCrops = nullptr;
    QWidget* Panel3;  // the structure grid with its own tool row and heading

    void tbAddZoneClick();
    void tbDelZoneClick();
    void tbEditCropsClick();
    void tbExportExcel2Click();

protected:
    void GridBuilt() override;
    QString ExportTitle() const override;
    ExcelSheetLayout SheetLayout() const override;

private:
    TPageGrid crops_;
};

extern TfrmAgroZone* frmAgroZone;
TfrmAgroZone* CreateAgroZonePage(TWndMain* window);

}  // namespace velm
