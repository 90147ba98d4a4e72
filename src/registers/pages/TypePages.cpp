/*
 * Builds the plot register pages: the type-1 page `TfrmType1`, which adds a land-user combo, three
 * valuation buttons and a chart, and one `TTypeRegister` class configured for types 2, 4, 5, 6 and
 * 7. For each type, tables indexed by calc type supply the form name, the two ribbon actions, the
 * grid, the columns, the tools and the import kind; these go into a `PageRow` and a pair of
 * presets passed to `TRegisterPage`. `RegisterRegisterPages` installs the address picker hooks,
 * creates each page and dialog that is not yet made, and registers it with the main window. Each
 * page's destructor clears the global pointer that names it, so a null pointer always means "not
 * made".
 */
#include "TypePages.h"
#include "core/ChangeHistory.h"
#include "core/DataMode.h"
#include "core/DataModuleFunctions.h"
#include "core/shell/MainWindow.h"
#include "core/ResultInvalidation.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/GridFunctions.h"
#include "core/shell/pages/ComboFill.h"
#include "core/shell/PageColumns.h"
#include "core/shell/formLogin.h"
#include "core/shell/formProperty.h"
#include "core/shell/PickerRow.h"
#include "core/shell/formTreeKLADR.h"
#include <QTreeWidget>
#include "excel/forms/formWhatToExcel.h"
#include "formParcels.h"
#include "formSegments.h"
#include "formType1Graph.h"
#include "grid/AddressPicker.h"
#include "grid/GridData.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include "platform/AppMessageBox.h"
#include "platform/db/DataSet.h"
#include "registers/calc/RegisterList.h"
#include "registers/calc/Type1Valuation.h"
#include "registers/calc/Type5Valuation.h"
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QRadioButton>
#include <QToolButton>

