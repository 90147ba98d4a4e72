#include "formYields.h"
#include "ProgressCalcYields.h"
#include "formKoefData.h"
#include "agro/calc/SoilYields.h"
#include "agro/run/CalcSoils.h"
#include "core/DataMode.h"
#include "core/shell/MainWindow.h"
#include "core/shell/formMsgLog.h"
#include "core/shell/formTreeKLADR.h"
#include "core/shell/pages/ComboFill.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include "grid/TavHeader.h"
#include "platform/AppMessageBox.h"
#include "platform/db/DataSet.h"
#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>
#include <algorithm>

namespace velm {

TfrmYields* frmYields = nullptr;

namespace {

// The crops with a yield, in the order of the grid's crop columns (bare fallow has none).
constexpr int kYieldCrops[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16};
constexpr int kFirstCropColumn = 3;
constexpr int kCropWidth = 10;

std::vector<PageColumn> YieldColumns() {
    std::vector<PageColumn> c = {{.field = "No", .align = kAlignCentre, .access = ReadOnly},
                                 {.field = "Code", .access = ReadOnly},
                                 {.field = "Description", .width = 40, .access = ReadOnly}};
    for (std::size_t i = 0; i < std::size(kYieldCrops); ++i)
        c.push_back({.width = kCropWidth, .align = kAlignCentre, .access = ReadOnly});
    return c;
}

const PageRow kYieldsRow{
    .formName = "frmYields",
    .actions = {{.name = "aYields", .titlePrefix = "1 ВР - "}},
    .rules = Page::Yields,
    .prepareStep = TWndMain::BuildYieldsGrid,
    .dataSet = &Tdm::adsCalcPochvy,
    .grid = {.name = "DBYieldGrid",
             .headerRows = 3,
             .captionRow = 1,
             .captionHeight = 110,
             .numberRow = 2,
             .columns = YieldColumns()},
    .tools = {{PageTool::ExportExcel, "Выгрузить данные в Excel"}},
};

QString CropCaption(int crop) {
    if (dm && dm->Connected()) {
        const QVariant name =
            dm->ADOConnection.scalar(QStringLiteral("SELECT Name FROM Vegetables WHERE ID = ?1"), {crop});
        if (!name.toString().isEmpty()) return name.toString();
    }
    return agro::CropName(crop);
}

}  // namespace

TfrmYields::TfrmYields(QWidget* parent) : TAgroListPage(kYieldsRow, parent) {
    AddLandUserChoice(
        frmKLADR, cbZors, QStringLiteral("Оценочный район"), [this](const QString& code) { AddressChanged(code); },
        [this] { cbZorsSelect(); });
    tbViewBalansG = AddButton("tbViewBalansG", QStringLiteral("Затраты на поддержание плодородия почвы"),
                              "view-statistics", [this] { tbViewBalansGClick(); });
    tbViewEcoInd = AddButton("tbViewEcoInd", QStringLiteral("Экономические показатели по культурам"),
                             "office-chart-line", [this] { tbViewEcoIndClick(); });
    tbCalcData = AddButton("tbCalcData", QStringLiteral("Данные, использовавшиеся для расчета урожайностей"),
                           "document-preview", [this] { tbCalcDataClick(); });
    // The two windows' buttons stay down while their window is shown.
    tbViewBalansG->setCheckable(true);
    tbViewEcoInd->setCheckable(true);
    tbViewBalansG->hide();
    tbViewEcoInd->hide();
    Progress = new TfrmProgressCalcYields(this);
}

TfrmYields::~TfrmYields() {
    if (DBYieldGrid) {
        // The grid must not read the results once they are gone.
        for (int c = kFirstCropColumn; c < DBYieldGrid->GetColCount(); ++c)
            DBYieldGrid->Column(c)->Field.SetDoubleArray(nullptr);
    }
    if (frmYields == this) frmYields = nullptr;
}

void TfrmYields::SetCompanionWindows(CompanionWindow humusBalance, CompanionWindow economics) {
    humusBalance_ = std::move(humusBalance);
    economics_ = std::move(economics);
    tbViewBalansG->setVisible(bool(humusBalance_));
    tbViewEcoInd->setVisible(bool(economics_));
}

void TfrmYields::GridBuilt() {
    DBYieldGrid = Grid();
    grid::TTavDBGrid* g = DBYieldGrid;
    // Captions read upwards from the bottom of the caption row, which grows to the longest one.
    int captionHeight = g->RowHeight(1);
    auto turn = [&](int c) {
        grid::TTavHeaderColumn* cell = g->GetHeaderCell(c, 1);
        if (!cell) return;
        cell->Vertical = true;
        cell->HorzAlignment = 0;
        captionHeight = std::max(captionHeight, g->TextWidth(g->Column(c)->Field.Caption) + 12);
    };
    for (std::size_t i = 0; i < std::size(kYieldCrops); ++i) {
        const int c = kFirstCropColumn + int(i);
        grid::TTavField& f = g->Column(c)->Field;
        f.SetProperties(CropCaption(kYieldCrops[i]), kCropWidth, QStringLiteral("0.00;-0.00;#"), kAlignCentre, true);
        f.SetDoubleArray(nullptr);
        f.SetStride(agro::crop::kEntries);
        turn(c);
    }
    turn(1);
    g->SetRowHeight(1, captionHeight);
    for (int c = 0; c < kFirstCropColumn; ++c) g->Header.MergeCells(c, 1, QPoint(0, 1));
    g->Header.MergeCells(kFirstCropColumn, 0, QPoint(g->GetColCount() - 1 - kFirstCropColumn, 0));
    if (auto* top = g->GetHeaderCell(kFirstCropColumn, 0))
        top->Caption = QStringLiteral("Нормативная урожайность (ц/га)");
    g->OnTitleClick = [this](grid::TTavDBGrid*, int, const QString& field, bool&, bool& allow) {
        TitleClicked(field, allow);
    };
    // The results follow the record order: a new order needs a new calculation.
    g->OnSort = [this](grid::TTavDBGrid*) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        CalcYields(true);
        QApplication::restoreOverrideCursor();
    };
    // Other windows re-read the same soil rows: results that no longer fit the list are never shown.
    if (db::DataSet* ds = PageDataSet()) {
        QPointer<TfrmYields> self(this);
        auto check = [self](db::DataSet&) {
            if (!self) return;
            if (!self->loadingRows_) self->results_ = {};
            self->BindResults();
        };
        ds->afterOpen.connect(check);
        ds->afterClose.connect(check);
    }
    BindResults();
}

