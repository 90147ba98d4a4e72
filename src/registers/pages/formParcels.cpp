/*
 * Implements the page listing every plot: its grid layout, two presets and its own tool buttons
 * for adding rows, deleting all listed plots, segments, building data, district linking, KLADR
 * export, map view, XML load and segment sync. Most actions follow one order. Each checks the
 * admin role and the connection, ends grid editing, and runs its work through RunAndRelist or a
 * modal dialog. The list is then re-read with OpenListKeeping, directly or when dm->RefreshPending
 * says the plots are stale. The NameVRI edit button opens the segments dialog in choose mode and
 * writes the chosen segment into the current row.
 */
#include "formParcels.h"
#include "core/ChangeHistory.h"
#include "core/DataMode.h"
#include "core/shell/MainWindow.h"
#include "core/shell/GridFunctions.h"
#include "core/shell/pages/PlotRowMenu.h"
#include "core/shell/pages/PageExchangeHooks.h"
#include "core/KladrAddress.h"
#include "core/shell/PageColumns.h"
#include "core/shell/formLogin.h"
#include "core/ParcelHandlers.h"
#include "core/shell/formCadastrToKLADR.h"
#include "core/shell/formKLADRs.h"
#include "core/shell/formTreeKLADR.h"
#include "core/shell/PickerRow.h"
#include "formLoadOKS.h"
#include "formSegments.h"
#include "grid/TavDBGrid.h"
#include "platform/AppMessageBox.h"
#include "platform/db/DataSet.h"
#include "registers/calc/RegisterEdits.h"
#include "registers/calc/RegisterList.h"
#include <QDateTime>
#include <QDesktopServices>
#include <QUrl>
#include <QToolButton>

