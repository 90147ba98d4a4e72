/*
 * Shows and edits the type-1 crop prices for each sub-zone, with a combo box that narrows the list
 * to one sub-zone. FormShow re-reads the prices, refills the combo from the agro-zone table, puts
 * "Все" first, and applies the choice. cbAgroZonesSelect sets or clears the data set's filter, and
 * OpenList calls it again after every reopen so the choice survives. A price load first asks
 * whether to drop type-1 parcel values, and drops them once it has stored rows.
 */
#include "formVegetableCost.h"
#include "core/shell/pages/ComboFill.h"
#include "core/shell/MainWindow.h"
#include "core/ResultInvalidation.h"
#include "platform/db/DataSet.h"
#include <QComboBox>
#include <QLabel>

namespace velm {

TfrmVegetableCost* frmVegetableCost = nullptr;

namespace {
const PageRow kVegetableCostRow{
    .formName = "frmVegetableCost",
    .actions = {{.name = "aVegetableCost", .titlePrefix = "1 ВР - "}},
    .rules = Page::VegetableCost,
    .prepareStep = TWndMain::BuildVegetableCostGrid,
    .dataSet = &Tdm::adtVegetableCosts,
    .grid = {.name = "DBVegetableCosts",
             .headerRows = 2,
             .captionHeight = 80,
             .numberRow = 1,
             .columns = {{.field = "No", .width = 8, .align = kAlignCentre, .access = ReadOnly},
                         {.field = "AgroZoneNo", .width = 10, .align = kAlignCentre, .access = ReadOnly},
                         {.field = "VegetableName", .width = 35, .align = kAlignLeft, .access = ReadOnly},
                         {.field = "CenaV", .width = 16, .align = kAlignCentre, .access = Editable},
                         {.field = "SourceV", .width = 40, .align = kAlignLeft, .access = Editable},
                         {.field = "CenaS", .width = 16, .align = kAlignCentre, .access = Editable},
                         {.field = "SourceS", .width = 40, .align = kAlignLeft, .access = Editable}}},
    .tools = {{PageTool::Edit},
              {PageTool::Modify},
              {PageTool::LoadExcel, "Загрузить цены из Excel"},
              {PageTool::ExportExcel, "Выгрузка данные в Excel"}},
    .importKind = 18,
};
}  // namespace

TfrmVegetableCost::TfrmVegetableCost(QWidget* parent) : TPageBase(kVegetableCostRow, parent) {
    Label2 = new QLabel(QStringLiteral("Агроклиматическая подзона"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    cbAgroZones = new QComboBox(this);
    cbAgroZones->setObjectName(QStringLiteral("cbAgroZones"));
    cbAgroZones->setMinimumContentsLength(6);
    // Reacts only to a choice made by the user; FormShow applies its own reset directly.
    connect(cbAgroZones, &QComboBox::activated, this, [this] { cbAgroZonesSelect(); });
    AddToolControl(Label2);
    AddToolControl(cbAgroZones);
}

TfrmVegetableCost::~TfrmVegetableCost() {
    if (frmVegetableCost == this) frmVegetableCost = nullptr;
}

void TfrmVegetableCost::GridBuilt() { DBVegetableCosts = Grid(); }

void TfrmVegetableCost::FormShow() {
    db::DataSet* prices = PageDataSet();
    // Without a connection or the price data set nothing is shown or refilled.
    if (!dm || !dm->Connected() || !prices) return;
    TPageBase::FormShow();
    // Closing and reopening makes the page read the current prices rather than a cached set.
    prices->close();
    prices->open();
    FillComboFromTable(cbAgroZones, dm->adtAgroZones, QStringLiteral("No"));
    cbAgroZones->insertItem(0, QStringLiteral("Все"));
    // Each showing starts from "Все", so every sub-zone's rows are listed again.
    cbAgroZones->setCurrentIndex(0);
    cbAgroZonesSelect();
}

void TfrmVegetableCost::cbAgroZonesSelect() {
    db::DataSet* ds = PageDataSet();
    if (!ds) return;
    const int item = cbAgroZones->currentIndex();
    bool isNumber = false;
    const int zone = cbAgroZones->currentText().toInt(&isNumber);
    // Index 0 is "Все"; non-numeric text is treated the same way, clearing the filter and showing
    // every row.
    if (item <= 0 || !isNumber) {
        ds->setFilter(QString());
        ds->setFiltered(false);
        return;
    }
    if (!ds->isActive()) ds->open();
    // Filtering is switched off while the condition text changes, then switched back on with the
    // new condition.
    ds->setFiltered(false);
    // The number is read back as an integer, so only a number ever reaches the condition.
    ds->setFilter(QStringLiteral("AgroZoneNo = %1").arg(zone));
    ds->setFiltered(true);
}

void TfrmVegetableCost::OpenList() {
    TPageBase::OpenList();
    cbAgroZonesSelect();
}

// New prices make the type-1 plot values stale: asked before the load, erased once it stored a row.
bool TfrmVegetableCost::ConfirmLoad() { return AskDropType1ParcelCosts(); }

ExcelImportRequest TfrmVegetableCost::ImportRequest() const {
    ExcelImportRequest r = TPageBase::ImportRequest();
    // Parcel values are dropped only after the load has stored rows, as DropType1ParcelCosts runs
    // from this hook.
    r.afterRowsStored = DropType1ParcelCosts;
    return r;
}

QString TfrmVegetableCost::ExportTitle() const {
    // Gives, for example, "... (агрозона 3)", or "(агрозона Все)" when nothing narrower is chosen.
    const QString zone = cbAgroZones->currentIndex() > 0 ? cbAgroZones->currentText() : QStringLiteral("Все");
    return TPageBase::ExportTitle() + QStringLiteral(" (агрозона ") + zone + QLatin1Char(')');
}

// The two header rows and the columns "№ п/п" and "Агрозона" stay in view; one printed page.
ExcelSheetLayout TfrmVegetableCost::SheetLayout() const {
    ExcelSheetLayout sheet;
    sheet.freezeRow = 3;
    sheet.freezeColumn = 3;
    sheet.landscape = true;
    sheet.fitPagesWide = 1;
    sheet.fitPagesTall = 1;
    sheet.repeatRows = QStringLiteral("$2:$2");
    sheet.repeatColumns = QStringLiteral("$A:$A");
    return sheet;
}

TfrmVegetableCost* CreateVegetableCostPage(TWndMain* window) {
    // Created on first call only; every call registers the page with the given window.
    if (!frmVegetableCost) frmVegetableCost = new TfrmVegetableCost(window);
    frmVegetableCost->Register(window);
    return frmVegetableCost;
}

}  // namespace velm
