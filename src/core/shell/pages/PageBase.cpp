/*
 * Builds and runs a page of the main window from its table row. The constructor lays out the tool
 * row and an empty body. Register hooks the page into the window's actions, preparation step and
 * rules, and BuildGrid later adds the grid and guards the dataset's posts, inserts and deletes.
 * Tool button clicks reach the handlers through RunReported. The edit and filter methods keep the
 * edit button, ListFilter and the filter button's state in step. Pages refine all this through the
 * virtual hooks the handlers call.
 */
#include "PageBase.h"
#include "GridColumnChooser.h"
#include "core/ChangeHistory.h"
#include "core/DataModuleFunctions.h"
#include "core/shell/MainWindow.h"
#include "core/shell/GridFunctions.h"
#include "core/shell/formLogin.h"
#include "grid/FilterDialog.h"
#include "grid/FindDialog.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include "grid/TavInplaceEdit.h"
#include "grid/UpdateDialog.h"
#include "platform/AppMessageBox.h"
#include "platform/ReportedHandler.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSetErrors.h"
#include <QAction>
#include <QDateTime>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace velm {

namespace {
// Gives the theme icon name of each tool; a value outside the switch falls through to an empty
// name.
const char* toolIcon(PageTool tool) {
    switch (tool) {
    case PageTool::Edit: return "document-edit";
    case PageTool::Modify: return "edit-select-all";
    case PageTool::Find: return "edit-find";
    case PageTool::Filter: return "view-filter";
    case PageTool::Delete: return "edit-delete";
    case PageTool::LoadExcel: return "document-import";
    case PageTool::ExportExcel: return "document-export";
    case PageTool::GridView: return "view-list-details";
    }
    return "";
}

// Suspends the display updates of a dataset for the length of a scope.
struct ControlsSuspended {
    db::DataSet* ds;
    // A null dataset is accepted; both ends then do nothing, so an export still runs without one.
    explicit ControlsSuspended(db::DataSet* d) : ds(d) {
        if (ds) ds->disableControls();
    }
    ~ControlsSuspended() {
        if (ds) ds->enableControls();
    }
};
}  // namespace

// The tool row is built before the body is added, so it sits above it; the body takes stretch 1
// and with it all spare height.
TPageBase::TPageBase(const PageRow& row, QWidget* parent) : QWidget(parent), row_(row) {
    if (row_.formName) setObjectName(QLatin1String(row_.formName));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    BuildToolRow();
    body_ = new QHBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    layout_->addLayout(body_, 1);
}

TPageBase::~TPageBase() {
    // Clears the data module's pointer only while it still names this page's own target, so a
    // pointer another page has set is left alone. Then the page leaves the registry.
    if (dm && row_.fieldErrors && dm->Pages.*row_.fieldErrors == &fieldErrors_) dm->Pages.*row_.fieldErrors = nullptr;
    RemoveRegisteredPage(this);
}

void TPageBase::BuildToolRow() {
    auto* bar = new QHBoxLayout;
    controls_ = new QHBoxLayout;
    bar->addLayout(controls_);
    bar->addSpacing(12);
    // Lookup tables from tool to button member and to click handler. Each button of the row is
    // stored and wired by searching them; a tool listed twice in the row leaves the member on its
    // last button.
    const std::pair<PageTool, QToolButton* TPageBase::*> members[] = {
        {PageTool::Edit, &TPageBase::tbEdit},         {PageTool::Modify, &TPageBase::tbModify},
        {PageTool::Find, &TPageBase::tbFind},         {PageTool::Filter, &TPageBase::tbFilter},
        {PageTool::Delete, &TPageBase::tbDelete},     {PageTool::LoadExcel, &TPageBase::tbLoadExcel},
        {PageTool::ExportExcel, &TPageBase::tbExportExcel}, {PageTool::GridView, &TPageBase::tbGridView},
    };
    const std::pair<PageTool, void (TPageBase::*)()> handlers[] = {
        {PageTool::Edit, &TPageBase::tbEditClick},         {PageTool::Modify, &TPageBase::tbModifyClick},
        {PageTool::Find, &TPageBase::tbFindClick},         {PageTool::Filter, &TPageBase::tbFilterClick},
        {PageTool::Delete, &TPageBase::tbDeleteClick},     {PageTool::LoadExcel, &TPageBase::tbLoadExcelClick},
        {PageTool::ExportExcel, &TPageBase::tbExportExcelClick}, {PageTool::GridView, &TPageBase::tbGridViewClick},
    };
    for (const PageToolSpec& spec : row_.tools) {
        auto* b = new QToolButton(this);
        b->setObjectName(ToolObjectName(spec.tool));
        b->setIcon(QIcon::fromTheme(QLatin1String(toolIcon(spec.tool))));
        // The row's own hint wins over the tool's standard one and serves as both tooltip and
        // status text.
        const QString hint = spec.hint ? QString::fromUtf8(spec.hint) : ToolStandardHint(spec.tool);
        b->setToolTip(hint);
        b->setStatusTip(hint);
        b->setAutoRaise(true);
        // The filter button stays down while a filter is set.
        b->setCheckable(spec.tool == PageTool::Edit || spec.tool == PageTool::Filter);
        // The edit button is checkable too: its checked state is the request that tbEditClick
        // reads to enter or leave edit mode.
        for (const auto& [tool, member] : members)
            if (tool == spec.tool) this->*member = b;
        for (const auto& [tool, handler] : handlers)
            if (tool == spec.tool) connect(b, &QToolButton::clicked, this, [this, handler] {
                    RunReported([this, handler] { (this->*handler)(); });
                });
        if (spec.tool == PageTool::Filter) AddFilterMenu(b);
        bar->addWidget(b);
    }
    bar->addStretch();
    layout_->addLayout(bar);
}