namespace velm {

TfrmParcels* frmParcels = nullptr;

namespace {

// The tools that change data. The two presets pass this list in opposite slots of RegisterPreset.
const QStringList kEditingTools = {"tbAdd",    "tbEdit",          "tbDelete",    "tbDeleteAll",  "tbModify",
                                   "tbLoadExcel", "tbLoadOKSData", "tbDistrictsLink", "tbSaveKLADR", "tbLoadXML"};

// Three header rows, with captions on row 1 and column numbers on row 2. GridBuilt spans groups
// over these columns by position, so adding or moving a column here shifts those groups.
const PageRow kParcelsRow{
    .formName = "frmParcels",
    .actions = {{.name = "aParcels", .titlePrefix = "Все ВР - "}, {.name = "aParcelsTotal", .titlePrefix = "Все ВР - "}},
    .rules = Page::Parcels,
    .dataSet = &Tdm::adsParcels,
    .grid = {.name = "DBParcels",
             .headerRows = 3,
             .captionRow = 1,
             .captionHeight = 50,
             .numberRow = 2,
             .columns = {{.field = "No", .width = 8, .align = kAlignCentre, .access = ReadOnly},
                         {.field = "CadastralNo2", .width = 20},
                         {.field = "CadastralBlock", .width = 16},
                         {.field = "Category"},
                         {.field = "KLADRAddress", .width = 30, .editButton = true},
                         {.field = "KLADR", .width = 16, .access = ReadOnly},
                         {.field = "InnerCadastralNos", .width = 30},
                         {.field = "InnerNames", .width = 30},
                         {.field = "InnerDests", .width = 30},
                         {.field = "InnerArea", .width = 14},
                         {.field = "SegmentNo", .width = 10, .align = kAlignCentre, .access = ReadOnly},
                         {.field = "NameVRI", .width = 40, .access = ReadOnly, .editButton = true},
                         {.field = "CodeCalcVRI", .align = kAlignCentre, .access = ReadOnly},
                         {.field = "CodeVRI", .align = kAlignCentre, .access = ReadOnly},
                         {.field = "CalcNo", .align = kAlignCentre},
                         {.field = "Area", .width = 12},
                         {.field = "CurSCCost", .width = 14, .access = ReadOnly},
                         {.field = "CurCost", .width = 16, .access = ReadOnly},
                         {.field = "SCCost2", .width = 14, .access = ReadOnly},
                         {.field = "Cost2", .width = 16, .access = ReadOnly},
                         {.field = "Servitut", .width = 16},
                         {.field = "ServitutPercent", .width = 16},
                         {.field = "ServitutNote", .width = 40},
                         {.field = "ServitutSCCost", .width = 16, .access = ReadOnly},
                         {.field = "ServitutCost", .width = 16, .access = ReadOnly},
                         {.field = "AvSCCost", .width = 14, .access = ReadOnly},
                         {.field = "ServitutSCCost2", .width = 16, .access = ReadOnly},
                         {.field = "ServitutCost2", .width = 16, .access = ReadOnly},
                         {.field = "TotalSCCost", .width = 16, .access = ReadOnly},
                         {.field = "TotalCost", .width = 16, .access = ReadOnly},
                         {.field = "Address", .width = 40},
                         {.field = "Elaboration", .width = 40},
                         {.field = "Other", .width = 40},
                         {.field = "Name", .width = 30},
                         {.field = "DateRecord", .width = 12},
                         {.field = "Utilization", .width = 18},
                         {.field = "RazrIsp", .width = 26},
                         {.field = "RazrIspDoc", .width = 26},
                         {.field = "Right", .width = 20},
                         {.field = "NameSOD", .width = 40},
                         {.field = "Encumbrances", .width = 40}}},
    .tools = {{PageTool::Edit, "Редактировать таблицу участков"},
              {PageTool::Delete, "Удалить земельный участок"},
              {PageTool::Find},
              {PageTool::Filter},
              {PageTool::Modify},
              {PageTool::GridView},
              {PageTool::LoadExcel, "Загрузить земельные участки из Excel"},
              {PageTool::ExportExcel, "Выгрузить земельные участки в Excel"}},
    .importKind = 1,
    .fieldErrors = &DataModulePages::parcelsGrid,
};

std::vector<RegisterPreset> parcelsPresets() {
    return {
        {"aParcels", kEditingTools, {}, [](const QString& p) { return CostColumnsC10(p); }},
        {"aParcelsTotal", {}, kEditingTools,
         [](const QString& p) {
             // This preset uses the descriptive columns, each name built as the prefix followed by
             // the field.
             QStringList names;
             for (const char* f : {"Category", "InnerCadastralNos", "InnerNames", "InnerDests", "Address", "Elaboration", "Other",
                                   "Name", "DateRecord", "Utilization", "RazrIsp", "RazrIspDoc", "Right", "Encumbrances"})
                 names << p + QLatin1String(f);
             return names;
         }},
    };
}

}  // namespace

TfrmParcels::TfrmParcels(QWidget* parent) : TRegisterPage(kParcelsRow, 0, parcelsPresets(), parent) {
    tbAdd = AddOwnButton("tbAdd", "list-add", QStringLiteral("Добавить новый земельный участок"), [this] { tbAddClick(); });
    // Registers tbAdd as the page's new-row button.
    SetNewRowButton(tbAdd);
    tbDeleteAll = AddOwnButton("tbDeleteAll", "edit-clear-all", QStringLiteral("Удалить все отображаемые земельные участки"),
                               [this] { tbDeleteAllClick(); });
    tbSegments = AddOwnButton("tbSegments", "view-list-tree",
                              QStringLiteral("Отобразить таблицу \"Сегментация объектов недвижимости\""), [this] { tbSegmentsClick(); });
    tbLoadOKSData = AddOwnButton("tbLoadOKSData", "go-home",
                                 QStringLiteral("Добавить информацию по объектам капитального строительства, расположенным на участках"),
                                 [this] { tbLoadOKSDataClick(); });
    tbDistrictsLink = AddOwnButton("tbDistrictsLink", "network-workgroup",
                                   QStringLiteral("Разбиение участков по административным районам"), [this] {
                                       if (frmCadastrToKLADR) frmCadastrToKLADR->exec();
                                       // The list is re-read after the district dialog whatever it
                                       // returned.
                                       OpenListKeeping(true);
                                   });
    // Created and wired but hidden, like ToolButton1 below.
    tbDistrictsLink->setVisible(false);
    tbSaveKLADR = AddOwnButton("tbSaveKLADR", "document-save", QStringLiteral("Выгрузить КЛАДР адресных объектов"), [] {
        if (frmKLADRs) frmKLADRs->exec();
    });
    tbViewMap = AddOwnButton("tbViewMap", "map-globe", QStringLiteral("Отображение участка на кадастровой карте Росреестра"),
                             [this] { tbViewMapClick(); });
    tbLoadXML = AddOwnButton("tbLoadXML", "text-xml", QStringLiteral("Загрузить земельные участки из XML"),
                             [this] { tbLoadXMLClick(); });
    ToolButton1 = AddOwnButton("ToolButton1", "view-refresh", QStringLiteral("Синхронизировать с таблицей Segments"),
                               [this] { ToolButton1Click(); });
    ToolButton1->setVisible(false);
}

void TfrmParcels::GridBuilt() {
    TRegisterPage::GridBuilt();
    // Counting No as column 0, columns 6–9 are the four Inner* columns and 10–13 run from
    // SegmentNo to CodeVRI.
    MergeHeaderGroups({{6, 9, "Объекты недвижимости в пределах участка"}, {10, 13, "Сегментация объектов недвижимости"}});
}

void TfrmParcels::tbViewMapClick() {
    db::DataSet* ds = PageDataSet();
    // An inactive set, or an empty one that is not inserting, has no row to show. A row being
    // inserted passes, and an empty cadastral number then gets the message below.
    if (!ds || !ds->isActive() || (ds->isEmpty() && ds->state() != db::DataSetState::Insert)) return;
    // An empty result from PlotMapAddress means there is no number to build the link from.
    const QString address = PlotMapAddress(ds->field(QStringLiteral("CadastralNo2")).asString());
    if (address.isEmpty()) {
        AppMessageBox(QStringLiteral("Не указан кадастровый номер участка: показать участок на карте нельзя."), MB_ERROR);
        return;
    }
    QDesktopServices::openUrl(QUrl(address));
}

void TfrmParcels::tbAddClick() {
    db::DataSet* ds = PageDataSet();
    if (!RequireAdminRole() || !ds || !ds->isActive()) return;
    CurrentOperation.Begin(QDateTime::currentDateTime());
    ds->append();
    // The append is logged as one row at once, before the new row is stored.
    LogOperation(CurrentOperation, QString(), QStringLiteral("tbAdd"), 1);
    // Checks the edit button and switches the grid to editing, so the new row can be typed in.
    if (tbEdit) tbEdit->setChecked(true);
    ToggleGridEdit(Grid(), true);
}

void TfrmParcels::tbDeleteAllClick() {
    db::DataSet* ds = PageDataSet();
    if (!RequireAdminRole() || !ds || !ds->isActive() || !dm->Connected()) return;
    if (AppMessageBox(QStringLiteral("Вы действительно хотите удалить все отображаемые земельные участки?"), 36) != ID_YES)
        return;
    EndEditMode();
    // The delete query is built from the list's KLADR code, filter and filter parameters, so only
    // the plots shown are deleted.
    registers::ListRequest r;
    r.kladrCode = frmKLADR->GetCode();
    r.filter = ListFilter;
    registers::ListQuery q = BuildRegisterList(dm->ADOConnection, registers::ReadRegisterSettings(dm->ADOConnection), r);
    for (auto it = ListFilterParams.begin(); it != ListFilterParams.end(); ++it) q.params.insert(it.key(), it.value());
    CurrentOperation.Begin(QDateTime::currentDateTime());
    int deleted = 0;
    const bool done = RunAndRelist(QStringLiteral("Удаление земельных участков"),
                                   [&](db::Connection& c, const registers::RunControl& control) {
                                       deleted = registers::DeleteListedPlots(c, q, control).deleted;
                                   },
                                   {0, 1, 2, 3, 4, 5, 6, 7});
    dm->RefreshPending[0] = false;
    // Logged only when the run completed and deleted at least one plot.
    if (done && deleted > 0) LogOperation(CurrentOperation, QString(), QStringLiteral("tbDeleteAll"), deleted);
    if (Grid() && Grid()->isVisible()) Grid()->setFocus();
}

void TfrmParcels::tbSegmentsClick() {
    // Created once on first use, with the main window as parent.
    if (!frmSegments) frmSegments = new TfrmSegments(window());
    frmSegments->CreateGrid();
    // Browse mode, as opposed to the choose mode of EditButtonClick.
    frmSegments->SetChooseMode(false);
    frmSegments->exec();
    OpenListKeeping(true);
}

void TfrmParcels::tbLoadOKSDataClick() {
    if (!RequireAdminRole()) return;
    if (!frmLoadOKS) frmLoadOKS = new TfrmLoadOKS(window());
    frmLoadOKS->exec();
    // Re-read only when the load left the plots flag set, that is, when the data set was not open
    // to be reopened by the dialog itself.
    if (dm->RefreshPending[0]) OpenListKeeping(true);
}

void TfrmParcels::tbLoadXMLClick() {
    // OpenListLoad() returns a callable. It is tested here and invoked below, and a false result
    // there means nothing was loaded.
    if (!RequireAdminRole() || !dm->Connected() || !OpenListLoad()) return;
    EndEditMode();
    ListLoadRequest r;
    r.kladrPattern = KladrLikePattern(frmKLADR->GetCode());
    // Tells the load whether plots already exist under the chosen KLADR code's pattern.
    r.hasOldData = registers::PlotCountUnder(dm->ADOConnection, r.kladrPattern) > 0;
    if (!OpenListLoad()(r)) return;
    // A completed load marks every data set stale.
    dm->RefreshPending.fill(true);
    OpenListKeeping(false);
}

void TfrmParcels::ToolButton1Click() {
    if (!RequireAdminRole() || !dm->Connected()) return;
    EndEditMode();
    RunAndRelist(QStringLiteral("Синхронизация с таблицей Segments"),
                 [](db::Connection& c, const registers::RunControl&) { registers::SyncPlotSegments(c); },
                 {0, 1, 2, 3, 4, 5, 6, 7});
}

void TfrmParcels::EditButtonClick(const QString& fieldName) {
    db::DataSet* ds = PageDataSet();
    const PickerRow row(ds);
    // Only NameVRI is handled here. Other fields, and a row PickerRow finds invalid, return at
    // once.
    if (fieldName != QLatin1String("NameVRI") || !row.Valid()) return;
    if (!RequireAdminRole()) return;
    if (!frmSegments) frmSegments = new TfrmSegments(window());
    frmSegments->CreateGrid();
    frmSegments->SetChooseMode(true);
    const int result = frmSegments->exec();
    // Reset right after exec, so later opens start in browse mode.
    frmSegments->SetChooseMode(false);
    const qint64 segment = frmSegments->CurrentSegmentId();
    // A cancel, a negative segment ID or a row that cannot enter editing leaves the row untouched.
    if (result != QDialog::Accepted || segment < 0 || !row.Edit()) return;
    // The plot takes the segment's ID; the segment's own columns show on the row at once and
    // are never written with it. A new plot is stored as it is left, a stored one now.
    ds->field(QStringLiteral("SegmentID")).setValue(segment);
    // The shown values come from the current record of dm->adtSegments, and a column missing on
    // either side is skipped.
    if (const db::DataSet* segments = dm->adtSegments)
        for (const char* name : {"SegmentNo", "NameVRI", "CodeCalcVRI", "CodeVRI"})
            if (db::Field* shown = ds->findField(QLatin1String(name)))
                if (const db::Field* own = segments->findField(QLatin1String(name))) shown->setValue(own->value());
    if (!row.IsNew()) ds->post();
}

TfrmParcels::~TfrmParcels() {
    // Clears the global only while it still points at this page.
    if (frmParcels == this) frmParcels = nullptr;
}

}  // namespace velm