namespace velm {

// The global handles of the pages. `RegisterRegisterPages` creates a page only while its pointer
// is null, and each destructor sets its own pointer back to null.
TfrmType1* frmType1 = nullptr;
TTypeRegister* frmType2 = nullptr;
TTypeRegister* frmType4 = nullptr;
TTypeRegister* frmType5 = nullptr;
TTypeRegister* frmType6 = nullptr;
TTypeRegister* frmType7 = nullptr;

namespace {

// The column helpers differ only in access: `ro` columns are read-only and `rw` columns are
// editable. By default a column gets no width and alignment `kAlignField`.
constexpr PageColumn ro(const char* field, int width = 0, int align = kAlignField) {
    return {.field = field, .width = width, .align = align, .access = ReadOnly};
}
constexpr PageColumn rw(const char* field, int width = 0, int align = kAlignField) {
    return {.field = field, .width = width, .align = align, .access = Editable};
}

// The value columns every type register shows, from CurSCCost to TotalCost, in the order of
// the type-2 grid; `cost2` is the access of Cost2.
std::vector<PageColumn> valueColumns(ColumnAccess cost2) {
    // The 13 value columns, in the order CurSCCost … TotalCost. Every call in this file passes
    // `Editable` for Cost2.
    return {ro("CurSCCost", 16), ro("CurCost", 16), ro("SCCost2", 16), {.field = "Cost2", .width = 16, .access = cost2},
            rw("Servitut", 16), rw("ServitutPercent", 16), ro("ServitutSCCost", 16), ro("ServitutCost", 16),
            ro("AvSCCost", 14), ro("ServitutSCCost2", 16), ro("ServitutCost2", 16), ro("TotalSCCost", 16),
            ro("TotalCost", 16)};
}

// Concatenates the parts in the order given. That order fixes every later column index, such as
// the header groups in `TTypeRegister::GridBuilt` and Column(8) in `ShowPreset`.
std::vector<PageColumn> join(std::initializer_list<std::vector<PageColumn>> parts) {
    std::vector<PageColumn> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The five leading columns. For type 4, `withNote` adds an editable Note column, which moves every
// later column one place to the right.
std::vector<PageColumn> head(bool withNote) {
    std::vector<PageColumn> c = {ro("No", 8, kAlignCentre), ro("CadastralNo2", 20), ro("Area", 12),
                                 ro("SegmentNo", 10, kAlignCentre), ro("CodeCalcVRI", 0, kAlignCentre)};
    if (withNote) c.push_back(rw("Note", 30));
    return c;
}

// Types 2 and 4 get group modification (Modify); types 5 and 6 get editing without it. Type 7 has
// no Edit tool, which matches its preset: its plots view shows only tbLoadExcel.
std::vector<PageToolSpec> typeTools(int type) {
    switch (type) {
    case 2:
    case 4:
        return {{PageTool::Edit, "Редактирование таблицы"}, {PageTool::Find}, {PageTool::Filter}, {PageTool::Modify},
                {PageTool::GridView},
                {PageTool::LoadExcel, type == 2 ? "Загрузить стоимости участков из Excel" : "Загрузка стоимости участков из Excel"},
                {PageTool::ExportExcel, type == 2 ? "Выгрузить данные в Excel" : "Выгрузка данных в Excel"}};
    case 5:
    case 6:
        return {{PageTool::Edit, "Редактирование таблицы"}, {PageTool::Find}, {PageTool::Filter}, {PageTool::GridView},
                {PageTool::LoadExcel, "Загрузка данных из Excel"}, {PageTool::ExportExcel, "Выгрузка данных в Excel"}};
    default:
        return {{PageTool::Find}, {PageTool::Filter}, {PageTool::GridView}, {PageTool::LoadExcel, "Загрузка данных из Excel"},
                {PageTool::ExportExcel, "Выгрузка данных в Excel"}};
    }
}

// Type 2 puts the six document columns at 18-23, after 5 head columns and 13 value columns. Type 4
// has one more head column, so they sit at 19-24. The File column carries the ellipsis button that
// `EditButtonClick` handles. In type 6, Cost2 sits at index 8, the index that `ShowPreset`
// unlocks.
std::vector<PageColumn> typeColumns(int type) {
    const std::vector<PageColumn> documents = {rw("DocNo", 18), rw("DocDate", type == 2 ? 18 : 0, kAlignCentre),
                                               rw("AppraisersFIO", 30), rw("AppraisersAddr", 30),
                                               {.field = "File", .width = 30, .access = Editable, .editButton = true},
                                               rw("FileName", 30)};
    switch (type) {
    case 2:
    case 4:
        return join({head(type == 4), valueColumns(Editable), documents});
    case 5:
        return join({{ro("No", 8, kAlignCentre), ro("CadastralNo2", 20), ro("Area", 12), rw("BorderCadastralsNo", 40),
                      rw("BorderSCCosts", 40), rw("BorderPerimetrs", 40), ro("SegmentNo", 10, kAlignCentre),
                      ro("CodeCalcVRI", 0, kAlignCentre), ro("CurSCCost", 16), ro("CurCost", 16), ro("SCCost2", 16),
                      ro("Cost2", 16), rw("Servitut", 16), rw("ServitutPercent", 16), ro("ServitutSCCost", 16),
                      ro("ServitutCost", 16), ro("AvSCCost", 14), ro("ServitutSCCost2", 16), ro("ServitutCost2", 16),
                      ro("TotalSCCost", 16), ro("TotalCost", 16), rw("CalcNote", 40)}});
    case 6:
        // Cost2 opens to editing under the per-plot rule only (the preset decides).
        return {ro("No", 8, kAlignCentre), ro("CadastralNo2", 20), ro("Area", 12), ro("SegmentNo", 10, kAlignCentre),
                ro("CodeCalcVRI", 0, kAlignCentre), ro("CurSCCost", 16), ro("CurCost", 16), ro("SCCost2", 16),
                ro("Cost2", 16), ro("TotalSCCost", 16), ro("TotalCost", 16)};
    default:
        return {ro("No", 8, kAlignCentre), ro("CadastralNo2", 20), ro("Area", 12), ro("SegmentNo", 10, kAlignCentre),
                ro("CodeCalcVRI", 0, kAlignCentre), ro("CurSCCost", 16), ro("CurCost", 16), rw("Index", 16),
                rw("IndexPercent", 16), ro("SCCost2", 16), ro("Cost2", 16), rw("Servitut", 16), rw("ServitutPercent", 16),
                ro("ServitutSCCost", 16), ro("ServitutCost", 16), ro("AvSCCost", 14), ro("ServitutSCCost2", 16),
                ro("ServitutCost2", 16), ro("TotalSCCost", 16), ro("TotalCost", 16)};
    }
}

// Returns a pointer to the `Tdm` member, not a dataset, so the row keeps pointing at whichever
// dataset `dm` holds. Any type not listed, 7 included, maps to adsType7.
db::DataSet* Tdm::*typeDataSet(int type) {
    switch (type) {
    case 2: return &Tdm::adsType2;
    case 4: return &Tdm::adsType4;
    case 5: return &Tdm::adsType5;
    case 6: return &Tdm::adsType6;
    default: return &Tdm::adsType7;
    }
}

// Any type not listed, 7 included, falls to `Page::Type7`.
Page typeRules(int type) {
    switch (type) {
    case 2: return Page::Type2;
    case 4: return Page::Type4;
    case 5: return Page::Type5;
    case 6: return Page::Type6;
    default: return Page::Type7;
    }
}

// These tables are indexed directly by calc type, 0..7. The types this file builds never read the
// empty entries at indices 0 and 3.
const char* const kPlotsActions[] = {"", "aType1", "aType2", "", "aType4", "aType5", "aType6", "aType7"};
const char* const kCalcActions[] = {"", "aType1Calc", "aType2Calc", "", "aType4Calc", "aType5Calc", "aType6Calc", "aType7Calc"};
const char* const kTitles[] = {"", "1 ВР - ", "2 ВР - ", "", "4 ВР - ", "5 ВР - ", "6 ВР - ", "7 ВР - "};
const char* const kGridNames[] = {"", "DBType1", "DBType2", "", "DBType4", "DBType5", "DBType6", "DBType7"};
const char* const kFormNames[] = {"", "frmType1", "frmType2", "", "frmType4", "frmType5", "frmType6", "frmType7"};
const int kImportKinds[] = {0, 11, 12, 0, 14, 15, 16, 17};

// Each row is built once and kept in a function-static `std::map`. References to map elements
// survive later insertions, so the reference returned stays valid for the rest of the run. Types 2
// and 4 get three header rows, with the captions in row 1 and the numbers in row 2, which leaves
// row 0 for the group captions merged in `GridBuilt`. The other types get two header rows.
const PageRow& typeRow(int type) {
    static std::map<int, PageRow> rows;
    auto it = rows.find(type);
    if (it != rows.end()) return it->second;
    const bool groups = type == 2 || type == 4;
    PageRow row{
        .formName = kFormNames[type],
        .actions = {{.name = kPlotsActions[type], .titlePrefix = kTitles[type]},
                    {.name = kCalcActions[type], .titlePrefix = kTitles[type]}},
        .rules = typeRules(type),
        .dataSet = typeDataSet(type),
        .grid = {.name = kGridNames[type],
                 .headerRows = groups ? 3 : 2,
                 .captionRow = groups ? 1 : 0,
                 .captionHeight = groups ? 40 : 58,
                 .numberRow = groups ? 2 : 1,
                 .columns = typeColumns(type)},
        .tools = typeTools(type),
        .importKind = kImportKinds[type],
    };
    return rows.emplace(type, std::move(row)).first->second;
}

// Prefixes each name with the dataset's name. For example, the prefix "adsType5" and the name
// "TotalCost" give "adsType5TotalCost".
QStringList prefixed(const QString& prefix, std::initializer_list<const char*> names) {
    QStringList out;
    for (const char* n : names) out << prefix + QLatin1String(n);
    return out;
}

// Builds two mirrored presets. The plots action shows the editing controls and hides the
// calculation controls; the calc action does the opposite. In the shown code only type 5 has a
// calculation control: tbCalcSCCost, visible only under aType5Calc. Any hiddenColumns function not
// set in the switch stays empty; this covers type 6 both ways and the calc views of types 5 and 7.
std::vector<RegisterPreset> typePresets(int type) {
    const QStringList editing = type == 7 ? QStringList{"tbLoadExcel"}
                                : type == 2 || type == 4 ? QStringList{"tbEdit", "tbModify", "tbLoadExcel"}
                                                         : QStringList{"tbEdit", "tbLoadExcel"};
    // The plots view hides exactly what the calc view shows.
    QStringList calcShown = type == 5 ? QStringList{"tbCalcSCCost"} : QStringList{};
    QStringList plotsHidden = calcShown;
    std::function<QStringList(const QString&)> plotsColumns, calcColumns;
    switch (type) {
    case 2:
    case 4:
        // In types 2 and 4, the plots view hides the cost columns of `CostColumnsC9` and the calc
        // view hides the document columns of `DocumentColumnsD6`.
        plotsColumns = [](const QString& p) { return CostColumnsC9(p); };
        calcColumns = [](const QString& p) { return DocumentColumnsD6(p); };
        break;
    case 5:
        plotsColumns = [](const QString& p) {
            return prefixed(p, {"AvSCCost", "SCCost2", "Cost2", "ServitutSCCost", "ServitutCost", "ServitutSCCost2",
                                "ServitutCost2", "TotalSCCost", "TotalCost"});
        };
        break;
    case 7:
        plotsColumns = [](const QString& p) { return CostColumnsC10(p); };
        break;
    default:
        break;  // type 6: by its rule, in ShowPreset
    }
    // The two presets follow the order of the row's actions: the plots action first, the calc
    // action second.
    return {{kPlotsActions[type], editing, plotsHidden, plotsColumns}, {kCalcActions[type], calcShown, editing, calcColumns}};
}

// ---- type 1 ----------------------------------------------------------------------------------

const PageRow kType1Row{
    .formName = "frmType1",
    .actions = {{.name = "aType1", .titlePrefix = "1 ВР - "}, {.name = "aType1Calc", .titlePrefix = "1 ВР - "}},
    .rules = Page::Type1,
    .dataSet = &Tdm::adsType1,
    .grid = {.name = "DBType1",
             .headerRows = 2,
             .captionRow = 0,
             .captionHeight = 58,
             .numberRow = 1,
             .columns = {ro("No", 8, kAlignCentre), ro("CadastralNo2", 20),
                         {.field = "KLADRAddress", .width = 30, .access = Editable, .editButton = true}, ro("KLADR", 16),
                         rw("ZorName", 30), ro("Area", 12), ro("SegmentNo", 10, kAlignCentre), ro("CodeCalcVRI", 0, kAlignCentre),
                         ro("CurSCCost", 16), ro("CurCost", 16), ro("SCCost2", 16), ro("Cost2", 16), ro("Servitut", 16),
                         ro("ServitutPercent", 16), ro("ServitutSCCost", 16), ro("ServitutCost", 16), ro("AvSCCost", 14),
                         ro("ServitutSCCost2", 16), ro("ServitutCost2", 16), ro("TotalSCCost", 16), ro("TotalCost", 16),
                         ro("Name", 30), ro("Elaboration", 30), ro("DateRecord", 12), ro("RazrIsp", 26), ro("RazrIspDoc", 26),
                         ro("Right", 20)}},
    .tools = {{PageTool::Edit, "Редактировать таблицу"}, {PageTool::Find}, {PageTool::Filter}, {PageTool::Modify},
              {PageTool::GridView}, {PageTool::LoadExcel, "Загрузить землепользования из Excel"}, {PageTool::ExportExcel, "Выгрузить данные в Excel"}},
    .importKind = 11,
};

// The type-1 plots view hides the calculation buttons and the `CostColumnsC10` columns. The calc
// view hides the editing tools and the six descriptive columns Name … Right.
std::vector<RegisterPreset> type1Presets() {
    const QStringList editing = {"tbEdit", "tbModify", "tbLoadExcel"};
    const QStringList calc = {"tbCalcSpecificCost", "tbCalcAll", "tbCalcSpecificDescCost", "tbGraph"};
    return {{"aType1", editing, calc, [](const QString& p) { return CostColumnsC10(p); }},
            {"aType1Calc", calc, editing, [](const QString& p) {
                 return prefixed(p, {"Name", "Elaboration", "DateRecord", "RazrIsp", "RazrIspDoc", "Right"});
             }}};
}

}  // namespace

// Asks before a load, because the import's `afterRowsStored` hook (below) drops the type-1 parcel
// costs.
bool TfrmType1::ConfirmLoad() { return AskDropType1ParcelCosts(); }

ExcelImportRequest TfrmType1::ImportRequest() const {
    ExcelImportRequest r = TRegisterPage::ImportRequest();
    r.afterRowsStored = DropType1ParcelCosts;
    return r;
}

// The combo narrows the list to one land user. Choosing an item reopens the list, and Delete in
// the combo (see `eventFilter`) clears the choice.
TfrmType1::TfrmType1(QWidget* parent) : TRegisterPage(kType1Row, 1, type1Presets(), parent) {
    cbZors = new QComboBox(this);
    cbZors->setObjectName(QStringLiteral("cbZors"));
    cbZors->setToolTip(QStringLiteral("Землепользование (Del - очистить выбор)"));
    cbZors->setMinimumContentsLength(24);
    cbZors->installEventFilter(this);
    connect(cbZors, &QComboBox::activated, this, [this] { OpenList(); });
    AddToolControl(cbZors);
    tbCalcSpecificCost = AddOwnButton("tbCalcSpecificCost", "accessories-calculator",
                                      QStringLiteral("Рассчитать удельный показатель стоимости по землепользованию"),
                                      [this] { tbCalcSpecificCostClick(); });
    tbCalcSpecificDescCost = AddOwnButton("tbCalcSpecificDescCost", "view-calendar-list",
                                          QStringLiteral("Рассчитать удельный показатель стоимости по району"),
                                          [this] { tbCalcSpecificDescCostClick(); });
    tbCalcAll = AddOwnButton("tbCalcAll", "applications-science",
                             QStringLiteral("Рассчитать удельный показатель стоимости по всему региону"), [this] { tbCalcAllClick(); });
    tbGraph = AddOwnButton("tbGraph", "office-chart-bar", QStringLiteral("Диаграммы"), [this] { tbGraphClick(); });
    // On this page the export button bears the name of the import.
    if (tbExportExcel) tbExportExcel->setObjectName(QStringLiteral("tbImportExcel"));
}

// Returns -1 when no item is current, for example after Delete; otherwise it returns the item's
// data, the land user's ID from `FillLandUseCombo`.
qint64 TfrmType1::ChosenLandUser() const {
    return cbZors->currentIndex() >= 0 ? cbZors->currentData().toLongLong() : -1;
}

void TfrmType1::AddFacts(PageFacts& facts) const {
    TRegisterPage::AddFacts(facts);
    // These two facts let the ribbon's rules depend on the chosen land user and on a selected node
    // of the address tree.
    facts.landUserChosen = cbZors->currentIndex() >= 0;
    facts.addressTreeSelected = frmTreeKLADR && frmTreeKLADR->TreeKLADR->currentItem() != nullptr;
}

// The combo is refilled for the new code before `OpenList`, so the list about to be composed is
// narrowed, if at all, by a land user of the new place.
void TfrmType1::AddressChanged() {
    FillLandUseCombo(cbZors, frmKLADR->GetCode());
    OpenList();
}

void TfrmType1::FormShow() {
    // Without a connection the combo keeps its items, and the base `FormShow` still runs.
    if (dm && dm->Connected()) FillLandUseCombo(cbZors, frmKLADR->GetCode());
    TRegisterPage::FormShow();
}

void TfrmType1::GridBuilt() {
    TRegisterPage::GridBuilt();
    grid::TTavDBGrid* g = Grid();
    if (!g) return;
    // Column 4 is ZorName (No, CadastralNo2, KLADRAddress, KLADR, ZorName). The name shown is
    // backed by the ZorID key.
    if (grid::TTavDataColumn* zor = g->Column(4)) {
        zor->KeyFieldName = QStringLiteral("ZorID");
        zor->PickList = std::make_unique<grid::TPickList>();
    }
    // Only the land users registered under exactly the plot's code are offered; the code is bound.
    g->OnGetPickListSQL = [this](grid::TTavDBGrid* grid) {
        grid::TTavDataColumn* column = grid->GetCurrentColumn();
        db::DataSet* ds = PageDataSet();
        if (!column || !column->Field.Field || column->Field.Field->fieldName() != QLatin1String("ZorName") || !ds) return;
        column->PickListSQL.clear();
        if (!column->PickList) column->PickList = std::make_unique<grid::TPickList>();
        column->PickList->clear();
        db::Statement st = dm->ADOConnection.prepare(QStringLiteral("SELECT ID, Name FROM Zors WHERE KLADR = ?1 ORDER BY Name"));
        st.bind(1, ds->field(QStringLiteral("KLADR")).value());
        while (st.step()) column->PickList->add(st.text(1), int(st.int64(0)));
    };
}

// Redraws the chart only when its window is open, so that it follows every re-composed list.
void TfrmType1::ListOpened() { redrawChart(); }

// Delete in the combo clears the land-user choice and re-lists the place unnarrowed. Returning
// true keeps the key from reaching the combo.
bool TfrmType1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cbZors && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        cbZors->setCurrentIndex(-1);
        OpenList();
        return true;
    }
    return TRegisterPage::eventFilter(watched, event);
}