void TfrmYields::TitleClicked(const QString& fieldName, bool& allow) {
    // A third click returns to the order of the soil code; the grid then reports no sort, so
    // the page restores the order itself and computes again.
    if (!fieldName.isEmpty() || !DBYieldGrid) return;
    allow = false;
    if (db::DataSet* ds = PageDataSet(); ds && ds->isActive()) {
        ds->setIndexFieldNames(QString());
        CalcYields(true);
    }
}

void TfrmYields::BindResults() {
    if (!DBYieldGrid) return;
    const db::DataSet* ds = PageDataSet();
    const bool fits = ds && ds->isActive() && results_.rowCount() == ds->recordCount() && results_.rowCount() > 0;
    for (std::size_t i = 0; i < std::size(kYieldCrops); ++i) {
        grid::TTavField& f = DBYieldGrid->Column(kFirstCropColumn + int(i))->Field;
        f.SetDoubleArray(fits ? results_.yields.front().data() + kYieldCrops[i] : nullptr);
        f.SetStride(agro::crop::kEntries);
    }
    DBYieldGrid->viewport()->update();
}

void TfrmYields::SelectLandUser(QComboBox* combo, const QString& addressCode) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const qint64 zor = combo && combo->currentIndex() >= 0 ? combo->currentData().toLongLong() : 0;
    results_ = {};
    BindResults();
    // No land user chosen: the rows of every land user of the address.
    loadingRows_ = true;
    agro::LoadSoilsOfAddress(zor, addressCode);
    loadingRows_ = false;
    if (db::DataSet* ds = PageDataSet(); ds && ds->isActive()) CalcYields(true);
    ApplyRules();
    QApplication::restoreOverrideCursor();
}

void TfrmYields::AddressChanged(const QString& code) {
    if (frmKLADR->GetCode() != code) frmKLADR->SetCode(code);
    FillLandUseCombo(cbZors, code);
    cbZors->setCurrentIndex(-1);
    SelectLandUser(cbZors, code);
}

void TfrmYields::CalcYields(bool showProgress) {
    db::DataSet* ds = PageDataSet();
    if (!ds || !ds->isActive() || !dm || !dm->Connected()) return;
    const int n = ds->recordCount();
    results_ = {};
    BindResults();
    if (n == 0) return;
    const std::vector<agro::SoilRow> rows = agro::SoilRowsInRecordOrder(dm->ADOConnection, *ds);
    if (showProgress) Progress->Start(this, n);
    agro::SoilYieldsOutcome outcome;
    try {
        outcome = agro::CalcSoilYields(dm->ADOConnection, rows, [this, showProgress](int row) {
            return !showProgress || Progress->Proceed(row);
        });
    } catch (const std::exception& e) {
        Progress->Finish();
        AppMessageBox(QString::fromUtf8(e.what()), MB_ERROR);
        return;
    }
    Progress->Finish();
    if (!outcome.refusal.isEmpty()) {
        AppMessageBox(outcome.refusal, MB_ERROR);
        return;
    }
    results_ = std::move(outcome.results);
    BindResults();
    if (!results_.errorText.isEmpty() && frmMsgLog) {
        if (frmMsgLog->isVisible()) frmMsgLog->mLog->appendPlainText(results_.errorText);
        else {
            frmMsgLog->mLog->setPlainText(results_.errorText);
            frmMsgLog->show();
        }
    }
    if (frmKoefData && frmKoefData->isVisible()) frmKoefData->mLog->setPlainText(results_.dataText);
}

void TfrmYields::FormShow() {
    TPageBase::FormShow();
    if (!dm || !dm->Connected()) return;
    // Showing the page computes nothing: the rows stay as the last choice left them.
    FillLandUseCombo(cbZors, frmKLADR->GetCode());
    cbZors->setCurrentIndex(-1);
}

void TfrmYields::cbZorsSelect() { SelectLandUser(cbZors, frmKLADR->GetCode()); }

void TfrmYields::tbViewBalansGClick() {
    if (humusBalance_) tbViewBalansG->setChecked(humusBalance_(tbViewBalansG->isChecked()));
}

void TfrmYields::tbViewEcoIndClick() {
    if (economics_) tbViewEcoInd->setChecked(economics_(tbViewEcoInd->isChecked()));
}

void TfrmYields::tbCalcDataClick() {
    if (!frmKoefData) frmKoefData = new TfrmKoefData(window());
    frmKoefData->mLog->setPlainText(results_.dataText);
    if (!frmKoefData->isVisible()) frmKoefData->show();
}

QString TfrmYields::ExportTitle() const { return LandUserExportTitle(frmKLADR->GetAddress(), cbZors->currentText()); }

ExcelSheetLayout TfrmYields::SheetLayout() const { return SoilRowsSheet(2); }

TfrmYields* CreateYieldsPage(TWndMain* window) {
    if (!frmYields) frmYields = new TfrmYields(window);
    frmYields->Register(window);
    return frmYields;
}

}  // namespace velm
