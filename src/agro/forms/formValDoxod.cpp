/*
 * Shows the gross income per hectare of each crop that has a yield, for the soil rows, as a figure
 * page. Both the grid's column count and the page's crop list come from agro::CropsWithYield(), so
 * they always match. The page is created once and registered on every call.
 */
#include "formValDoxod.h"
#include "agro/calc/Crops.h"
#include "core/shell/MainWindow.h"

namespace velm {

TfrmValDoxod* frmValDoxod = nullptr;

namespace {

const PageRow kValDoxodRow = SoilFiguresRow("frmValDoxod", "aValDoxod", TWndMain::BuildValDoxodGrid, "DBValDoxod",
                                            int(agro::CropsWithYield().size()), "Выгрузка данных в Excel");

}  // namespace

TfrmValDoxod::TfrmValDoxod(QWidget* parent)
    : TSoilFiguresPage(kValDoxodRow, Figure::Income, agro::CropsWithYield(), QStringLiteral("Удельный валовой доход (руб./га)"),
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