QString TfrmType1::ExportTitle() const {
    QString title = TRegisterPage::ExportTitle();
    // Names the chosen land user inside the base title, just before that title's last character.
    if (ChosenLandUser() >= 0) title.insert(title.size() - 1, QStringLiteral(" - ") + cbZors->currentText());
    return title;
}

// Exports a series of lists. `CurrentTable` exports only the list shown. `District` exports each
// land user from the chosen one to the end of the combo. `Region` does the same for every later
// place of the tree, starting each later place at its first land user. When the picker holds the
// region or nothing, the scope dialog is skipped and only the current list is exported.
void TfrmType1::tbExportExcelClick() {
    db::DataSet* ds = PageDataSet();
    if (!ExportGridToExcel() || !Grid() || !ds || !ds->isActive()) return;
    if (!ConfirmSortedExport()) return;
    enum Scope { CurrentTable, District, Region } scope = CurrentTable;
    const bool byLandUser = ChosenLandUser() >= 0;
    if (!RegionChosen()) {
        if (!excel::frmWhatZPToExcel) excel::CreateWhatToExcelDialogs(window());
        // The "whole district" choice makes sense only when the series walks the land users, so it
        // is offered only when one is chosen.
        excel::frmWhatZPToExcel->rbDistrictAll->setEnabled(byLandUser);
        if (excel::frmWhatZPToExcel->exec() != QDialog::Accepted) return;
        scope = excel::frmWhatZPToExcel->rbDistrictAll->isChecked() ? District
                : excel::frmWhatZPToExcel->rbRegionAll->isChecked() ? Region
                                                                    : CurrentTable;
    }
    grid::ControlsDisabled suspended(Grid()->GetDataSource());
    ExcelExportBatch batch;  // the series ends with one message naming its files
    QString folder;
    bool first = true;
    // With no land user chosen the index is -1, so the inner loop runs once, exports the list
    // already open, and breaks. The first pass never re-lists, because the list on screen is
    // already the right one. For example, in District scope with land user 2 of 5 chosen, the
    // series exports 2, 3 and 4 and then stops, because the scope is not Region.
    while (true) {
        // The land users of the place from the chosen one on, or the place itself.
        for (int i = cbZors->currentIndex(); i < cbZors->count(); ++i) {
            if (!first) {
                cbZors->setCurrentIndex(i);
                OpenList();
            }
            first = false;
            if (!ExportListInto(folder)) return;
            if (scope == CurrentTable || !byLandUser) break;
        }
        // Only Region goes on to the next place. `MoveToNextPlace` has already re-listed that
        // place, and the land-user loop starts again from index 0.
        if (scope != Region || !MoveToNextPlace()) break;
        if (byLandUser && cbZors->count() > 0) cbZors->setCurrentIndex(0);
    }
    if (Grid()->isVisible()) Grid()->setFocus();
}