void TPageBase::AddFilterMenu(QToolButton* button) {
    PopupMenuFilter = new QMenu(this);
    PopupMenuFilter->setObjectName(QStringLiteral("PopupMenuFilter"));
    mFilter = PopupMenuFilter->addAction(QStringLiteral("Фильтрация"), this, [this] { mFilterClick(); });
    mFilter->setObjectName(QStringLiteral("mFilter"));
    mFilterOff = PopupMenuFilter->addAction(QStringLiteral("Отключить фильтрацию"), this, [this] { mFilterOffClick(); });
    mFilterOff->setObjectName(QStringLiteral("mFilterOff"));
    button->setMenu(PopupMenuFilter);
    // With MenuButtonPopup the button's main part still clicks into tbFilterClick, and only its
    // arrow opens the menu.
    button->setPopupMode(QToolButton::MenuButtonPopup);
}

void TPageBase::AddToolControl(QWidget* control) { controls_->addWidget(control); }

// Null until BuildGrid has run.
grid::TTavDBGrid* TPageBase::Grid() const { return grid_.Grid(); }

// Reads the module member named by the row on every call, so a dataset that the module later
// replaces is followed.
db::DataSet* TPageBase::PageDataSet() const { return dm && row_.dataSet ? dm->*row_.dataSet : nullptr; }

bool TPageBase::Connected() const { return dm && dm->Connected(); }

// ---- registration --------------------------------------------------------------------------

void TPageBase::Register(TWndMain* window) {
    // Registering again with the same window does nothing, so no handler is connected twice.
    if (!window || window_ == window) return;
    window_ = window;
    window->AdoptPage(this);
    // The closures hold a QPointer, so that a window call arriving after the page is destroyed
    // does nothing.
    QPointer<TPageBase> self(this);
    if (row_.prepareStep >= 0)
        window->SetPrepareStep(row_.prepareStep, [self] {
            if (self) self->BuildGrid();
        });
    for (const PageAction& action : row_.actions)
        window->SetActionHandler(QLatin1String(action.name), [self, &action] {
            if (self) self->ShowFor(action);
        });
    if (row_.rules) window->SetPageRules(this, [self] {
        if (self) self->ApplyRules();
    });
    connect(window, &TWndMain::UserChanging, this, &TPageBase::EndEditMode);
    connect(window, &TWndMain::ProjectLeaving, this, &TPageBase::EndEditMode);
    // A filter belongs to the project it was set in: the next project's list opens whole.
    connect(window, &TWndMain::ProjectLeft, this, &TPageBase::DropListFilter);
    // The list on screen shows figures made from the settings: it is read again, also when the
    // project was closed and opened under it (a compaction), which closed the list.
    connect(window, &TWndMain::SettingsChanged, this, [this] {
        // Only a visible page with an open project re-reads its list; a hidden page is left as it
        // is.
        if (isVisible() && PageDataSet() && Connected()) OpenList();
    });
    AddRegisteredPage(this);
}

