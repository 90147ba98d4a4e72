#include "RegisterPage.h"
#include "JobProgress.h"
#include "core/DataMode.h"
#include "core/shell/GridFunctions.h"
#include "core/shell/AddressTreeDrop.h"
#include "core/shell/PageColumns.h"
#include "core/shell/formTreeKLADR.h"
#include "core/shell/pages/PlotRowMenu.h"
#include "excel/forms/ExportExcel.h"
#include "excel/forms/formWhatToExcel.h"
#include "grid/GridData.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include "grid/TavHeader.h"
#include "platform/AppMessageBox.h"
#include "platform/db/DataSet.h"
#include "registers/calc/MinCostRule.h"
#include "registers/calc/RegisterList.h"
#include "registers/calc/RegisterSettingsCache.h"
#include <QApplication>
#include <QIcon>
#include <QToolButton>

namespace velm {

namespace {

// Points every column of the plot that the list reads without a way to write it at the plot's
// row, found by the list's ParcelID.
void WritePlotColumnsToThePlot(db::DataSet& list) {
    if (!list.findField(QStringLiteral("ParcelID"))) return;
    for (int i = 0; i < list.fieldCount(); ++i) {
        db::Field* f = list.fieldAt(i);
        if (f->writeTarget().isValid() || f->originTable().compare(QLatin1String("Parcels"), Qt::CaseInsensitive) != 0)
            continue;
        f->setWriteTarget({QStringLiteral("Parcels"), f->originColumn(), {QStringLiteral("ID")}, {QStringLiteral("ParcelID")}});
    }
}

// The survey-cost notice is given once until the table has bands again.
bool bandsNoticeGiven = false;

// The settings every register page reads on its connection: asked for on every enabling pass,
// read from the project when they may have changed, and anew whenever a list is composed (which
// every page does after the project is opened again).
registers::RegisterSettingsCache& settingsOfPages() {
    static registers::RegisterSettingsCache cache;
    return cache;
}

struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

TRegisterPage::TRegisterPage(const PageRow& row, int calcType, std::vector<RegisterPreset> presets, QWidget* parent)
    : TPageBase(row, parent), calcType_(calcType), presets_(std::move(presets)) {
    frmKLADR = new TfrmKLADR(this);
    frmKLADR->setMinimumWidth(260);
    frmKLADR->setMaximumWidth(360);
    frmKLADR->OnChange = [this](TfrmKLADR*, const QString&, const QString&) { AddressChanged(); };
    AddToolControl(frmKLADR);
}

QToolButton* TRegisterPage::AddOwnButton(const char* name, const char* icon, const QString& hint, std::function<void()> click) {
    auto* b = new QToolButton(this);
    b->setObjectName(QLatin1String(name));
    b->setIcon(QIcon::fromTheme(QLatin1String(icon)));
    b->setToolTip(hint);
    b->setStatusTip(hint);
    b->setAutoRaise(true);
    connect(b, &QToolButton::clicked, this, [click = std::move(click)] { click(); });
    AddToolControl(b);
    return b;
}

void TRegisterPage::OpenListKeeping(bool keepRecord) {
    db::DataSet* ds = PageDataSet();
    if (!ds || !dm || !dm->Connected()) return;
    WaitCursor wait;
    registers::ListRequest r;
    r.calcType = calcType_;
    r.kladrCode = frmKLADR->GetCode();
    r.landUserId = ChosenLandUser();
    r.filter = ListFilter;
    if (const grid::TTavDBGrid* g = Grid()) {
        r.sortField = g->SortFieldName;
        r.sortAscending = g->SortAscending;
    }
    QVariant keep;
    try {
        NarrowList(r);
        registers::ListQuery q = BuildRegisterList(dm->ADOConnection, settingsOfPages().Reload(dm->ADOConnection), r);
        for (auto it = ListFilterParams.begin(); it != ListFilterParams.end(); ++it) q.params.insert(it.key(), it.value());
        if (q.bandsMissing && !bandsNoticeGiven) AppMessageBox(registers::MissingBandsMessage(), 16);
        bandsNoticeGiven = q.bandsMissing;
        if (keepRecord && ds->isActive() && !ds->isEmpty()) keep = ds->field(q.keyColumn).value();
        ds->checkBrowseMode();
        q.applyTo(*ds);
        ds->open();
        if (keep.isValid()) ds->locate(q.keyColumn, keep);
    } catch (const std::exception& e) {
        ds->close();
        dm->ShowDbError(e);
    }
    dm->RefreshPending[size_t(calcType_)] = false;
    ListOpened();
}

QString TRegisterPage::NewRowRefusal() const {
    const QString refusal = TPageBase::NewRowRefusal();
    if (refusal.isEmpty() || calcType_ == 0) return refusal;
    return QStringLiteral("Здесь земельный участок не добавляется: новый участок добавляется на странице "
                          "«Все земельные участки» кнопкой «+», а в этот список он попадает по своему виду расчета.");
}

QString TRegisterPage::ExportTitle() const {
    return TPageBase::ExportTitle() + QStringLiteral(" (") + frmKLADR->GetAddress() + QLatin1Char(')');
}

ExcelSheetLayout TRegisterPage::SheetLayout() const {
    ExcelSheetLayout layout;
    if (calcType_ == 0) {
        // Three header rows and the number and block columns stay in view.
        layout = {.freezeRow = 4, .freezeColumn = 3, .landscape = true, .fitPagesWide = 2, .fitPagesTall = 10000,
                  .repeatRows = QStringLiteral("$3:$3"), .repeatColumns = QStringLiteral("$A:$A")};
    } else {
        layout = {.freezeRow = 3, .freezeColumn = 2, .fitPagesWide = 1, .fitPagesTall = 10000,
                  .repeatRows = QStringLiteral("$2:$2"), .repeatColumns = QStringLiteral("$A:$A")};
    }
    return layout;
}

void TRegisterPage::LoadDone() {
    if (!dm) return;
    if (calcType_ == 0 || calcType_ == 6 || calcType_ == 7) dm->RefreshPending.fill(true);
    else dm->RefreshPending[0] = true;
}

ExcelImportRequest TRegisterPage::ImportRequest() const {
    ExcelImportRequest r = TPageBase::ImportRequest();
    r.addressText = frmKLADR->GetAddress();
    r.kladrCode = frmKLADR->GetCode();
    if (calcType_ == 0 && dm && dm->Connected()) {
        // The region itself lets the workbook name each plot's district.
        if (r.kladrCode.mid(2, 11) == QStringLiteral("00000000000")) r.kladrCode.clear();
        const QVariant count = r.kladrCode.isEmpty()
                                   ? dm->ADOConnection.scalar(QStringLiteral("SELECT COUNT(ID) FROM Parcels"))
                                   : dm->ADOConnection.scalar(QStringLiteral("SELECT COUNT(ID) FROM Parcels WHERE KLADR = ?1"),
                                                              {r.kladrCode});
        r.hasOldData = count.toLongLong() != 0;
    }
    // Types 6 and 7 offer the value columns to the load only while values are entered per plot.
    if ((calcType_ == 6 || calcType_ == 7) && r.dataSet && dm && dm->Connected()) {
        const int mark = registers::ReadRegisterSettings(dm->ADOConnection).typeCost6 > 1 ? 1 : 0;
        for (const char* name : {"Cost2", "SCCost2"})
            if (db::Field* f = r.dataSet->findField(QLatin1String(name))) f->setTag(mark);
    }
    return r;
}

void TRegisterPage::AddressChanged() { OpenListKeeping(false); }

void TRegisterPage::FormShow() {
    TPageBase::FormShow();
    if (!dm || !dm->Connected()) return;
    if (dm->RefreshPending[size_t(calcType_)] || !PageDataSet() || !PageDataSet()->isActive()) OpenListKeeping(true);
}

void TRegisterPage::GridBuilt() {
    grid::TTavDBGrid* g = Grid();
    if (!g) return;
    // A calculation type's list reads the plot's columns (its adjustments, its address) through
    // the type's row, keyed by the plot's ID, not the plot's own key: an edit of one of them goes
    // to the plot's own row. The columns are known once the list is read (a grid built again
    // adds the same pointing once more, which changes nothing).
    if (db::DataSet* ds = PageDataSet(); ds && CalcType() != 0) {
        ds->afterOpen.connect([](db::DataSet& list) { WritePlotColumnsToThePlot(list); });
        if (ds->isActive()) WritePlotColumnsToThePlot(*ds);
    }
    g->OnTitleClick = [this](grid::TTavDBGrid*, int, const QString&, bool&, bool& allow) {
        // The grid has moved its sort on; the database sorts, never the grid.
        allow = false;
        OpenListKeeping(false);
    };
    g->OnEditButtonClick = [this](grid::TTavDBGrid* grid) {
        const grid::TTavDataColumn* column = grid->Column(grid->Col());
        const QString name = column && column->Field.Field ? column->Field.Field->fieldName() : QString();
        if (name != QLatin1String("KLADRAddress")) {
            EditButtonClick(name);
            return;
        }
        // The district is the first thing typed into a new plot: the tree is dropped for the
        // new row as for a stored one, also on an empty list.
        DropAddressTreeUnderCell(grid, PageDataSet(), [](db::DataSet& list, const QString& code) {
            list.field(QStringLiteral("KLADR")).setValue(code);
        });
    };
    AttachPlotRowMenu(g, this);
    // A plot changed here is listed by the other registers too: they re-read at their next show.
    if (db::DataSet* ds = PageDataSet())
        ds->afterPost.connect([this](db::DataSet&) {
            if (!dm) return;
            for (size_t i = 0; i < dm->RefreshPending.size(); ++i)
                if (int(i) != calcType_) dm->RefreshPending[i] = true;
        });
}

void TRegisterPage::AddFacts(PageFacts& facts) const {
    facts.pickerHasCode = !frmKLADR->GetCode().isEmpty();
    // Asked on every enabling pass: read from the project only when it may have changed.
    if (dm && dm->Connected()) facts.typeCost6 = settingsOfPages().Read(dm->ADOConnection).typeCost6;
}

void TRegisterPage::ShowPreset(const PageAction& action) {
    BuildGrid();
    for (const RegisterPreset& p : presets_) {
        if (qstrcmp(p.action, action.name) != 0) continue;
        for (const QString& name : p.shownControls)
            if (QWidget* w = findChild<QWidget*>(name)) w->setVisible(true);
        for (const QString& name : p.hiddenControls)
            if (QWidget* w = findChild<QWidget*>(name)) w->setVisible(false);
        grid::TTavDBGrid* g = Grid();
        if (!g) return;
        ShowColumnsFrom(g, 2);
        if (p.hiddenColumns && PageDataSet()) HideListedColumns(g, p.hiddenColumns(PageDataSet()->name()));
        NumberVisibleColumns(g, Row().grid.numberRow);
        return;
    }
}

bool TRegisterPage::RunAndRelist(const QString& caption, registers::RegisterJob::Work work, std::initializer_list<int> refresh) {
    DisabledWhile pageOff(this);
    const JobOutcome outcome = RunWithProgress(this, caption, std::move(work));
    for (int i : refresh) dm->RefreshPending[size_t(i)] = true;
    OpenListKeeping(true);
    if (!outcome.error.isEmpty()) AppMessageBox(outcome.error, 16);
    return outcome.ok();
}

void TRegisterPage::MergeHeaderGroups(const std::vector<HeaderGroup>& groups) {
    grid::TTavDBGrid* g = Grid();
    if (!g) return;
    std::vector<bool> grouped(size_t(g->GetColCount()), false);
    for (const HeaderGroup& group : groups) {
        g->Header.MergeCells(group.first, 0, QPoint(group.last - group.first, 0));
        if (auto* cell = g->Header.HeaderCells.at(group.first, 0)) cell->Caption = QString::fromUtf8(group.caption);
        for (int c = group.first; c <= group.last; ++c) grouped[size_t(c)] = true;
    }
    for (int c = 1; c < g->GetColCount(); ++c)
        if (!grouped[size_t(c)]) g->Header.MergeCells(c, 1, QPoint(0, 1));
    g->viewport()->update();
}

// ---- export series ---------------------------------------------------------------------------

bool TRegisterPage::ConfirmSortedExport() {
    const db::DataSet* ds = PageDataSet();
    const grid::TTavDBGrid* g = Grid();
    if (calcType_ > 1 || !g || g->SortFieldName.isEmpty() || !ds || ds->recordCount() <= 30000) return true;
    return AppMessageBox(QStringLiteral("Таблица отсортирована. Процесс выгрузки может занять значительное время. "
                                        "Продолжить команду?"),
                         36) == ID_YES;
}

bool TRegisterPage::RegionChosen() const {
    const QString code = frmKLADR->GetCode();
    return code.isEmpty() || code.mid(2, 11) == QStringLiteral("00000000000");
}

bool TRegisterPage::ExportListInto(QString& folder) {
    const db::DataSet* ds = PageDataSet();
    if (!ds || !ds->isActive() || ds->isEmpty()) return true;
    ExcelExportRequest r;
    r.title = ExportTitle();
    r.grid = Grid();
    r.folder = folder;
    r.sheet = SheetLayout();
    if (!ExportGridToExcel()(r)) return false;
    if (folder.isEmpty()) folder = excel::ExportFolderOfLastFile();
    return true;
}

bool TRegisterPage::MoveToNextPlace() {
    if (!frmTreeKLADR) return false;
    // The tree is shared by every picker: it moves on for this page only.
    const auto owner = std::exchange(frmTreeKLADR->OnSelect, nullptr);
    frmTreeKLADR->SelectCode(frmKLADR->GetCode());
    const bool moved = frmTreeKLADR->SelectNext();
    frmTreeKLADR->OnSelect = owner;
    const QString code = moved ? frmTreeKLADR->SelectedCode() : QString();
    if (code.isEmpty()) return false;
    frmKLADR->SetCode(code);
    AddressChanged();
    return !frmKLADR->GetAddress().isEmpty();
}

void TRegisterPage::tbExportExcelClick() {
    db::DataSet* ds = PageDataSet();
    if (!ExportGridToExcel() || !Grid() || !ds || !ds->isActive()) return;
    if (!ConfirmSortedExport()) return;
    bool series = false;
    if (!RegionChosen()) {
        if (!excel::frmWhatDistrictToExcel) excel::CreateWhatToExcelDialogs(window());
        if (excel::frmWhatDistrictToExcel->exec() != QDialog::Accepted) return;
        series = excel::frmWhatDistrictToExcel->rgWhat->ItemIndex() == 1;
    }
    grid::ControlsDisabled suspended(Grid()->GetDataSource());
    ExcelExportBatch batch;  // the series ends with one message naming its files
    QString folder;
    do {
        if (!ExportListInto(folder)) break;
    } while (series && MoveToNextPlace());
}

}  // namespace velm