void TfrmType1::redrawChart() {
    if (frmType1Graph && frmType1Graph->isVisible()) frmType1Graph->DrawChart();
}

// The valuation runs on a worker through `RunAndRelist`, which re-reads the list and sets refresh
// flags 0 and 1, the all-plots and type-1 lists. The worker writes `result`, which is declared
// outside the lambda, so it can be read afterwards. The operation is logged when the run succeeded
// or valued at least one land user, with a count of at least 1. The closing message also covers a
// cancelled run and a failed run that wrote plots. A failure with nothing written shows only the
// run's own message.
void TfrmType1::valueLandUsers(const QList<qint64>& ids, const QString& operation, const QString& kladrCode) {
    CurrentOperation.Begin(QDateTime::currentDateTime());
    registers::Type1Valuation::Result result;
    const bool ok = RunAndRelist(QStringLiteral("Расчет УПКС и КС ЗУ"),
                                 [&](db::Connection& c, const registers::RunControl& control) {
                                     registers::Type1Valuation v(c, registers::SharedType1MeanCache());
                                     result = v.Value(ids, control, kladrCode);
                                 },
                                 {0, 1});
    if (ok || result.landUsersValued > 0) LogOperation(CurrentOperation, QString(), operation, std::max(result.landUsersValued, 1));
    if (ok || result.cancelled || result.plotsWritten > 0) {
        AppMessageBox(registers::Type1Valuation::EndMessage(result, int(ids.size())), MB_INFO);
    }
}