void TPageBase::ShowFor(const PageAction& action) {
    if (!window_) return;
    // The title is built from the window's action text, or from an empty text when the window has
    // no such action.
    const QAction* a = window_->Action(QLatin1String(action.name));
    const QString title = PageTitle(action, a ? a->text() : QString());
    window_->SetPageTitle(title);
    window_->NotePageOfDataSet(PageDataSet(), title);
    ShowPreset(action);
    // A view whose preset hides the edit button is not edited: an edit mode left on by the
    // page's other view ends here, posting what it held.
    if (tbEdit && !tbEdit->isVisibleTo(this) && InEditMode()) EndEditMode();
    window_->ShowPage(this, QString());
    // A preset shows and hides columns: the numbered header row counts the shown ones afresh.
    if (Grid() && row_.grid.numberRow >= 0) NumberVisibleColumns(Grid(), row_.grid.numberRow);
    // Actions that do not ask for it set CurrentDataSet to null rather than leaving the previous
    // page's dataset there.
    CurrentDataSet = action.setsCurrentDataSet ? PageDataSet() : nullptr;
    if (action.refreshAfterShow && CurrentDataSet && CurrentDataSet->isActive()) CurrentDataSet->requery();
}

// ---- grid, show and hide -------------------------------------------------------------------

void TPageBase::BuildGrid() {
    // Runs at most once. A grid already built, a row without a grid name or no open project return
    // at once, so both the preparation step and every show may call it.
    if (Grid() || !row_.grid.name || !Connected()) return;
    db::DataSet* ds = PageDataSet();
    if (!ds) return;
    body_->addWidget(grid_.Build(this, *ds, row_.grid), 1);
    QPointer<TPageBase> self(this);
    // The grid's Ctrl+Delete and Insert are routed to the page through a QPointer, as the window
    // callbacks are.
    Grid()->OnDeleteRecord = [self](grid::TTavDBGrid*) {
        if (self) self->GridDeleteKey();
    };
    Grid()->OnInsertRecord = [self](grid::TTavDBGrid*) {
        if (self) self->GridInsertKey();
    };
    // Every tool button outside the grid, the page's own controls included, gets the press filter;
    // buttons added after this point do not.
    for (QToolButton* b : findChildren<QToolButton*>())
        if (!Grid()->isAncestorOf(b)) b->installEventFilter(this);
    // The data module's checks of this page's rows name a field: the grid goes to its column.
    if (row_.fieldErrors && dm) {
        fieldErrors_.setGrid(Grid());
        dm->Pages.*row_.fieldErrors = &fieldErrors_;
    }
    // The dataset is guarded before GridBuilt runs, so a page's own grid setup already meets the
    // checks.
    GuardPosts();
    GridBuilt();
}

void TPageBase::GuardPosts() {
    db::DataSet* ds = PageDataSet();
    // postsGuarded_ keeps the three handlers from being connected to the dataset twice.
    if (postsGuarded_ || !ds) return;
    postsGuarded_ = true;
    // Whatever enabled the grid's editing, only the administrator's edits are stored.
    QPointer<TPageBase> self(this);
    ds->beforePost.connect([self](db::DataSet&) {
        // Only posts made while this page is in edit mode or leaving it are checked. Posts made
        // elsewhere, and every post by the administrator, pass.
        if (!self || IsAdmin || !(self->InEditMode() || self->endingEdit_)) return;
        RequireAdminRole();
        db::abortSilently();
    });
    // A new row the page cannot store is refused before anything is typed into it.
    ds->beforeInsert.connect([self](db::DataSet&) {
        // A hidden page does not judge inserts made through its dataset elsewhere.
        if (!self || !self->isVisible()) return;
        const QString refusal = self->NewRowRefusal();
        if (refusal.isEmpty()) return;
        AppMessageBox(refusal, MB_INFO);
        db::abortSilently();
    });
    // Records are deleted by the administrator only, in edit mode or not.
    ds->beforeDelete.connect([self](db::DataSet&) {
        if (!self || IsAdmin) return;
        RequireAdminRole();
        db::abortSilently();
    });
}

void TPageBase::GridDeleteKey() {
    db::DataSet* ds = PageDataSet();
    // Does nothing for a non-administrator or on a closed or empty list. A page with a delete
    // button deletes through DeleteCurrent, logged but without the question; a page without one
    // asks GridKeyDeletes first.
    if (!RequireAdminRole() || !ds || !ds->isActive() || ds->isEmpty()) return;
    if (tbDelete) {
        DeleteCurrent();
        return;
    }
    if (GridKeyDeletes()) DeleteChecked(*ds);
}

