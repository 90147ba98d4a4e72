/*
 * Shows, for the current soil row of the figure pages, each evaluation crop's economic indicators
 * and the row's land rent. Compute takes that row's yields and incomes from CalcPochvyFigures and,
 * if the yields are complete, passes them to agro::CalcEcoIndicators. It then points each
 * indicator column of the grid straight into eco_. Because the grid reads from eco_, eco_ must
 * keep its data for as long as the grid shows it. The information button turns the same eco_ into
 * the rent summary, so it reflects whatever Compute last stored.
 */
#include "formEcoInd.h"
#include "CalcPochvyFigures.h"
#include "agro/calc/Crops.h"
#include "core/shell/MainWindow.h"
#include "core/ProjectVars.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include "platform/AppMessageBox.h"
#include <QCheckBox>
#include <QPointer>
#include <QToolButton>

namespace velm {

namespace {

// Widths are in characters; BuildGrid multiplies them by the grid's ZeroWidth() to get pixels.
struct EcoColumnLayout {
    const char* caption;
    int width;
};
// Columns 2..8: the indicators in the order of agro::EcoColumn.
const EcoColumnLayout kIndicatorColumns[agro::EcoColumnCount] = {
    {"Нормативная\r\nурожайность\r\n(ц/га)", 14},
    {"Рыночная цена\r\nреализации\r\nкультуры\r\n(руб./ц)", 14},
    {"Удельный\r\nваловой\r\nдоход\r\n(руб./га)", 14},
    {"Удельные\r\nзатраты на\r\nвозделывание\r\n(руб./га)", 14},
    {"Затраты\r\nна поддержание\r\nплодородия\r\n(руб./га)", 15},
    {"Прибыль\r\nпредпри-\r\nнимателя\r\n(руб./га)", 14},
    {"Удельный\r\nпоказатель\r\nземель-\r\nной ренты\r\n(руб./га)", 14},
};
// Grid column of the first indicator, after the number column 0 and the crop column 1.
constexpr int kFirstIndicator = 2;

// Compute and the rent summary both read the profit percent here, so both use the same project
// value.
double ProfitPercent() { return GetProjectVar(QStringLiteral("PP"), true).toDouble(); }

// QPointer resets itself when the window is destroyed, so EcoIndWindow builds a fresh window on
// the next call instead of returning a dangling pointer.
QPointer<TfrmEcoInd> instance;

}  // namespace

TfrmEcoInd* EcoIndWindow() {
    if (!instance) instance = new TfrmEcoInd(WndMain);
    return instance;
}

TfrmEcoInd::TfrmEcoInd(QWidget* parent)
    : TSoilRowWindow("frmEcoInd", QStringLiteral("Экономические показатели по почвенной разновидности"), "cbCrop",
                     QStringLiteral("По севообороту"), parent) {
    cbCrop = CheckBox();
    tbShowUPZR = AddButton("tbShowUPZR", QString(), "dialog-information");
    connect(tbShowUPZR, &QToolButton::clicked, this, [this] { tbShowUPZRClick(); });
    BuildGrid();
    resize(1120, 520);
}

void TfrmEcoInd::BuildGrid() {
    grid::TTavDBGrid* g = grid_;
    g->setObjectName(QStringLiteral("DBEcoInd"));
    g->SetColCount(kColumns);
    g->SetFixedRows(2);
    g->FixedCols = 2;
    g->Header.CaptionRow = 0;
    g->SetRowHeight(0, 80);
    // The two fixed header rows, one row per crop, and one more row.
    g->SetRowCount(2 + agro::crop::kCount + 1);
    g->SetOptions((g->Options() | grid::goTabs | grid::goDrawFocusSelected | grid::goColSizing) & ~grid::goRangeSelect);
    // Column widths below are in characters times this width; for example, an indicator of width
    // 14 gets 14 * zero pixels.
    const int zero = g->ZeroWidth();
    grid::TTavField& number = g->Column(0)->Field;
    number.SetKind(grid::TTavField::KindRowNumber);
    number.SetProperties(QStringLiteral("№ п/п"), 0, QString(), 2, true);
    g->SetColWidth(0, 40);
    // Wide enough for the longest crop name, so that the whole table with its footer fits a
    // screen 1024 pixels wide.
    g->Column(1)->Field.SetProperties(QStringLiteral("Оценочная культура"), 20, QString(), 0, true);
    g->SetColWidth(1, zero * 20);
    // Crop k goes to row 1 + k, so crop 1 lands on row 2, the first row below the two fixed header
    // rows.
    for (int k = 1; k <= agro::crop::kCount; ++k) g->SetCell(1, 1 + k, agro::CropName(k));
    for (int i = 0; i < agro::EcoColumnCount; ++i) {
        const int c = kFirstIndicator + i;
        // In this format the third section, after the second semicolon, is the zero case; "#"
        // prints nothing there, so zeros show as empty cells.
        g->Column(c)->Field.SetProperties(QString::fromUtf8(kIndicatorColumns[i].caption), kIndicatorColumns[i].width,
                                          QStringLiteral("0.00;-0.00;#"), 2, true);
        g->SetColWidth(c, zero * kIndicatorColumns[i].width);
    }
    g->GetHeaderCell(0, 1)->Caption = QStringLiteral("01");
    // Column 1 gets "02" and column 8 gets "09"; column 0 is set to "01" just above.
    for (int c = 1; c < kColumns; ++c) g->GetHeaderCell(c, 1)->Caption = QString::asprintf("%02d", c + 1);
    g->Footer.SetRowCount(1);
    g->Footer.Build();
    // The label spans footer columns 1 to 6; the rent value goes to the last column, kColumns - 1.
    g->Footer.MergeCells(1, 0, QPoint(6, 0));
    g->Footer.cell(1, 0)->Text = QStringLiteral("Удельный показатель земельной ренты (руб./га): ");
    g->Footer.cell(1, 0)->Alignment = 1;
    // The current cell starts on the first indicator, past the fixed columns.
    g->SetCol(kFirstIndicator);
}

void TfrmEcoInd::Compute(const agro::SoilRow* row, int index) {
    // Resetting first means that a missing row or a refusal never leaves the previous row's
    // figures behind.
    eco_ = {};
    if (row) {
        const agro::SoilFigures& f = CalcPochvyFigures().Figures();
        const agro::CropValues& yields = f.results.yields[std::size_t(index)];
        // The indicators weigh the crops by the humus balance of the row's own rotation.
        const QString missing = agro::MissingYieldBand(*row, yields, f.ref, false);
        if (!missing.isEmpty()) {
            Refuse(missing);
            // Clearing row makes the loop below unbind every column, so the grid shows nothing
            // instead of the reset zeros.
            row = nullptr;
        } else {
            eco_ = agro::CalcEcoIndicators(*row, yields, f.results.income[std::size_t(index)], f.ref, ProfitPercent(),
                                           GetProjectVar(QStringLiteral("LenSCCost")).toInt(), cbCrop->isChecked());
        }
    }
    // Grid row r shows crop r + 1.
    for (int i = 0; i < agro::EcoColumnCount; ++i) {
        grid::TTavField& f = grid_->Column(kFirstIndicator + i)->Field;
        // Each field reads from its own offset i within eco_.rows, stepping EcoColumnCount values
        // per row. A null pointer leaves the column empty.
        f.SetDoubleArray(row ? eco_.rows[1].data() + i : nullptr);
        f.SetStride(agro::EcoColumnCount);
    }
    // A rent of 0 (a row without figures) stays empty, as every zero of the table does, on screen
    // and in the workbook.
    grid_->Footer.cell(kColumns - 1, 0)->Text = eco_.ok && eco_.footerRent != 0 ? eco_.footerText : QString();
    // The yields were complete, but the calculation itself failed; the columns stay bound to the
    // result it returned.
    if (row && !eco_.ok) Refuse(eco_.error);
}

QString TfrmEcoInd::FooterText() const { return grid_->Footer.cell(kColumns - 1, 0)->Text; }

void TfrmEcoInd::tbShowUPZRClick() {
    // Without a current row eco_ holds no figures, so no summary is shown.
    if (!CalcPochvyFigures().CurrentRow()) return;
    AppMessageBox(agro::CalcRentSummary(eco_, ProfitPercent()).text, MB_INFO);
}

ExcelSheetLayout TfrmEcoInd::ExportSheet() const {
    return {.landscape = true, .fitPagesWide = 1, .fitPagesTall = 1};
}

}  // namespace velm
