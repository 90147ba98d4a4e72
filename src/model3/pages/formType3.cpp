/*
 * Builds the type-3 register page and switches it between a list mode and a calculation mode, each
 * with its own tool bar controls, hiding the other mode's. In calculation mode the grouping combo
 * fills the group tree, each tree selection re-reads the list narrowed to that subgroup through
 * NarrowList, and the calculator button applies stored models to every leaf at or below the chosen
 * node. The grid's factor columns live in factorColumns_, rebuilt after each grid build and
 * whenever stale, and published to dm while the page exists. Each mode keeps its own column
 * widths, record and column in places_, saved on hide and restored on show.
 */
#include "formType3.h"
#include "core/shell/pages/GridColumnChooser.h"
#include "GroupTree.h"
#include "formWhatGroupToExcel.h"
#include "core/ChangeHistory.h"
#include "core/DataModuleFunctions.h"
#include "core/shell/MainWindow.h"
#include "core/shell/GridFunctions.h"
#include "core/shell/PageColumns.h"
#include "core/shell/formLogin.h"
#include "core/shell/formTreeKLADR.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include "model3/engine/ModelApplication.h"
#include "platform/AppMessageBox.h"
#include "platform/db/DataSet.h"
#include "registers/calc/RegisterList.h"
#include <QComboBox>
#include <QHBoxLayout>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace velm {

using namespace model3;

TfrmType3* frmType3 = nullptr;

namespace {

// A read-only grid column; width 0 and kAlignField are the defaults when a column gives neither.
constexpr PageColumn ro(const char* field, int width = 0, int align = kAlignField) {
    return {.field = field, .width = width, .align = align, .access = ReadOnly};
}
constexpr PageColumn rw(const char* field, int width = 0, int align = kAlignField) {
    return {.field = field, .width = width, .align = align, .access = Editable};
}

// The grid has two header rows, captions in row 0 and column numbers in row 1; only Servitut and
// ServitutPercent are editable, every other column is read-only.
const PageRow kType3Row{
    .formName = "frmType3",
    .actions = {{.name = "aFactorsData", .titlePrefix = "3 ВР - "}, {.name = "aType3Calc", .titlePrefix = "3 ВР - "}},
    .rules = Page::Type3,
    .dataSet = &Tdm::adsType3,
    .grid = {.name = "DBType3",
             .headerRows = 2,
             .captionRow = 0,
             .captionHeight = 100,
             .numberRow = 1,
             .columns = {ro("No", 8, kAlignCentre), ro("CadastralNo2", 20), ro("Area", 12), ro("SegmentNo", 10, kAlignCentre),
                         ro("CodeCalcVRI", 10), ro("CurSCCost", 16), ro("CurCost", 16), ro("SCCost2", 16), ro("Cost2", 16),
                         rw("Servitut", 16), rw("ServitutPercent", 16), ro("ServitutSCCost", 16), ro("ServitutCost", 16),
                         ro("AvSCCost", 14), ro("ServitutSCCost2", 16), ro("ServitutCost2", 16), ro("TotalSCCost", 16),
                         ro("TotalCost", 16), ro("DateRecord", 12, kAlignCentre), ro("Name", 30), ro("Address", 40),
                         ro("Elaboration", 40), ro("RazrIsp", 20), ro("RazrIspDoc", 20), ro("Right", 20),
                         ro("KLADRAddress", 30)}},
    .tools = {{PageTool::Edit, "Изменение таблицы"}, {PageTool::Find, "Поиск и замена"},
              {PageTool::Filter, "Фильтрация записей"}, {PageTool::Modify, "Групповая модификация записей"},
              {PageTool::LoadExcel, "Загрузка значений факторов стоимости из Excel"},
              {PageTool::ExportExcel, "Выгрузить данные в Excel"}},
    .importKind = 5,
};

// Puts the prefix before each name in order, e.g. prefix "P" and {"Name", "Right"} give "PName",
// "PRight".
QStringList prefixed(const QString& prefix, std::initializer_list<const char*> names) {
    QStringList out;
    for (const char* n : names) out << prefix + QLatin1String(n);
    return out;
}

// The controls of each mode's tool bar; the other mode's are hidden.
const QStringList kListControls = {"frmKLADR", "tbEdit", "tbFind", "tbFilter", "tbModify", "tbGridView", "tbLoadExcel", "tbExportExcel"};
// These names must match the object names given in the constructor, since they are looked up with
// findChild; tv is among them, so the tree shows only in calculation mode.
const QStringList kCalcControls = {"Label1", "cbGroups", "tbCalcCost", "tbFind2", "tbGridView2", "tbExportExcel2", "tv"};

// Each preset names its action, the controls it shows, the controls it hides and a list of
// prefixed columns: the value columns for the list mode, the descriptive columns for the
// calculation mode.
std::vector<RegisterPreset> type3Presets() {
    return {{"aFactorsData", kListControls, kCalcControls,
             [](const QString& p) {
                 return prefixed(p, {"SCCost2", "Cost2", "AvSCCost", "ServitutSCCost", "ServitutCost", "ServitutSCCost2",
                                     "ServitutCost2", "TotalSCCost", "TotalCost"});
             }},
            {"aType3Calc", kCalcControls, kListControls, [](const QString& p) {
                 return prefixed(p, {"Name", "Elaboration", "DateRecord", "RazrIsp", "RazrIspDoc", "Right", "KLADRAddress"});
             }}};
}

// The leaves at or below `node` in tree order (the node itself when it is a leaf).
void collectLeaves(QTreeWidgetItem* node, std::vector<SubgroupRef>& out) {
    // A node without children is a subgroup; recursing over children in index order yields the
    // leaves in the tree's order.
    if (node->childCount() == 0) {
        out.push_back({NodeGroupId(node), node->text(0)});
        return;
    }
    for (int i = 0; i < node->childCount(); ++i) collectLeaves(node->child(i), out);
}

}  // namespace