void TfrmType1::tbCalcSpecificCostClick() {
    if (!RequireAdminRole() || !dm->Connected()) return;
    const qint64 id = ChosenLandUser();
    // Checks first that the soil costs are complete for the chosen land user. This check runs even
    // when `id` is -1, before the test below.
    registers::Type1Valuation check(dm->ADOConnection, registers::SharedType1MeanCache());
    if (!check.SoilCostsComplete(id)) {
        AppMessageBox(QStringLiteral("Не рассчитаны УПКС по всем почвам землепользования!!!"), 16);
        return;
    }
    if (id < 0) return;
    valueLandUsers({id}, QStringLiteral("tbCalcSpecificCost"));
}

// Values every land user in the combo, that is, every land user of the picker's place, after
// checking the soil costs of all of them. The shared cache of means is cleared first, so that
// earlier runs cannot feed this one. The place's code goes with the run.
void TfrmType1::tbCalcSpecificDescCostClick() {
    if (!RequireAdminRole() || !dm->Connected()) return;
    QList<qint64> ids;
    for (int i = 0; i < cbZors->count(); ++i) ids << cbZors->itemData(i).toLongLong();
    registers::Type1Valuation check(dm->ADOConnection, registers::SharedType1MeanCache());
    if (!check.SoilCostsComplete(ids)) {
        AppMessageBox(QStringLiteral("Не рассчитаны УПКС по всем почвам района!!!"), 16);
        return;
    }
    registers::SharedType1MeanCache().clear();
    valueLandUsers(ids, QStringLiteral("tbCalcSpecificCost"), frmKLADR->GetCode());
}

