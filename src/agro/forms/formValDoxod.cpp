#include "formValDoxod.h"
#include "agro/calc/Crops.h"
#include "core/shell/MainWindow.h"

namespace velm {

TfrmValDoxod* frmValDoxod = nullptr;

namespace {

// Bare fallow yields no income: it has no column.
std::vector<int> IncomeCrops() {
    std::vector<int> crops;
    for (int k = 1; k <= agro::crop::kCount; ++k)
        if (k != agro::crop::BareFallow) crops.push_back(k);
    return crops;
}

const PageRow kValDoxodRow{
    .formName = "frmValDoxod",
    .actions = {{.name = "aValDoxod", .titlePrefix = "1 ВР - "}},
    .rules = Page::ValDoxod,
    .prepareStep = TWndMain::BuildValDoxodGrid,
    .dataSet = &Tdm::adsCalcPochvy,
    .grid = {.name = "DBValDoxod",
             .headerRows = 3,
             .captionRow = 1,
             .captionHeight = 130,
             .numberRow = 2,
             .columns = SoilFigureColumns(int(IncomeCrops().size()))},
    .tools = {{PageTool::ExportExcel, "Выгрузка данных в Excel"}},
};

}  // namespace

TfrmValDoxod::TfrmValDoxod(QWidget* parent)
    : TSoilFiguresPage(kValDoxodRow, Figure::Income, IncomeCrops(), QStringLiteral("Удельный валовой доход (руб./га)"),
                       parent) {}

TfrmValDoxod::~TfrmValDoxod() {
    if (frmValDoxod == this) frmValDoxod = nullptr;
}

void TfrmValDoxod::GridBuilt() {
    DBValDoxod = Grid();
    TSoilFiguresPage::GridBuilt();
}

TfrmValDoxod* CreateValDoxodPage(TWndMain* window) {
    if (!frmValDoxod) frmValDoxod = new TfrmValDoxod(window);
    frmValDoxod->Register(window);
    return frmValDoxod;
}

}  // namespace velm
