/*
 * Shows the humus balance and the cost of keeping it, for the figure list's current soil row: 33
 * figure columns after the crop names, one row per crop, and five footer totals. Compute checks
 * the yield band with agro::MissingYieldBand and then runs agro::CalcHumusBalance, with the check
 * box passed as the choice of crop rotation. The grid's fields copy nothing. Each field points
 * into balance_'s first record and steps one whole record per row, so balance_ is replaced only
 * inside Compute, which re-points the fields right after. The window is created lazily and kept by
 * a guarded pointer.
 */
#include "formBalansG.h"
#include "CalcPochvyFigures.h"
#include "agro/calc/Crops.h"
#include "core/DataMode.h"
#include "core/shell/MainWindow.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include "platform/DisplayFormat.h"
#include <QCheckBox>
#include <QPointer>

namespace velm {

namespace {

// A figure column: its caption, where \r\n breaks lines, its display format, and its width in
// characters, scaled by the grid's ZeroWidth.
struct BalanceColumn {
    const char* caption;
    const char* format;
    int width;
};

// Columns 1..33: captions (second header row), display formats and widths in characters.
const BalanceColumn kBalanceColumns[] = {
    {"Коэффициент долевого участия\r\nкультуры в структуре посевов", "0.000;-0.000;#", 6},
    {"основная продукция (зерно,\r\nкорнеплоды, сено и т.д.)", "0.00;-0.00;#", 7},
    {"побочная продукция\r\n(солома, листья и т.д.)", "0.00;-0.00;#", 6},
    {"поверхностные остатки\r\n(стерня, растительный опад)", "0.00;-0.00;#", 6},
    {"корни", "0.00;-0.00;#", 6},
    {"количество растительных\r\nостатков, посткпающих в\r\nпочву (корни, стерня и др.)", "0.00;-0.00;#", 8},
    {"в основной продукции (зерно,\r\nкорнеплоды, сено и т.д.)", "0.00;-0.00;#", 6},
    {"в побочной продукции\r\n(солома, листья и т.д.)", "0.00;-0.00;#", 6},
    {"в поверхностных остатках\r\n(стерня, растительный опад)", "0.00;-0.00;#", 6},
    {"в корнях", "0.00;-0.00;#", 6},
    {"в основной продукции\r\n(зерно, корнеплоды, сено и т.д.)\r\n(гр.3 х 8/100)", "0.000;-0.000;#", 8},
    {"в побочной продукции\r\n(солома, листья и.т.д.)\r\n(гр.4 х 9/100)", "0.000;-0.000;#", 8},
    {"в поверхностных остатках\r\n(стерня, растительный опад)\r\n(гр.5 х 10/100)", "0.000;-0.000;#", 8},
    {"в корнях (гр.6 х гр.11/100)", "0.000;-0.000;#", 6},
    {"Всего азота содержится в фитомассе\r\nрастений (биологический вынос),\r\nц/га (гр.12+13+14+15)",
     "0.000;-0.000;#", 8},
    {"Коэффициент относительного\r\nсодержания азота в фитомассе без азота\r\nминеральных удобрений", "0.00;-0.00;#", 8},
    {"Всего азота содержится в фитомассе\r\nрастений без азота минеральных\r\nудобрений (гр.16 х 17)",
     "0.000;-0.000;#", 8},
    {"количество азота в расти-\r\nтельных остатках (стерня +\r\nкорни), ц/га (гр.14 + 15)", "0.000;-0.000;#", 8},
    {"коэффициент использования\r\nрастениями азота из расти-\r\nтельных остатков", "0.00;-0.00;#", 8},
    {"количество азота, потребляе-\r\nмого растениями из расти-\r\nтельных остатков,\r\nц/га (гр.19 х 20)",
     "0.000;-0.000;#", 10},
    {"%", "0.00;-0.00;#", 8},
    {"количество атмосферного\r\nазота в фитомассе растений,\r\nц/га (гр.16 х 22/100)", "0.000;-0.000;#", 8},
    {"Вынос азота из почвы\r\nгр.18 - (21 + 23)", "0.000;-0.000;#", 8},
    {"коэффициент", "0.00;-0.00;#", 8},
    {"результат расчета, ц/га\r\n(гр.24 х 25)", "0.000;-0.000;#", 9},
    {"коэффициент", "0.0;-0.0;#", 9},
    {"результат расчета, ц/га\r\n(гр.26 х 27)", "0.000;-0.000;#", 9},
    {"Всего выносится азота за счет гумуса\r\nпочвы, ц/га", "0.000;-0.000;#", 8},
    {"Потери гумуса почвы на минерализацию,\r\nц/га (гр.29 / 0,05)", "0.000;-0.000;#", 8},
    {"коэффициент гумификации\r\nрастительных остатков", "0.00;-0.00;#", 8},
    {"образуется гумуса, ц/га\r\n(гр.7 х 31)", "0.000;-0.000;#", 8},
    {"Баланс гумуса, ц/га\r\n(гр.32 - 30)", "0.000;-0.000;#", 8},
    {"Баланс гумуса с учетом доли культур,\r\nц/га (гр.33 х 2)", "0.000;-0.000;#", 10},
};

// There is one entry per column after the crop column, so kColumns is 34. A new column needs an
// entry here and a larger kColumns.
static_assert(std::size(kBalanceColumns) == TfrmBalansG::kColumns - 1);

// A caption in header row 0 spanning columns first..last. {2, 6} merges QPoint(4, 0), five
// columns.
struct Group {
    int first, last;
    const char* caption;
};
const Group kGroups[] = {
    {2, 6, "Структура фитомассы растений,\r\nц/га"},
    {7, 10, "Содержание азота в\r\nчастях растений, %"},
    {11, 14, "Количество азота, содержащего-\r\nся в частях растений, ц/га"},
    {18, 20, "Потребление азота расте-\r\nниями из растительных\r\nостатков"},
    {21, 22, "Симбиотичес-\r\nкая функция\r\nазота бобовыми\r\nкультурами"},
    {24, 25, "Вынос азота из\r\nпочвы с учетом\r\nпоправочного\r\nкоэф. на культуры"},
    {26, 27, "Вынос азота из\r\nпочвы с учетом\r\nпоправочного\r\nкоэф. на мехсостав"},
    {30, 31, "Образование\r\nгумуса за счет\r\nрастительных\r\nостатков"},
};
// Columns whose caption spans both caption rows.
const int kTallColumns[] = {0, 1, 15, 16, 17, 23, 28, 29, 32, 33};

// One caption per footer row, in the order ShowTotals lists its totals: total, g1t, manureNeed,
// manurePrice, fertilityCost.
const char* const kFooter[] = {
    "Баланс гумуса в целом по структуре, ц/га (итоги по гр. 34)",
    "Содержание гумуса, ц в 1 т навоза",
    "Количество навоза для восполнения потерь гумуса, т/га",
    "Стоимость 1 тонны навоза, руб",
    "Стоимость затрат на поддержание бездифицитного баланса гумуса, руб./га",
};

// Becomes null when the window is deleted, so BalansGWindow then builds a new one.
QPointer<TfrmBalansG> instance;

}  // namespace

// The window is parented to WndMain and created on the first call.
TfrmBalansG* BalansGWindow() {
    if (!instance) instance = new TfrmBalansG(WndMain);
    return instance;
}

TfrmBalansG::TfrmBalansG(QWidget* parent)
    : TSoilRowWindow("frmBalansG", QStringLiteral("Затраты на поддержание плодородия почвы"), "cbAgroZoneCrops",
                     QStringLiteral("Опорный севооборот"), parent) {
    // The base creates the check box checked, so the window starts with the reference rotation.
    cbAgroZoneCrops = CheckBox();
    BuildGrid();
    // Initial size only; on its first show the base fits the window to the whole table within the
    // screen.
    resize(1200, 560);
}

TfrmBalansG::~TfrmBalansG() = default;

void TfrmBalansG::BuildGrid() {
    grid::TTavDBGrid* g = grid_;
    g->setObjectName(QStringLiteral("DBBalansG"));
    g->SetColCount(kColumns);
    g->SetFixedRows(3);
    g->FixedCols = 1;
    g->Header.CaptionRow = 1;
    g->SetRowHeight(0, 60);
    g->SetRowHeight(1, 180);
    // Leaves room for the three header rows, one row per crop and the footer rows.
    g->SetRowCount(3 + kCropRows + kFooterRows);
    g->SetOptions((g->Options() | grid::goTabs | grid::goDrawFocusSelected | grid::goColSizing) & ~grid::goRangeSelect);
    const int zero = g->ZeroWidth();
    g->Column(0)->Field.SetCaption(QStringLiteral("Культура"));
    g->SetColWidth(0, zero * 22);
    // Crop k goes in row 2 + k, the first row after the header.
    for (int k = 1; k <= kCropRows; ++k) g->SetCell(0, 2 + k, agro::CropName(k));
    for (int c = 1; c < kColumns; ++c) {
        const BalanceColumn& bc = kBalanceColumns[c - 1];
        grid::TTavField& f = g->Column(c)->Field;
        f.SetProperties(QString::fromUtf8(bc.caption), bc.width, QString::fromUtf8(bc.format), 2,
                        true);
        // Each field steps a whole HumusRecord per grid row, so field c reads element c - 1 of
        // every record.
        f.SetStride(int(std::tuple_size_v<agro::HumusRecord>));
        g->SetColWidth(c, zero * bc.width);
    }
    for (const Group& gr : kGroups) {
        g->Header.MergeCells(gr.first, 0, QPoint(gr.last - gr.first, 0));
        g->GetHeaderCell(gr.first, 0)->Caption = QString::fromUtf8(gr.caption);
    }
    // Extends each listed column's row-1 caption cell down by one row.
    for (int c : kTallColumns) g->Header.MergeCells(c, 1, QPoint(0, 1));
    // The captions are long and the columns narrow: they read from the bottom up.
    for (int c = 1; c < kColumns; ++c) g->GetHeaderCell(c, 1)->Vertical = true;
    // Numbers the columns 01..34; the captions' "гр." formulas refer to these numbers.
    for (int c = 0; c < kColumns; ++c) g->GetHeaderCell(c, 2)->Caption = QString::asprintf("%02d", c + 1);
    g->Footer.SetRowCount(kFooterRows);
    g->Footer.Build();
    for (int r = 0; r < kFooterRows; ++r) {
        // The caption spans columns 1..31; the value goes in the last column (33) and shows "0"
        // until Compute fills it.
        g->Footer.MergeCells(1, r, QPoint(30, 0));
        g->Footer.cell(1, r)->Text = QString::fromUtf8(kFooter[r]);
        g->Footer.cell(1, r)->Alignment = 0;
        g->Footer.cell(kColumns - 1, r)->Text = QStringLiteral("0");
    }
}

void TfrmBalansG::Compute(const agro::SoilRow* row, int index) {
    // balance_ is reset first, so a row with no result never shows an earlier row's figures.
    balance_ = {};
    bool known = row != nullptr;
    if (known) {
        const agro::SoilFigures& f = CalcPochvyFigures().Figures();
        const agro::CropValues& yields = f.results.yields[std::size_t(index)];
        const QString missing = agro::MissingYieldBand(*row, yields, f.ref, cbAgroZoneCrops->isChecked());
        known = missing.isEmpty();
        if (known) balance_ = agro::CalcHumusBalance(*row, yields, f.ref, cbAgroZoneCrops->isChecked());
        else Refuse(missing);
    }
    // Without a row, or with its yield band missing, the fields get null arrays and the table
    // shows no figures.
    const double* data = known ? balance_.records.front().data() : nullptr;
    for (int c = 1; c < kColumns; ++c) {
        grid::TTavField& f = grid_->Column(c)->Field;
        f.SetDoubleArray(data ? data + (c - 1) : nullptr);
        f.SetStride(int(std::tuple_size_v<agro::HumusRecord>));
    }
    // When the calculation fails, the columns still point at balance_, but the footer shows zeros
    // and the error is reported.
    ShowTotals(known && balance_.ok);
    if (known && !balance_.ok) Refuse(balance_.error);
}

void TfrmBalansG::ShowTotals(bool known) {
    const double totals[] = {balance_.total, balance_.g1t, balance_.manureNeed, balance_.manurePrice,
                             balance_.fertilityCost};
    for (int r = 0; r < kFooterRows; ++r) {
        // The first three footer rows use up to three decimals; the two costs (rows 3 and 4) use
        // up to two.
        const QString format = r < 3 ? QStringLiteral("0.###;-0.###; 0") : QStringLiteral("0.##;-0.##; 0");
        grid_->Footer.cell(kColumns - 1, r)->Text = known ? FormatFloat(format, totals[r]) : QStringLiteral("0");
    }
}

// Picks the rows a multi-row export writes: with the box checked, rows whose priznakPrigodnId is
// 1, otherwise rows whose calcPrigodn is 1. A single-row export writes the current row whatever
// this returns.
bool TfrmBalansG::InSeries(const agro::SoilRow& row) const {
    return cbAgroZoneCrops->isChecked() ? row.priznakPrigodnId == 1 : row.calcPrigodn == 1;
}

ExcelSheetLayout TfrmBalansG::ExportSheet() const {
    // Freezes below the three header rows and after the crop column, fits two pages wide, and
    // repeats the header rows and column A on every printed page.
    return {.freezeRow = 4, .freezeColumn = 2, .landscape = true, .fitPagesWide = 2, .fitPagesTall = 1,
            .repeatRows = QStringLiteral("$1:$3"), .repeatColumns = QStringLiteral("$A:$A")};
}

}  // namespace velm