void TPageBase::GridInsertKey() {
    db::DataSet* ds = PageDataSet();
    if (!ds || !ds->isActive()) return;
    // A page with its own "+" presses it while it is shown and enabled, and otherwise tells the
    // user. Only pages without one insert directly, and then only into a modifiable dataset.
    if (newRowButton_) {
        if (newRowButton_->isVisibleTo(this) && newRowButton_->isEnabled()) newRowButton_->click();
        else AppMessageBox(QStringLiteral("Новая строка здесь сейчас не добавляется."), MB_INFO);
        return;
    }
    if (ds->canModify()) ds->insert();
}

// For each reference key of a new row, looks for a shown, writable column that names the key
// field, either as its KeyFieldName or through its own writable field. The first key without such
// a column gives the refusal. For example, a key PlotID whose only column is read-only, with no
// pick writing it, is refused.
QString TPageBase::NewRowRefusal() const {
    const db::DataSet* ds = PageDataSet();
    if (!ds || !ds->isActive()) return {};
    const grid::TTavDBGrid* g = Grid();
    for (const db::DataSet::ReferenceKey& key : ds->newRowReferenceKeys()) {
        // A column of the grid that names the record: the key itself typed, or a pick that writes it.
        bool named = false;
        // An empty key field is never matched and so refuses; without a grid no column is searched
        // and every key refuses.
        for (int c = g ? g->FixedCols : 0; g && c < g->GetColCount() && !named && !key.field.isEmpty(); ++c) {
            const grid::TTavDataColumn* column = g->Column(c);
            // Hidden columns (width 0 or -1) and read-only columns cannot name the record.
            if (!column || g->ColWidth(c) <= 0 || column->Field.ReadOnly) continue;
            const grid::GridField* f = column->Field.Field;
            named = column->KeyFieldName.compare(key.field, Qt::CaseInsensitive) == 0
                    || (f && !f->readOnly() && f->fieldName().compare(key.field, Qt::CaseInsensitive) == 0);
        }
        if (!named)
            return QStringLiteral("Здесь новая строка не добавляется: она должна относиться к записи, которую на этой "
                                  "странице не выбрать.");
    }
    return {};
}

bool TPageBase::eventFilter(QObject* watched, QEvent* event) {
    // Acts only on presses of the filtered tool buttons, while the grid is visible and its editor
    // holds a change.
    if (event->type() == QEvent::MouseButtonPress && qobject_cast<QToolButton*>(watched))
        if (grid::TTavDBGrid* g = Grid(); g && g->Editor && g->Editor->Modified && g->isVisible())
            RunReported([g] { g->UpdateData(); });
    return QWidget::eventFilter(watched, event);
}

void TPageBase::FormShow() { BuildGrid(); }

void TPageBase::FormHide() {
    if (!Connected()) return;
    // On hide, an edit mode that the button started is left, with posting; with no open project
    // nothing is done.
    if (tbEdit && tbEdit->isChecked()) {
        tbEdit->setChecked(false);
        LeaveEdit();
    }
}

void TPageBase::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    FormShow();
}

// FormHide runs before the base hide, while the page is still shown; on show the order is
// reversed.
void TPageBase::hideEvent(QHideEvent* e) {
    FormHide();
    QWidget::hideEvent(e);
}

// ---- edit mode -----------------------------------------------------------------------------

bool TPageBase::InEditMode() const {
    const grid::TTavDBGrid* g = Grid();
    // A grid whose row is always editing never counts as in edit mode, so the post guard and
    // EndEditMode leave it alone.
    return g && (g->Options() & grid::goEditing) && !row_.grid.alwaysEditing;
}

bool TPageBase::LeaveEdit() {
    // endingEdit_ lets beforePost still check a post made while the grid is being taken out of
    // edit mode.
    endingEdit_ = true;
    const bool left = ToggleGridEdit(Grid(), false);
    endingEdit_ = false;
    // A successful leave, or the administrator's refused one, returns as is. For anyone else the
    // pending edit is cancelled and the leave counts as done.
    if (left || IsAdmin) return left;
    // Another user's edit is dropped, never kept for a later post.
    if (db::DataSet* ds = PageDataSet(); ds && ds->isEditing()) ds->cancel();
    ToggleGridEdit(Grid(), false);
    return true;
}