// Values the whole region. Check -1 asks about every land user's soil costs.
void TfrmType1::tbCalcAllClick() {
    if (!RequireAdminRole() || !dm->Connected()) return;
    registers::Type1Valuation check(dm->ADOConnection, registers::SharedType1MeanCache());
    if (!check.SoilCostsComplete(qint64(-1))) {
        AppMessageBox(QStringLiteral("Не рассчитаны УПКС по всем почвам региона!!!"), 16);
        return;
    }
    registers::SharedType1MeanCache().clear();
    // Every node of the address tree below the region, in tree order.
    const QStringList codes = frmTreeKLADR ? frmTreeKLADR->CodeList.mid(1) : QStringList();
    // `CodeList.value(0)` is the region's own code; it is passed as the code of the run, and it is
    // empty when there is no tree.
    valueLandUsers(registers::Type1Valuation::LandUsersUnder(dm->ADOConnection, codes), QStringLiteral("tbCalcSpecificCost"),
                   frmTreeKLADR ? frmTreeKLADR->CodeList.value(0) : QString());
}

// The dialog is made once, parented to the main window. The selection source is a function, so
// every draw reads the picker and the combo as they stand at that moment.
void TfrmType1::tbGraphClick() {
    if (!frmType1Graph) frmType1Graph = new TfrmType1Graph(window());
    frmType1Graph->SetSelectionSource([this] {
        return Type1ChartSelection{frmKLADR->GetAddress(), cbZors->currentText(), ChosenLandUser(), frmKLADR->GetCode()};
    });
    frmType1Graph->show();
    frmType1Graph->raise();
}

