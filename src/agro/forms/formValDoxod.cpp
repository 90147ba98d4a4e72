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

const PageRow kValDoxodRow = SoilFiguresRow("frmValDoxod", "aValDoxod", TWndMain::BuildValDoxodGrid, "DBValDoxod",
                                            int(IncomeCrops().size()), "Выгрузка данных в Excel");

}  // namespace

TfrmValDoxod::TfrmValDoxod(QWidget* parent)
    : TSoilFiguresPage(kValDoxodRow, Figure::Income, IncomeCrops(), QStringLiteral("Удельный валовой доход (руб./га)"),
                       parent) {}

TfrmValDoxod::~TfrmValDoxod() {
    if (frmValDoxod == this) frmValDoxod = nullptr;
}

TfrmValDoxod* CreateValDoxodPage(TWndMain* window) {
    if (!frmValDoxod) frmValDoxod = new TfrmValDoxod(window);
    frmValDoxod->Register(window);
    return frmValDoxod;
}

}  // namespace velm