void TPageBase::EndEditMode() {
    // The button is released first, so it matches the final state whatever follows.
    if (tbEdit) tbEdit->setChecked(false);
    if (!InEditMode()) return;
    if (LeaveEdit()) return;
    // A refused post must not keep the page in edit mode for the next user.
    if (db::DataSet* ds = PageDataSet(); ds && ds->isEditing()) ds->cancel();
    ToggleGridEdit(Grid(), false);
}

void TPageBase::tbEditClick() {
    if (!tbEdit) return;
    if (tbEdit->isChecked()) {
        // Entering edit mode needs the administrator; for anyone else the button pops back up.
        if (!RequireAdminRole()) {
            tbEdit->setChecked(false);
            return;
        }
        ToggleGridEdit(Grid(), true);
        leaveRefused_ = false;
        return;
    }
    // A refused post on leaving keeps the record in edit and the button down.
    leaveRefused_ = !LeaveEdit();
    if (leaveRefused_) tbEdit->setChecked(true);
}

void TPageBase::FinishRefusedLeave() {
    // Acts only when the last leave was refused and the button still stands down. Releasing the
    // button and rerunning the click retries the leave.
    if (!leaveRefused_ || !tbEdit || !tbEdit->isChecked()) return;
    tbEdit->setChecked(false);
    tbEditClick();
}

// ---- rules ---------------------------------------------------------------------------------

PageFacts TPageBase::Facts() const {
    PageFacts f;
    const db::DataSet* ds = PageDataSet();
    // O: the list is open; R: it shows a row; B: no record is being edited; A: the administrator
    // is logged in; F: a filter is set.
    f.O = ds && ds->isActive();
    // A row being inserted is a record on screen: the first plot of an empty list is stored or
    // dropped with the same edit button as any other row.
    f.R = f.O && (ds->recordCount() > 0 || ds->state() == db::DataSetState::Insert);
    f.B = f.O && !ds->isEditing();
    f.A = IsAdmin;
    f.F = !ListFilter.isEmpty();
    f.gridExists = Grid() != nullptr;
    // The page adds its own facts last and may overwrite the base's, since f is passed by
    // reference.
    AddFacts(f);
    return f;
}

QStringList TPageBase::ApplyRules() {
    if (!window_ || !row_.rules) return {};
    const EnabledMap rules = PageRules(*row_.rules, Facts());
    window_->ApplyPageRules(this, rules);
    // Until the exchange is there its buttons stay disabled.
    if (tbLoadExcel && !OpenImportDialog()) tbLoadExcel->setEnabled(false);
    // An empty export hook disables the button even after the rules enabled it.
    if (tbExportExcel && !ExportGridToExcel()) tbExportExcel->setEnabled(false);
    return window_->UnknownControlNames(this, rules);
}

QStringList UnknownRuleNames(TPageBase* page) {
    if (!page || !page->Window() || !page->Row().rules) return {};
    // With every listed fact true and both counts at 2, PageRules is driven through the rule
    // branches, so their control names can be checked.
    PageFacts all;
    for (bool* b : {&all.O, &all.R, &all.B, &all.A, &all.F, &all.gridExists, &all.filterSwitchOn, &all.landUserChosen,
                    &all.pickerHasCode, &all.addressTreeSelected, &all.groupingChosen, &all.treeHasNodes,
                    &all.nodeSelected, &all.factorsHaveRecords, &all.newFactorsHaveRecords, &all.newRangesOpen,
                    &all.newRangesEditing})
        *b = true;
    all.newRangesCount = 2;
    all.typeCost6 = 2;
    return page->Window()->UnknownControlNames(page, PageRules(*page->Row().rules, all));
}

// ---- the other standard handlers -----------------------------------------------------------

void TPageBase::tbModifyClick() {
    // Group modification needs the administrator, the shared update dialog and a grid; the dialog
    // runs modally over this grid.
    if (!RequireAdminRole() || !grid::frmUpdate || !Grid()) return;
    grid::frmUpdate->SetGrid(Grid());
    grid::frmUpdate->exec();
}

void TPageBase::tbFindClick() {
    if (!grid::frmFind || !Grid()) return;
    // The find dialog is shown modeless, pointed at this page's grid.
    grid::frmFind->Grid = Grid();
    grid::frmFind->show();
}

void TPageBase::tbFilterClick() {
    if (ListFilter.isEmpty()) mFilterClick();
    else mFilterOffClick();
}

