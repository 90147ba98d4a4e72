#pragma once
#include "core/shell/pages/PageBase.h"

class QComboBox;
class QLabel;

namespace velm {
namespace grid { class TTavDBGrid; }

// The page of the crop prices of calculation type 1: the product and seed prices of the
// evaluation crops 1 .. 13 in every agro-climatic sub-zone, filtered by sub-zone and edited in
// place. Everything but the sub-zone filter comes from its page row.
class TfrmVegetableCost : public TPageBase {
    Q_OBJECT
public:
    explicit TfrmVegetableCost(QWidget* parent = nullptr);
    ~TfrmVegetableCost() override;

    QLabel* Label2;
    QComboBox* cbAgroZones;
    grid::TTavDBGrid* DBVegetableCosts = nullptr;

    // Re-reads the prices and the sub-zone list and applies the chosen sub-zone.
    void FormShow() override;
    // "Все" shows every row; a sub-zone number shows only that sub-zone's rows.
    void cbAgroZonesSelect();

protected:
    void GridBuilt() override;
    bool ConfirmLoad() override;
    ExcelImportRequest ImportRequest() const override;
    QString ExportTitle() const override;
    ExcelSheetLayout SheetLayout() const override;
    // A load or new settings read the list again with the sub-zone chosen.
    void OpenList() override;
};

extern TfrmVegetableCost* frmVegetableCost;

// Creates the page once and registers it with the window.
TfrmVegetableCost* CreateVegetableCostPage(TWndMain* window);

}  // namespace velm