TfrmType3::TfrmType3(QWidget* parent) : TRegisterPage(kType3Row, 3, type3Presets(), parent) {
    tbGridView = AddOwnButton("tbGridView", "view-list-details", QStringLiteral("Управление отображением столбцов в таблице"),
                              [this] { tbGridViewClick(); });
    Label1 = new QLabel(QStringLiteral("Группировка"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    AddToolControl(Label1);
    cbGroups = new QComboBox(this);
    cbGroups->setObjectName(QStringLiteral("cbGroups"));
    cbGroups->setMinimumContentsLength(24);
    // activated fires only on a user's choice, not on setCurrentIndex, so FormShow calls
    // cbGroupsSelect itself after refilling the combo.
    connect(cbGroups, &QComboBox::activated, this, [this] { cbGroupsSelect(); });
    AddToolControl(cbGroups);
    tbCalcCost = AddOwnButton("tbCalcCost", "accessories-calculator", QStringLiteral("Рассчитать удельный показатель стоимости"),
                              [this] { CalcModelCosts(); });
    tbFind2 = AddOwnButton("tbFind2", "edit-find-replace", QStringLiteral("Поиск и замена"), [this] { tbFindClick(); });
    tbGridView2 = AddOwnButton("tbGridView2", "view-list-details", QStringLiteral("Управление отображением столбцов в таблице"),
                               [this] { tbGridViewClick(); });
    tbExportExcel2 = AddOwnButton("tbExportExcel2", "x-office-spreadsheet", QStringLiteral("Выгрузка данных в Excel"),
                                  [this] { tbExportExcel2Click(); });
    frmWhatGroupToExcel = new TfrmWhatGroupToExcel(this);

    tv = new QTreeWidget(this);
    tv->setObjectName(QStringLiteral("tv"));
    tv->setHeaderHidden(true);
    tv->setFixedWidth(260);
    connect(tv, &QTreeWidget::currentItemChanged, this, [this] { tvChange(); });
    // Inserted at index 0 so the tree sits to the left of the grid.
    BodyLayout()->insertWidget(0, tv);
    // mode_ starts as ListMode, so the calculation controls start hidden.
    for (const QString& name : kCalcControls)
        if (QWidget* w = findChild<QWidget*>(name)) w->hide();
    // The destructor clears this pointer only while it still points at this page's columns.
    if (dm) dm->Pages.type3Grid = &factorColumns_;
}

TfrmType3::~TfrmType3() {
    if (dm && dm->Pages.type3Grid == &factorColumns_) dm->Pages.type3Grid = nullptr;
    if (frmType3 == this) frmType3 = nullptr;
}

void TfrmType3::NarrowList(registers::ListRequest& r) const {
    // In list mode the request stays as the base built it; in calculation mode the plots are
    // limited to the selected node's group.
    if (mode_ != CalcMode) return;
    r.bySubgroup = true;
    const QTreeWidgetItem* node = tv->currentItem();
    r.plotCondition = node ? GroupWhereClause(NodeGroupId(node)) : QString();
}

void TfrmType3::GridBuilt() {
    TRegisterPage::GridBuilt();
    // Runs after the base has built the grid, so the factor columns are added to the new grid.
    if (PageDataSet()) factorColumns_.Rebuild(Grid(), *PageDataSet(), Row().grid);
}

void TfrmType3::CreateGrid() {
    if (!dm || !dm->Connected()) return;
    BuildGrid();  // a first build rebuilds the factor columns itself
    RebuildFactorColumns();
    ShowColumnsFrom(Grid(), 2);
    OpenList();
}

void TfrmType3::RebuildFactorColumns() {
    if (PageDataSet() && factorColumns_.Stale(*PageDataSet()))
        factorColumns_.Rebuild(Grid(), *PageDataSet(), Row().grid);
}

void TfrmType3::ShowPreset(const PageAction& action) {
    // Any action other than aType3Calc means list mode; mode_ is set before BuildGrid so the build
    // and NarrowList already see the new mode.
    mode_ = qstrcmp(action.name, "aType3Calc") == 0 ? CalcMode : ListMode;
    if (dm && dm->Connected()) {
        BuildGrid();
        RebuildFactorColumns();
    }
    TRegisterPage::ShowPreset(action);
}

void TfrmType3::FormShow() {
    if (!dm || !dm->Connected()) return;
    if (mode_ == CalcMode) {
        // The chosen grouping is remembered by text and reselected after the combo is refilled
        // from the database; if it is gone, the refill's own index stands.
        const QString chosen = cbGroups->currentText();
        FillGroupingCombo(cbGroups, dm->ADOConnection);
        const int at = cbGroups->findText(chosen);
        if (at >= 0) cbGroups->setCurrentIndex(at);
        cbGroupsSelect();
    }
    TRegisterPage::FormShow();
    // After the base's FormShow, since RestorePlace returns at once unless the dataset is active.
    RestorePlace();
}

void TfrmType3::FormHide() {
    TRegisterPage::FormHide();
    db::DataSet* ds = PageDataSet();
    // A closed or empty list saves nothing, so the mode keeps the place saved before.
    if (!dm || !dm->Connected() || !ds || !ds->isActive() || ds->isEmpty()) return;
    ModePlace& place = places_[mode_];
    place.parcelId = ds->field(QStringLiteral("ParcelID")).asInteger();
    place.column = Grid() ? Grid()->Col() : -1;
}

void TfrmType3::RestorePlace() {
    grid::TTavDBGrid* g = Grid();
    db::DataSet* ds = PageDataSet();
    if (!g || !ds || !ds->isActive()) return;
    const ModePlace& place = places_[mode_];
    // Widths are applied up to the smaller count, e.g. 30 saved widths on a 26-column grid set
    // columns 0 to 25.
    for (int c = 0; c < int(place.widths.size()) && c < g->GetColCount(); ++c) g->SetColWidth(c, place.widths[size_t(c)]);
    if (!place.widths.empty()) NumberVisibleColumns(g, Row().grid.numberRow);
    // parcelId stays 0 until a place is saved; the column is restored only when the record is
    // found and the column still exists.
    if (place.parcelId >= 1 && ds->locate(QStringLiteral("ParcelID"), place.parcelId) && place.column >= 0 &&
        place.column < g->GetColCount())
        g->SetCol(place.column);
}

void TfrmType3::cbGroupsSelect() {
    if (!dm || !dm->Connected()) return;
    // No selection (index -1) or an item whose data is 0 gives grouping 0, which empties the tree.
    const qint64 grouping = cbGroups->currentIndex() >= 0 ? cbGroups->currentData().toLongLong() : 0;
    // Blocked so the reload does not call tvChange for every current-item change; tvChange runs
    // once at the end.
    const QSignalBlocker quiet(tv);
    if (grouping == 0) tv->clear();
    else LoadGroupTree(tv, dm->ADOConnection, grouping, false);
    if (tv->topLevelItemCount() > 0) tv->setCurrentItem(tv->topLevelItem(0));
    tvChange();
}

void TfrmType3::tvChange() {
    // List mode ignores the tree, because its list does not depend on the selected node.
    if (mode_ == CalcMode) OpenList();
}

void TfrmType3::CalcModelCosts() {
    QTreeWidgetItem* node = tv->currentItem();
    if (!node || !dm || !dm->Connected()) return;
    // The buttons follow the role; the handler checks it as well.
    if (!RequireAdminRole()) return;
    const QDateTime start = QDateTime::currentDateTime();
    std::vector<SubgroupRef> leaves;
    // Yields the node itself when it is a leaf, otherwise each leaf below it.
    collectLeaves(node, leaves);
    try {
        const ApplicationResult result =
            ApplyStoredModels(dm->ADOConnection, leaves, [](qint64 groupId) { return GroupWhereClause(groupId); });
        // The flags are set only when at least one subgroup got values.
        if (result.subgroupsValued > 0) {
            Type3CostsCalculated = true;
            dm->RefreshPending[0] = true;  // the all-plots list shows the values too
        }
        // Completion is logged; otherwise the stop message is shown, and the end message follows
        // in both cases.
        if (result.completed)
            LogOperation(CurrentOperation, QString(), QStringLiteral("tbCalcCost"), 1, start, QDateTime::currentDateTime());
        else
            AppMessageBox(result.stopMessage, MB_ERROR);
        AppMessageBox(ApplicationEndMessage(result), MB_INFO);
    } catch (const std::exception& e) {
        dm->ShowDbError(e);
    }
    // Reached after success, failure or a database error, so the list always shows what was
    // written.
    OpenListKeeping(true);
}

void TfrmType3::tbGridViewClick() {
    // A cancelled chooser leaves numbering and saved widths untouched; the widths saved belong to
    // mode_.
    if (!ChooseGridColumns(Grid())) return;
    NumberVisibleColumns(Grid(), Row().grid.numberRow);
    SaveWidths();
}

void TfrmType3::tbExportExcel2Click() {
    QTreeWidgetItem* node = tv->currentItem();
    db::DataSet* ds = PageDataSet();
    if (!ExportGridToExcel() || !Grid() || !ds) return;
    // Reset to the current group each time; the dialog is asked only for a leaf, so a branch or no
    // node exports the current list alone.
    frmWhatGroupToExcel->SetItemIndex(0);
    if (node && node->childCount() == 0 && frmWhatGroupToExcel->exec() != QDialog::Accepted) return;
    const bool series = node && node->childCount() == 0 && frmWhatGroupToExcel->ItemIndex() == 1;
    ExcelExportBatch batch;  // the series ends with one message naming its files
    QString folder, written;
    // Exports the current list, then moves to the next leaf in tree order, until no leaf is left
    // or an export fails.
    for (;;) {
        // An empty or closed list is skipped, but the series still moves on.
        if (ds->isActive() && !ds->isEmpty()) {
            ExcelExportRequest r{.title = ExportTitle(), .grid = Grid(), .folder = folder, .sheet = SheetLayout(), .writtenFile = &written};
            ds->disableControls();
            const bool done = ExportGridToExcel()(r);
            // Controls are enabled again before the result is checked, so a failed export leaves
            // them enabled.
            ds->enableControls();
            if (!done) return;
            // The later workbooks go into the folder of the first without asking.
            if (folder.isEmpty() && !written.isEmpty()) folder = QFileInfo(written).absolutePath() + QLatin1Char('/');
        }
        if (!series) return;
        QTreeWidgetItemIterator next(tv->currentItem());
        // Steps forward from the current item in the iterator's depth-first order, passing over
        // nodes with children, so leaves under later branches are reached too.
        for (++next; *next && (*next)->childCount() > 0; ++next) {}
        if (!*next) return;
        // Signals are not blocked here, so currentItemChanged runs tvChange and OpenList, and the
        // dataset holds the next subgroup before the loop exports again.
        tv->setCurrentItem(*next);  // lists the next subgroup
    }
}

void TfrmType3::SaveWidths() {
    grid::TTavDBGrid* g = Grid();
    // The mode's widths are replaced as a whole; RestorePlace applies them on the next show.
    std::vector<int>& widths = places_[mode_].widths;
    widths.clear();
    for (int c = 0; g && c < g->GetColCount(); ++c) widths.push_back(g->ColWidth(c));
}

void TfrmType3::AddFacts(PageFacts& facts) const {
    TRegisterPage::AddFacts(facts);
    facts.groupingChosen = cbGroups->currentIndex() >= 0;
    facts.treeHasNodes = tv->topLevelItemCount() > 0;
    facts.nodeSelected = tv->currentItem() != nullptr;
    // False when no node is selected.
    facts.nodeHasChildren = tv->currentItem() && tv->currentItem()->childCount() > 0;
}

QString TfrmType3::ExportTitle() const {
    if (mode_ == ListMode) return TRegisterPage::ExportTitle();
    const QTreeWidgetItem* node = tv->currentItem();
    // Skips TRegisterPage's title and adds the subgroup's name in brackets to TPageBase's, e.g.
    // "Title (Group 1)", or "Title ()" with no node.
    return TPageBase::ExportTitle() + QStringLiteral(" (") + (node ? node->text(0) : QString()) + QLatin1Char(')');
}

ExcelSheetLayout TfrmType3::SheetLayout() const {
    // Two header rows and the number and cadastral-number columns stay in view.
    return {.freezeRow = 3, .freezeColumn = 3, .landscape = true, .fitPagesWide = 2, .fitPagesTall = 10000,
            .repeatRows = QStringLiteral("$2:$2"), .repeatColumns = QStringLiteral("$A:$B")};
}

void TfrmType3::LoadDone() {
    // After a load from Excel the all-plots list is marked for refresh.
    if (dm) dm->RefreshPending[0] = true;
}

TfrmType3* CreateType3Page(TWndMain* window) {
    // The page is created once; later calls register the same instance with the window again.
    if (!frmType3) frmType3 = new TfrmType3(window);
    frmType3->Register(window);
    return frmType3;
}

}  // namespace velm