void TPageBase::mFilterOffClick() { ApplyListFilter(QString(), {}); }

void TPageBase::mFilterClick() {
    db::DataSet* ds = PageDataSet();
    // Without the dialog, a grid or an open list, only the button's state is restored, because the
    // click has already toggled the checkable button.
    if (!grid::frmFilter || !Grid() || !ds || !ds->isActive()) return ShowFilterState();
    grid::frmFilter->SetGrid(Grid());
    if (grid::frmFilter->exec() != QDialog::Accepted) return ShowFilterState();
    ApplyListFilter(grid::frmFilter->FilterText, grid::frmFilter->FilterParams);
    // A condition the list could not be opened with is dropped.
    if (!ds->isActive()) ApplyListFilter(QString(), {});
}

void TPageBase::ApplyListFilter(const QString& condition, const QMap<QString, QVariant>& params) {
    ListFilter = condition;
    ListFilterParams = params;
    OpenList();
    ShowFilterState();
}

void TPageBase::DropListFilter() {
    ListFilter.clear();
    ListFilterParams.clear();
    // The dataset's filter is cleared without reopening it; the next project's list opens
    // unfiltered.
    if (db::DataSet* ds = PageDataSet()) {
        ds->setFiltered(false);
        ds->setFilter(QString());
    }
    ShowFilterState();
}

void TPageBase::ShowFilterState() {
    if (tbFilter) tbFilter->setChecked(!ListFilter.isEmpty());
}

void TPageBase::OpenList() {
    db::DataSet* ds = PageDataSet();
    if (!ds) return;
    // The condition comes from the filter dialog: quoted field names, values bound by name.
    ds->setFiltered(false);
    ds->setFilter(ListFilter);
    for (auto it = ListFilterParams.begin(); it != ListFilterParams.end(); ++it) ds->setParam(it.key(), it.value());
    ds->setFiltered(!ListFilter.isEmpty());
    ds->close();
    ds->open();
}

void TPageBase::tbDeleteClick() {
    db::DataSet* ds = PageDataSet();
    if (!RequireAdminRole() || !ds || !ds->isActive() || ds->isEmpty()) return;
    if (const QString refusal = DeleteRefusal(); !refusal.isEmpty()) {
        AppMessageBox(refusal, MB_INFO);
        return;
    }
    // The question comes only after DeleteRefusal lets the delete through; answering anything but
    // Yes leaves the record.
    if (AppMessageBox(QStringLiteral("Вы действительно хотите удалить выделенную запись?"), MB_QUESTION) != ID_YES) return;
    DeleteCurrent();
    if (Grid() && Grid()->isVisible()) Grid()->setFocus();
}

void TPageBase::DeleteCurrent() {
    db::DataSet* ds = PageDataSet();
    if (!ds) return;
    // The start time is taken before the delete, and the operation is logged under tbDelete as one
    // record.
    CurrentOperation.Begin(QDateTime::currentDateTime());
    DeleteChecked(*ds);
    LogOperation(CurrentOperation, QString(), QStringLiteral("tbDelete"), 1);
}

ExcelImportRequest TPageBase::ImportRequest() const {
    ExcelImportRequest r;
    r.importKind = row_.importKind;
    r.dataSet = PageDataSet();
    return r;
}

void TPageBase::tbLoadExcelClick() {
    // OpenImportDialog() returns a hook that is checked for emptiness and then called with the
    // request; a false result skips LoadDone and the re-read.
    if (!RequireAdminRole() || !OpenImportDialog()) return;
    if (!ConfirmLoad()) return;
    if (!OpenImportDialog()(ImportRequest())) return;
    LoadDone();
    OpenList();
}

QString TPageBase::ExportTitle() const { return window_ && window_->HeaderPanel ? window_->HeaderPanel->text() : QString(); }

void TPageBase::tbExportExcelClick() {
    if (!ExportGridToExcel() || !Grid()) return;
    ExcelExportRequest r;
    r.title = ExportTitle();
    r.grid = Grid();
    r.sheet = SheetLayout();
    // Display updates stay off for the export and come back when suspended leaves scope, also when
    // the export throws.
    ControlsSuspended suspended(PageDataSet());
    ExportGridToExcel()(r);
}

}  // namespace velm

namespace velm {

// The result is ignored: whether the user pressed OK or cancelled, nothing more is done here.
void TPageBase::tbGridViewClick() { ChooseGridColumns(Grid()); }

}  // namespace velm
