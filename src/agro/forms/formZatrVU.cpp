#include "formZatrVU.h"
#include "agro/calc/Crops.h"
#include "core/shell/MainWindow.h"

namespace velm {

TfrmZatrVU* frmZatrVU = nullptr;

namespace {

// Every crop, bare fallow included: its cultivation has a cost.
std::vector<int> CostCrops() {
    std::vector<int> crops;
    for (int k = 1; k <= agro::crop::kCount; ++k) crops.push_back(k);
    return crops;
}

const PageRow kZatrVURow{
    .formName = "frmZatrVU",
    .actions = {{.name = "aZatrVU", .titlePrefix = "1 ВР - "}},
    .rules = Page::ValDoxod,  // the same buttons as the gross-income page
    .prepareStep = TWndMain::BuildZatrVUGrid,
    .dataSet = &Tdm::adsCalcPochvy,
    .grid = {.name = "DBZatrVU",
             .headerRows = 3,
             .captionRow = 1,
             .captionHeight = 130,
             .numberRow = 2,
             .columns = SoilFigureColumns(int(CostCrops().size()))},
    .tools = {{PageTool::ExportExcel, "Выгрузка данные в Excel"}},
};

}  // namespace

TfrmZatrVU::TfrmZatrVU(QWidget* parent)
    : TSoilFiguresPage(kZatrVURow, Figure::Expense, CostCrops(), QStringLiteral("Удельные затраты на возделывание и уборку культур (руб./га)"),
                       parent) {}

TfrmZatrVU::~TfrmZatrVU() {
    if (frmZatrVU == this) frmZatrVU = nullptr;
}

void TfrmZatrVU::GridBuilt() {
    DBZatrVU = Grid();
    TSoilFiguresPage::GridBuilt();
}

TfrmZatrVU* CreateZatrVUPage(TWndMain* window) {
    if (!frmZatrVU) frmZatrVU = new TfrmZatrVU(window);
    frmZatrVU->Register(window);
    return frmZatrVU;
}

}  // namespace velm