// ---- types 2, 4, 5, 6, 7 ---------------------------------------------------------------------

TTypeRegister::TTypeRegister(int calcType, QWidget* parent)
    : TRegisterPage(typeRow(calcType), calcType, typePresets(calcType), parent) {
    // Only the type-5 page gets the valuation button. Its preset shows it under aType5Calc only.
    if (calcType == 5)
        tbCalcSCCost = AddOwnButton("tbCalcSCCost", "accessories-calculator",
                                    QStringLiteral("Рассчитать удельный показатель стоимости"), [this] { tbCalcSCCostClick(); });
}

// Types 2, 4 and 6 write an edit of Cost2 to Parcels.Cost, matching Parcels.ID to the row's
// ParcelID. For type 2 the header groups cover columns 18-19, 20-21 and 22-23; type 4's Note
// column moves them to 19-20, 21-22 and 23-24.
void TTypeRegister::GridBuilt() {
    TRegisterPage::GridBuilt();
    db::DataSet* ds = PageDataSet();
    // An edited value is the plot's stored value: it is written to Parcels.Cost, and the list
    // re-reads the row, so the value chain follows at once.
    if (ds && (CalcType() == 2 || CalcType() == 4 || CalcType() == 6))
        if (db::Field* cost2 = ds->findField(QStringLiteral("Cost2")))
            cost2->setWriteTarget({QStringLiteral("Parcels"), QStringLiteral("Cost"), {QStringLiteral("ID")}, {QStringLiteral("ParcelID")}});
    if (CalcType() == 2 || CalcType() == 4) {
        const int first = CalcType() == 2 ? 18 : 19;
        MergeHeaderGroups({{first, first + 1, "Данные отчета"},
                           {first + 2, first + 3, "Оценщики"},
                           {first + 4, first + 5, "Приложенные документы"}});
    }
}

// For type 6 the stored setting `typeCost6` chooses the rule. Rule 2 enters a value per plot and
// opens tbEdit, tbLoadExcel and the Cost2 column to editing. Rule 1 hides Cost2; any other rule
// hides SCCost2. In the plots view the totals are always hidden, and the number row is renumbered
// over the visible columns. If there is no connection, the method returns before Cost2's read-only
// state is touched.
void TTypeRegister::ShowPreset(const PageAction& action) {
    TRegisterPage::ShowPreset(action);
    if (CalcType() != 6 || !dm || !dm->Connected()) return;
    const int rule = registers::ReadRegisterSettings(dm->ADOConnection).typeCost6;
    const bool plotsView = qstrcmp(action.name, "aType6") == 0;
    grid::TTavDBGrid* g = Grid();
    if (plotsView) {
        for (QToolButton* b : {tbEdit, tbLoadExcel})
            if (b) b->setVisible(rule == 2);
        const QString p = PageDataSet()->name();
        HideListedColumns(g, {p + (rule == 1 ? "Cost2" : "SCCost2"), p + "TotalSCCost", p + "TotalCost"});
        NumberVisibleColumns(g, 1);
    }
    // Only a value entered per plot can be edited, and only in the list view.
    if (g)
        if (grid::TTavDataColumn* cost2 = g->Column(8)) cost2->Field.SetReadOnly(!(plotsView && rule == 2));
}

