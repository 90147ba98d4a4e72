/*
 * Builds the agro-climatic sub-zone page: the upper grid comes from the page row spec over
 * adtAgroZones, and the lower structure grid is built over the same data set once the upper grid
 * exists. The lower grid sits in Panel3 with its own tool row. Adding a sub-zone writes the next
 * number and thirteen price rows, then reopens the list on the new row in edit mode; deleting runs
 * agro::DeleteSubZone through RemoveRows. GridBuilt needs Panel3, which the constructor creates,
 * and the single page lives in frmAgroZone.
 */
#include "formAgroZone.h"
#include "ToolButton.h"
#include "core/ChangeHistory.h"
#include "core/DataMode.h"
#include "core/shell/MainWindow.h"
#include "core/ResultInvalidation.h"
#include "core/shell/GridFunctions.h"
#include "core/shell/formLogin.h"
#include "grid/TavDBGrid.h"
#include "platform/AppMessageBox.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <deque>

namespace velm {

// The one page instance: CreateAgroZonePage sets it, and the destructor clears it only while it
// still points to that page.
TfrmAgroZone* frmAgroZone = nullptr;

namespace {

// Columns of the two grids (the row-number column and the figures before the crops) and their
// groups in header row 0.
constexpr int kZoneFigureColumns = 5, kZoneColumns = 14, kCropColumns = 15;

// Makes columns prefix+i for i from `from` to `to` inclusive, so ("VK", 5, 13) gives VK5..VK13,
// nine columns. PageColumn keeps a bare char pointer. A deque's push_back leaves earlier elements
// in place, so names from earlier calls stay valid. Names pile up with every call and are never
// removed.
std::vector<PageColumn> Numbered(const char* prefix, int from, int to) {
    static std::deque<QByteArray> names;  // the column specs keep pointers to these names
    std::vector<PageColumn> c;
    for (int i = from; i <= to; ++i) {
        names.push_back(QByteArray(prefix) + QByteArray::number(i));
        c.push_back({.field = names.back().constData(), .width = 14, .align = kAlignCentre});
    }
    return c;
}

// No plus four figures is 5 columns, which is kZoneFigureColumns; VK5..VK13 adds 9, for 14, which
// is kZoneColumns.
std::vector<PageColumn> ZoneColumns() {
    std::vector<PageColumn> c = {{.field = "No", .width = 8, .align = kAlignCentre, .access = ReadOnly},
                                 {.field = "AP", .width = 10, .align = kAlignCentre},
                                 {.field = "G1T", .width = 10, .align = kAlignCentre},
                                 {.field = "MGP", .width = 10, .align = kAlignCentre},
                                 {.field = "Cena1T", .width = 10, .align = kAlignCentre}};
    for (const PageColumn& v : Numbered("VK", 5, 13)) c.push_back(v);
    return c;
}

// No plus VP1..VP14 gives 15 columns, which is kCropColumns; the caption group in GridBuilt spans
// columns 1..14.
std::vector<PageColumn> StructureColumns() {
    std::vector<PageColumn> c = {{.field = "No", .width = 8, .align = kAlignCentre, .access = ReadOnly}};
    for (const PageColumn& v : Numbered("VP", 1, 14)) c.push_back(v);
    return c;
}

// Header row 0 holds the caption groups, row 1 the captions and row 2 the column numbers.
const PageRow kAgroZoneRow{
    .formName = "frmAgroZone",
    .actions = {{.name = "aAgroZone", .titlePrefix = "1 ВР - ", .setsCurrentDataSet = false}},
    .rules = Page::AgroZone,
    .prepareStep = TWndMain::BuildAgroZoneGrid,
    .dataSet = &Tdm::adtAgroZones,
    .grid = {.name = "DBAgroZones", .headerRows = 3, .captionRow = 1, .captionHeight = 66, .numberRow = 2,
             .columns = ZoneColumns()},
    .tools = {{PageTool::Edit, "Редактировать таблицу агроподзон"}, {PageTool::ExportExcel, "Выгрузить данные в Excel"}},
};

// Same three-row header as the upper grid; GridBuilt builds it over the page's data set so both
// grids move over the same rows.
const GridSpec kCropsGrid{.name = "DBCrops", .headerRows = 3, .captionRow = 1, .captionHeight = 66, .numberRow = 2,
                          .columns = StructureColumns()};

}  // namespace

TfrmAgroZone::TfrmAgroZone(QWidget* parent) : TAgroListPage(kAgroZoneRow, parent) {
    tbAddZone = AddButton("tbAddZone", QStringLiteral("Добавить агроподзону"), "list-add", [this] { tbAddZoneClick(); });
    // Registered with the base as the button that adds a row.
    SetNewRowButton(tbAddZone);
    tbDelZone = AddButton("tbDelZone", QStringLiteral("Удалить агроподзону"), "list-remove", [this] { tbDelZoneClick(); });
    Rename(tbEdit, "tbEditAgroZone");

    // The structure grid has its own tool row under the upper grid, beside its heading, so
    // that each grid's buttons sit over the grid they act on.
    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto* lower = new QVBoxLayout(Panel3);
    lower->setContentsMargins(0, 0, 0, 0);
    auto* toolBar1 = new QHBoxLayout;
    toolBar1->setObjectName(QStringLiteral("ToolBar1"));
    tbEditCrops = NewToolButton(Panel3, "tbEditCrops", QStringLiteral("Редактировать таблицу севооборотов"),
                                "document-edit");
    tbEditCrops->setCheckable(true);
    connect(tbEditCrops, &QToolButton::clicked, this, [this] { tbEditCropsClick(); });
    tbExportExcel2 = NewToolButton(Panel3, "tbExportExcel2", QStringLiteral("Выгрузить данные в Excel"),
                                   "x-office-spreadsheet");
    connect(tbExportExcel2, &QToolButton::clicked, this, [this] { tbExportExcel2Click(); });
    // Only when the base page created its export button; the structure grid's button then shows
    // the same icon.
    if (tbExportExcel) tbExportExcel2->setIcon(tbExportExcel->icon());
    auto* heading = new QLabel(QStringLiteral("Базовая структура посевов"), Panel3);
    heading->setObjectName(QStringLiteral("Label1"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    toolBar1->addWidget(tbEditCrops);
    toolBar1->addWidget(tbExportExcel2);
    toolBar1->addSpacing(12);
    toolBar1->addWidget(heading);
    toolBar1->addStretch(1);
    lower->addLayout(toolBar1);
    // Stretch 1 gives the structure panel a share of the page's spare height.
    PageLayout()->addWidget(Panel3, 1);
}

TfrmAgroZone::~TfrmAgroZone() {
    if (frmAgroZone == this) frmAgroZone = nullptr;
}

void TfrmAgroZone::GridBuilt() {
    DBAgroZones = Grid();
    // The group spans columns 5..13 (kZoneFigureColumns to kZoneColumns - 1), that is VK5..VK13.
    SetCaptionGroups(DBAgroZones, {{kZoneFigureColumns, kZoneColumns - 1, "Коэффициенты отношения урожайности к зерновым"}},
                     kZoneFigureColumns);
    // The structure grid is built once, and only when the page has a data set; later calls redo
    // only the upper grid's caption groups.
    if (db::DataSet* ds = PageDataSet(); ds && !DBCrops) {
        DBCrops = crops_.Build(Panel3, *ds, kCropsGrid);
        SetCaptionGroups(DBCrops, {{1, kCropColumns - 1, "Структура севооборота"}}, 1);
        static_cast<QVBoxLayout*>(Panel3->layout())->addWidget(DBCrops, 1);
    }
}

QString TfrmAgroZone::ExportTitle() const { return QStringLiteral("Агроклиматические подзоны"); }

// Freezes the three header rows and the row-number column; both grids export with this layout.
ExcelSheetLayout TfrmAgroZone::SheetLayout() const {
    return {.freezeRow = 3, .freezeColumn = 2, .landscape = true, .fitPagesWide = 1, .fitPagesTall = 1};
}

// Sub-zones are numbered 1 .. n without gaps: the new one is n + 1, with a price row for
// each of the thirteen priced crops, all in one transaction.
void TfrmAgroZone::tbAddZoneClick() {
    // Nothing is written unless the user has the admin role, the connection is up and
    // ConfirmDropType1Costs agrees; edit mode ends first.
    if (!RequireAdminRole() || !dm || !dm->Connected()) return;
    EndEditMode();
    if (!ConfirmDropType1Costs()) return;
    db::Connection& c = dm->ADOConnection;
    CurrentOperation.Begin(QDateTime::currentDateTime());
    // COALESCE makes the first sub-zone 1 on an empty table; with zones 1..4 the new one is 5.
    const int no = c.scalar(QStringLiteral("SELECT COALESCE(MAX(No), 0) + 1 FROM AgroZones")).toInt();
    {
        // The sub-zone row and its thirteen price rows are committed together at t.commit().
        db::Transaction t(c);
        c.exec(QStringLiteral("INSERT INTO AgroZones (No) VALUES (?1)"), {no});
        for (int crop = 1; crop <= 13; ++crop)
            c.exec(QStringLiteral("INSERT INTO VegetableCosts (AgroZoneNo, VegetableID) VALUES (?1, ?2)"), {no, crop});
        t.commit();
    }
    OpenList();
    // The list is reopened first, so the new sub-zone can be located and becomes the current row.
    if (db::DataSet* ds = PageDataSet(); ds && ds->isActive()) ds->locate(QStringLiteral("No"), no);
    // The open price data set is requeried so it shows the new sub-zone's rows.
    if (dm->adtVegetableCosts && dm->adtVegetableCosts->isActive()) dm->adtVegetableCosts->requery();
    LogOperation(CurrentOperation, QString(), QStringLiteral("tbAdd"), 1);
    // The new sub-zone's figures are typed next.
    if (tbEdit) {
        // setChecked does not emit clicked, so the handler is called directly to enter edit mode.
        tbEdit->setChecked(true);
        tbEditClick();
    }
    MarkNewRow();
    ApplyRules();
}

// Does nothing when there is no current row (No is null), without the admin role, or when the user
// does not answer yes.
void TfrmAgroZone::tbDelZoneClick() {
    const QVariant no = Current("No");
    if (no.isNull() || !RequireAdminRole()) return;
    if (AppMessageBox(QStringLiteral("Вы действительно хотите удалить выделенную запись?"), MB_QUESTION) != ID_YES) return;
    const int zone = no.toInt();
    RemoveRows([zone](db::Connection& c, const agro::ConfirmDelete& confirm) {
        return agro::DeleteSubZone(c, zone, confirm);
    });
    // Deleting a sub-zone can take price rows with it, so the open price data set is requeried.
    if (dm->adtVegetableCosts && dm->adtVegetableCosts->isActive()) dm->adtVegetableCosts->requery();
}

// The button's checked state is the requested mode. Turning edit on needs the admin role,
// otherwise the button is unchecked again. When ToggleGridEdit returns false, the button is left
// checked.
void TfrmAgroZone::tbEditCropsClick() {
    if (tbEditCrops->isChecked() && !RequireAdminRole()) {
        tbEditCrops->setChecked(false);
        return;
    }
    if (!ToggleGridEdit(DBCrops, tbEditCrops->isChecked())) tbEditCrops->setChecked(true);
}

void TfrmAgroZone::tbExportExcel2Click() {
    // Does nothing without an Excel exporter or before GridBuilt has built the structure grid.
    if (!ExportGridToExcel() || !DBCrops) return;
    ExcelExportRequest r;
    r.title = QStringLiteral("Опорные севообороты");
    r.grid = DBCrops;
    r.sheet = SheetLayout();
    ExportGridToExcel()(r);
}

// Creates the page on the first call only; every call registers it with the given window.
TfrmAgroZone* CreateAgroZonePage(TWndMain* window) {
    if (!frmAgroZone) frmAgroZone = new TfrmAgroZone(window);
    frmAgroZone->Register(window);
    return frmAgroZone;
}

}  // namespace velm
