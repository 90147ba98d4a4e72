/*
 * Shows per-crop figures of the shared soil rows: the first three grid columns come from the list
 * dataset, and the crop columns read doubles directly out of the shared figure records. Choosing
 * an address or a land user reloads the shared set, whose Changed signal rebinds the columns of
 * every figure page. OpenList is empty, so showing a page lists nothing by itself. The two check
 * buttons show or hide the balance and economics windows and track those windows' visibility.
 */
#include "SoilFiguresPage.h"
#include "CalcPochvyFigures.h"
#include "formBalansG.h"
#include "formEcoInd.h"
#include "formValDoxod.h"
#include "formYields.h"
#include "formZatrVU.h"
#include "ToolButton.h"
#include "agro/calc/Crops.h"
#include "core/DataMode.h"
#include "core/shell/formTreeKLADR.h"
#include "core/shell/pages/ComboFill.h"
#include "core/shell/pages/PageExchangeHooks.h"
#include "platform/db/DataSet.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include <QComboBox>
#include <QTimer>
#include <algorithm>
#include <QToolButton>

namespace velm {

PageRow SoilFiguresRow(const char* formName, const char* action, int prepareStep, const char* gridName,
                       int cropCount, const char* exportHint) {
    // Three header rows: row 0 for the crop group caption, row 1 for the column captions and row 2
    // for the column numbers.
    std::vector<PageColumn> c = {{.field = "No", .align = kAlignCentre, .access = ReadOnly},
                                 {.field = "Code", .width = 10, .access = ReadOnly},
                                 {.field = "Description", .width = 40, .access = ReadOnly}};
    // The crop columns get their data, captions and format when the grid is built.
    for (int i = 0; i < cropCount; ++i) c.push_back({.width = 12, .align = kAlignCentre, .access = ReadOnly});
    return {.formName = formName,
            .actions = {{.name = action, .titlePrefix = "1 ВР - "}},
            .rules = Page::ValDoxod,  // the figure pages share their buttons' rules
            .prepareStep = prepareStep,
            .dataSet = &Tdm::adsCalcPochvy,
            .grid = {.name = gridName,
                     .headerRows = 3,
                     .captionRow = 1,
                     .captionHeight = 130,
                     .numberRow = 2,
                     .columns = std::move(c)},
            .tools = {{PageTool::ExportExcel, exportHint}}};
}

TSoilFiguresPage::TSoilFiguresPage(const PageRow& row, Figure figure, std::vector<int> crops,
                                   const QString& cropsCaption, QWidget* parent)
    : TAgroListPage(row, parent), figure_(figure), crops_(std::move(crops)), cropsCaption_(cropsCaption) {
    AddLandUserChoice(
        frmKLADR, cbZors, QStringLiteral("Оценочный район"), [this](const QString& code) { AddressChanged(code); },
        [this] { cbZorsSelect(); }, {QStringLiteral("Адрес"), QStringLiteral("Землепользование")});
    // Each toggle is a checkable tool button wired to a member handler and added to the page's
    // tool row.
    auto toggle = [this](const char* name, const QString& hint, const char* icon, void (TSoilFiguresPage::*click)()) {
        QToolButton* b = NewToolButton(this, name, hint, icon);
        b->setCheckable(true);
        connect(b, &QToolButton::clicked, this, click);
        AddToolControl(b);
        return b;
    };
    tbViewBalansG = toggle("tbViewBalansG", QStringLiteral("Затраты на поддержание плодородия почвы"),
                           "view-statistics", &TSoilFiguresPage::tbViewBalansGClick);
    tbViewEcoInd = toggle("tbViewEcoInd", QStringLiteral("Экономические показатели по культурам"),
                          "office-chart-bar", &TSoilFiguresPage::tbViewEcoIndClick);
    connect(&CalcPochvyFigures(), &TCalcPochvyFigures::Changed, this, [this] { BindFigures(); });
    // The windows can be closed by other means, so their visibility changes reset the check
    // states.
    for (TSoilRowWindow* w : {static_cast<TSoilRowWindow*>(BalansGWindow()), static_cast<TSoilRowWindow*>(EcoIndWindow())})
        connect(w, &TSoilRowWindow::VisibilityChanged, this, [this] { SyncWindowButtons(); });
}

int TSoilFiguresPage::CropColumn(int cropNo) const {
    for (std::size_t i = 0; i < crops_.size(); ++i)
        if (crops_[i] == cropNo) return kFirstCropColumn + int(i);
    return -1;
}

void TSoilFiguresPage::GridBuilt() {
    grid::TTavDBGrid* g = Grid();
    if (!g) return;
    const int captionRow = Row().grid.captionRow;
    for (std::size_t i = 0; i < crops_.size(); ++i) {
        const int c = kFirstCropColumn + int(i);
        grid::TTavField& f = g->Column(c)->Field;
        f.Kind = grid::TTavField::KindArray;
        f.SetProperties(agro::CropName(crops_[i]), 12, QStringLiteral("0.00;-0.00;#"), 2, true);
        if (auto* cell = g->GetHeaderCell(c, captionRow)) {
            cell->Vertical = true;
            cell->HorzAlignment = 0;
        }
    }
    // The caption row grows to the longest crop name, which reads upwards from its bottom.
    int captionHeight = g->RowHeight(captionRow);
    // With a row height of 60 and crop names 80 and 118 pixels wide, the caption row becomes 118 +
    // 12 = 130.
    for (int crop : crops_) captionHeight = std::max(captionHeight, g->TextWidth(agro::CropName(crop)) + 12);
    g->SetRowHeight(captionRow, captionHeight);
    if (auto* code = g->GetHeaderCell(1, captionRow)) {
        code->Vertical = true;
        code->HorzAlignment = 0;
    }
    for (int c = 0; c < kFirstCropColumn; ++c) g->Header.MergeCells(c, captionRow, QPoint(0, captionRow));
    // The row-0 cell over the crop columns spans one fewer column than the crop count: for 10
    // crops it covers columns 3 through 12 and carries `cropsCaption_`.
    g->Header.MergeCells(kFirstCropColumn, 0, QPoint(int(crops_.size()) - 1, 0));
    if (auto* cell = g->GetHeaderCell(kFirstCropColumn, 0)) cell->Caption = cropsCaption_;
    // The figures follow the list's order: a header click re-sorts the list, after which they
    // are re-ordered with it.
    g->OnTitleClick = [this](grid::TTavDBGrid*, int, const QString&, bool&, bool&) {
        // Deferred to the event loop so that Realign runs after the click has re-sorted the list.
        QTimer::singleShot(0, &CalcPochvyFigures(), &TCalcPochvyFigures::Realign);
    };
    BindFigures();
}

void TSoilFiguresPage::BindFigures() {
    grid::TTavDBGrid* g = Grid();
    if (!g) return;
    const TCalcPochvyFigures& figures = CalcPochvyFigures();
    // The grid reads a record for every listed row: it gets none unless each row has one.
    const bool aligned = figures.Aligned() && figures.Figures().rowCount() > 0;
    const agro::YieldResults& results = figures.Figures().results;
    const auto& records = figure_ == Figure::Yield    ? results.yields
                          : figure_ == Figure::Income ? results.income
                                                      : results.expense;
    for (std::size_t i = 0; i < crops_.size(); ++i) {
        grid::TTavField& f = g->Column(kFirstCropColumn + int(i))->Field;
        // Points a column at its crop's entry in the first record and steps `kEntries` doubles per
        // row. For crop 7, row 0 reads element 7 and row 1 reads element 7 + `kEntries`, which
        // relies on the records lying end to end.
        f.SetDoubleArray(aligned ? records.front().data() + crops_[i] : nullptr);
        f.SetStride(agro::crop::kEntries);
    }
    g->viewport()->update();
    // Re-applies the enabling rules, since the buttons depend on whether figures are bound.
    ApplyRules();
}

void TSoilFiguresPage::AddressChanged(const QString& code) {
    ShowLandUsersOf(code);
    // The box has just been refilled with none chosen, so this loads every land user of the new
    // address.
    cbZorsSelect();
}

void TSoilFiguresPage::ChooseLandUser(const QString& name) {
    // An exact, case-sensitive match; an empty or unknown name gives -1, which lists the whole
    // address.
    cbZors->setCurrentIndex(name.isEmpty() ? -1 : cbZors->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
    cbZorsSelect();
}

void TSoilFiguresPage::cbZorsSelect() {
    // No choice maps to land user 0, which Load treats as every land user of the address.
    const qint64 zor = cbZors->currentIndex() < 0 ? 0 : cbZors->currentData().toLongLong();
    CalcPochvyFigures().Load(zor, frmKLADR->GetCode(), this);
}

void TSoilFiguresPage::FormShow() {
    // Without a connection the page is left as it is; nothing is read.
    if (!dm || !dm->Connected()) return;
    TPageBase::FormShow();
    // Showing the page lists nothing new: choosing a land user does. The list is shared with the
    // other figure pages, so the picker names what another page listed last, never less.
    const TCalcPochvyFigures& figures = CalcPochvyFigures();
    db::DataSet* ds = PageDataSet();
    const bool listed = ds && ds->isActive() && !ds->isEmpty();
    // The picker is moved to the shared address only when rows are listed and it differs, so an
    // empty list leaves the user's address alone.
    if (listed && !figures.LoadedAddress().isEmpty() && frmKLADR->GetCode() != figures.LoadedAddress())
        frmKLADR->SetCode(figures.LoadedAddress());
    FillLandUseCombo(cbZors, frmKLADR->GetCode());
    // The land user is restored by its id; the value 0 means the whole address, so nothing is
    // chosen.
    cbZors->setCurrentIndex(listed && figures.LoadedLandUser() != 0 ? cbZors->findData(figures.LoadedLandUser()) : -1);
    BindFigures();
    SyncWindowButtons();
}

void TSoilFiguresPage::tbViewBalansGClick() {
    BalansGWindow()->ShowOrHide(tbViewBalansG->isChecked());
    // The window may not follow the request, so the buttons are re-read from the windows' actual
    // state.
    SyncWindowButtons();
}

void TSoilFiguresPage::tbViewEcoIndClick() {
    EcoIndWindow()->ShowOrHide(tbViewEcoInd->isChecked());
    SyncWindowButtons();
}

void TSoilFiguresPage::SyncWindowButtons() {
    tbViewBalansG->setChecked(BalansGWindow()->isVisible());
    tbViewEcoInd->setChecked(EcoIndWindow()->isVisible());
}

QString TSoilFiguresPage::ExportTitle() const {
    // Without a land user chosen the list holds every land user of the address.
    return LandUserExportTitle(frmKLADR->GetAddress(), cbZors->currentIndex() < 0 ? QStringLiteral("Все") : cbZors->currentText());
}

// The three figure pages share this sheet layout, two pages wide.
ExcelSheetLayout TSoilFiguresPage::SoilSheet() { return SoilRowsSheet(2); }

void TSoilFiguresPage::tbExportExcelClick() {
    // Figures cancelled or refused (the user has been told): an empty table is no result to hand on.
    ExportLandUserSeries([] {
        // A set that is not aligned ends the series and notes the stop instead of exporting an
        // empty table.
        if (CalcPochvyFigures().Aligned()) return true;
        ExcelExportBatch::NoteStop();
        return false;
    });
}

TSoilFiguresPage* TSoilFiguresPage::HostPage() {
    // Order of preference: yields, then gross income, then cost. With none visible the last one
    // created is used; null if none exists.
    TSoilFiguresPage* pages[] = {frmYields, frmValDoxod, frmZatrVU};
    TSoilFiguresPage* last = nullptr;
    for (TSoilFiguresPage* page : pages) {
        if (page && page->isVisible()) return page;
        if (page) last = page;
    }
    return last;
}

}  // namespace velm