// Only the File column's button does anything here. The chosen path is split in two: File gets the
// folder, in native separators with a trailing separator, and FileName gets the bare name. On
// Windows, for example, "C:/docs/a.pdf" gives "C:\docs\" and "a.pdf". The fields are written only
// if `row.Edit()` succeeds.
void TTypeRegister::EditButtonClick(const QString& fieldName) {
    db::DataSet* ds = PageDataSet();
    const PickerRow row(ds);
    if (fieldName != QLatin1String("File") || !row.Valid()) return;
    const QString path = ChooseOpenFile(this, QString(), QStringLiteral("Все файлы (*.*)"));
    if (path.isEmpty() || !row.Edit()) return;
    const QFileInfo info(path);
    ds->field(QStringLiteral("File")).setValue(QDir::toNativeSeparators(info.absolutePath() + QLatin1Char('/')));
    ds->field(QStringLiteral("FileName")).setValue(info.fileName());
    // A stored row keeps the file at once; a new row is stored as it is left.
    if (!row.IsNew()) ds->post();
}

// Rebuilds the request of the type-5 list: the picker's code, the page's filter text and its bound
// parameters. The valuation then covers the plots the list selects by the place and the filter.
// Only the all-plots refresh flag is set. The operation is logged only when plots were written.
// The closing message appears only after a successful run.
void TTypeRegister::tbCalcSCCostClick() {
    if (CalcType() != 5 || !RequireAdminRole() || !dm->Connected()) return;
    db::DataSet* ds = PageDataSet();
    if (!ds || !ds->isActive()) return;
    registers::ListRequest r;
    r.calcType = 5;
    r.kladrCode = frmKLADR->GetCode();
    r.filter = ListFilter;
    registers::ListQuery q = BuildRegisterList(dm->ADOConnection, registers::ReadRegisterSettings(dm->ADOConnection), r);
    for (auto it = ListFilterParams.begin(); it != ListFilterParams.end(); ++it) q.params.insert(it.key(), it.value());
    CurrentOperation.Begin(QDateTime::currentDateTime());
    registers::Type5Result result;
    const bool ok = RunAndRelist(QStringLiteral("Рассчет УПКС"),
                                 [&](db::Connection& c, const registers::RunControl& control) {
                                     result = registers::ValueType5List(c, q, control);
                                 },
                                 {0});
    if (ok && result.plotsWritten > 0) LogOperation(CurrentOperation, QString(), QStringLiteral("tbCalcSCCost"), result.plotsWritten);
    if (ok) AppMessageBox(registers::Type5EndMessage(result), MB_INFO);
}

// Running this again creates nothing new, because every page and dialog is made only while its
// pointer is null. The existing pages are registered with the window once more.
void RegisterRegisterPages(TWndMain* window) {
    // The registers' address column reads the address text of each plot's code from the tree.
    // Find and group modification offer the address picker for the address column.
    grid::SetAddressPickerFactory([](QWidget* parent) {
        auto* picker = new TfrmKLADR(parent);
        return grid::AddressPicker{picker, [picker] { return picker->GetCode(); }, [picker] { return picker->GetAddress(); }};
    });
    // Installs the address lookup only if none is set. When the address tree does not exist, it
    // returns an empty text.
    if (dm && !dm->Pages.addressOf)
        dm->Pages.addressOf = [](const QString& code) { return frmTreeKLADR ? frmTreeKLADR->AddressOf(code, true) : QString(); };
    if (!frmParcels) frmParcels = new TfrmParcels(window);
    frmParcels->Register(window);
    // The two reference-table dialogs live from start-up to exit; the settings dialog opens the
    // survey costs ("Задать...").
    if (!frmSegments) frmSegments = new TfrmSegments(window);
    if (!frmMejCosts) frmMejCosts = new TfrmMejCosts(window);
    // The settings dialog's "Задать..." opens the survey-cost dialog modally. It does nothing when
    // that dialog is not made.
    TfrmProperty::SetSurveyCostEditor([] {
        if (frmMejCosts) frmMejCosts->exec();
    });
    if (!frmType1) frmType1 = new TfrmType1(window);
    frmType1->Register(window);
    // The order of this table is the order in which the pages are registered.
    const std::pair<int, TTypeRegister**> types[] = {{2, &frmType2}, {4, &frmType4}, {5, &frmType5}, {6, &frmType6}, {7, &frmType7}};
    for (const auto& [type, page] : types) {
        if (!*page) *page = new TTypeRegister(type, window);
        (*page)->Register(window);
    }
}

// The global pointer is cleared only when it still names this page.
TfrmType1::~TfrmType1() {
    if (frmType1 == this) frmType1 = nullptr;
}

// Each type page clears whichever of the five global pointers names it.
TTypeRegister::~TTypeRegister() {
    for (TTypeRegister** page : {&frmType2, &frmType4, &frmType5, &frmType6, &frmType7})
        if (*page == this) *page = nullptr;
}

}  // namespace velm
