/*
 * Builds the page of specific cultivation and harvest costs: a soil-figures page that shows
 * Figure::Expense for every crop code from 1 to agro::crop::kCount, with the unit appended to its
 * action title. CreateZatrVUPage makes the single instance on its first call and registers it with
 * the window on every call.
 */
#include "formZatrVU.h"
#include "agro/calc/Crops.h"
#include "core/shell/MainWindow.h"

namespace velm {

TfrmZatrVU* frmZatrVU = nullptr;

namespace {

// Every crop, bare fallow included: its cultivation has a cost.
std::vector<int> CostCrops() {
    std::vector<int> crops;
    // Crop codes are numbered from 1, so k runs 1..kCount inclusive.
    for (int k = 1; k <= agro::crop::kCount; ++k) crops.push_back(k);
    return crops;
}

const PageRow kZatrVURow = [] {
    PageRow row = SoilFiguresRow("frmZatrVU", "aZatrVU", TWndMain::BuildZatrVUGrid, "DBZatrVU", agro::crop::kCount,
                                 "Выгрузка данные в Excel");
    // Only the first action of the row gets the unit suffix.
    row.actions.front().titleSuffix = " (руб./га)";
    return row;
}();

}  // namespace

TfrmZatrVU::TfrmZatrVU(QWidget* parent)
    : TSoilFiguresPage(kZatrVURow, Figure::Expense, CostCrops(),
                       QStringLiteral("Удельные затраты на возделывание и уборку культур (руб./га)"), parent) {}

TfrmZatrVU::~TfrmZatrVU() {
    if (frmZatrVU == this) frmZatrVU = nullptr;
}

TfrmZatrVU* CreateZatrVUPage(TWndMain* window) {
    // One page is shared through frmZatrVU. The destructor clears it, so a later call builds a new
    // page.
    if (!frmZatrVU) frmZatrVU = new TfrmZatrVU(window);
    frmZatrVU->Register(window);
    return frmZatrVU;
}

}  // namespace velm
