/*
 * Shows the analogs of one subgroup in a grid that has two header rows and one fixed column, with
 * a sample chooser and an Excel export button above it. CreateGrid stores the session and subgroup
 * name, resets the sort and reads the list through Refill. It then captions and sizes the fixed
 * columns and one column per factor, and calls FillCells. FillCells writes texts into cells and
 * points each figure column at the shared arrays figures_ and categories_, which the grid reads by
 * stride. Sorting, the sample choice and a double click on "Исключение" change list_ and then
 * always end in FillCells, so the arrays and the grid stay in step.
 */
#include "formAnalogs2.h"
#include "platform/db/DbErrorText.h"
#include "ToolButtons.h"
#include "formAnalogs.h"
#include "core/ChangeHistory.h"
#include "core/Functions.h"
#include "core/shell/GridFunctions.h"
#include "core/shell/pages/PageExchangeHooks.h"
#include "grid/TavDBGrid.h"
#include "grid/TavHeader.h"
#include "model3/engine/ModellingSession.h"
#include "platform/AppMessageBox.h"
#include "platform/DisplayFormat.h"
#include "core/DataMode.h"
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <iterator>

namespace velm {

using namespace model3;

namespace {

// Width is counted in character widths and multiplied by the grid's ZeroWidth when it is applied.
struct FixedColumn {
    const char* caption;
    int width;
    quint8 alignment;  // 0 left, 1 right, 2 centre
};
// The entry at index c captions grid column c, so the kAnalog* columns that FillCells writes into
// are expected to follow this order.
const FixedColumn kFixed[kFirstFactorColumn] = {
    {"№\nп/п", 8, 2},
    {"Исклю-\nчение", 10, 2},
    {"Наименование", 40, 0},
    {"Кадастровый номер", 20, 0},
    {"Площадь\nучастка\n(м2)", 12, 1},
    {"Источник информации", 40, 0},
    {"Текст объявления", 40, 0},
    {"Удельная\nстоимость\n(руб./м2)", 16, 1},
    {"Стоимость\n(руб.)", 16, 1},
    {"Категория", 10, 2},
    {"Местоположение\n(свободное описание)", 40, 0},
};
// Used both as the display width of every factor column and as the width at which factor names are
// wrapped.
constexpr int kFactorWidth = 20;
// Factor captions are drawn red and fixed captions black, which sets the two kinds of column
// apart.
const QColor kFactorCaptionColour(255, 0, 0);

// The figures of a row before its factors': area, specific value, value.
constexpr int kFixedFigures = 3;
// The sections are for positive, negative and zero values, so a zero area gets only the digit
// placeholder instead of 0.00.
const char* const kAreaFormat = "0.00;-0.00;#";
const char* const kFactorFormat = "#.##";

// Wraps the name at kFactorWidth and turns "||" into line breaks. A numeric factor with a unit
// gets the unit in parentheses on a new line, for example name "Удалённость" with unit "км" gives
// "Удалённость\n(км)".
QString factorCaption(const AnalogListFactor& f) {
    QString caption = WrapCaption(f.name, kFactorWidth);
    caption.replace(QStringLiteral("||"), QStringLiteral("\n"));
    if (f.numeric && !f.unit.isEmpty()) caption += QStringLiteral("\n(") + f.unit + QLatin1Char(')');
    return caption;
}

}  // namespace

TfrmAnalogs2::TfrmAnalogs2(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmAnalogs2"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("Выборка"), this);
    cbSelect = new QComboBox(this);
    cbSelect->setObjectName(QStringLiteral("cbSelect"));
    cbSelect->addItems({QStringLiteral("Вся"), QStringLiteral("Обучающая"), QStringLiteral("Контрольная")});
    // Any choice in the sample box rebuilds the grid from a fresh read.
    connect(cbSelect, &QComboBox::activated, this, [this] { cbSelectSelect(); });
    tbImportExcel = MakeToolButton(this, "tbImportExcel", "Выгрузка данных в Excel", QStyle::SP_DialogSaveButton);
    connect(tbImportExcel, &QToolButton::clicked, this, [this] { tbImportExcelClick(); });
    bar->addWidget(Label1);
    bar->addWidget(cbSelect);
    bar->addWidget(tbImportExcel);
    bar->addStretch();
    layout->addLayout(bar);
    DBAnalogs2 = new grid::TTavDBGrid(this);
    DBAnalogs2->setObjectName(QStringLiteral("DBAnalogs2"));
    DBAnalogs2->DefaultRowHeight = 18;
    // Row 0 holds the captions and is made 100 high for the wrapped text; data start at row 2 (see
    // GridRow).
    DBAnalogs2->SetFixedRows(2);
    DBAnalogs2->FixedCols = 1;
    DBAnalogs2->Header.CaptionRow = 0;
    DBAnalogs2->SetRowHeight(0, 100);
    // Column sizing is turned on, while editing and range selection are turned off: cells change
    // only through the double click.
    DBAnalogs2->SetOptions((DBAnalogs2->Options() | grid::goDrawFocusSelected | grid::goColSizing) & ~grid::goRangeSelect & ~grid::goEditing);
    DBAnalogs2->OnFixedCellClick = [this](grid::TTavDBGrid*, int c, int r) {
        // Only clicks on the caption row sort; clicks on the second header row are ignored.
        if (r == 0) SortRows(c);
    };
    DBAnalogs2->OnDblClick = [this](grid::TTavDBGrid*) { DBAnalogs2DblClick(); };
    layout->addWidget(DBAnalogs2, 1);
}

void TfrmAnalogs2::CreateGrid(ModellingSession* session, const QString& subgroupName) {
    session_ = session;
    subgroupName_ = subgroupName;
    // A fresh read is in sample order, so any earlier sort is dropped.
    sortColumn_ = -1;
    descending_ = false;
    Refill();
    grid::TTavDBGrid* g = DBAnalogs2;
    // For example, with four factors the grid gets kFirstFactorColumn + 4 columns, and column
    // kFirstFactorColumn + k shows factor k.
    const int columns = kFirstFactorColumn + int(list_.factors.size());
    // The column count is changed only when it differs.
    if (g->GetColCount() != columns) g->SetColCount(columns);
    for (int c = 0; c < columns; ++c) {
        grid::TTavField& field = g->Column(c)->Field;
        QString caption;
        int width = kFactorWidth;
        // Factor columns are centred; fixed columns take their alignment from kFixed.
        quint8 alignment = 2;
        if (c < kFirstFactorColumn) {
            caption = QString::fromUtf8(kFixed[c].caption);
            width = kFixed[c].width;
            alignment = kFixed[c].alignment;
        } else {
            caption = factorCaption(list_.factors[size_t(c - kFirstFactorColumn)]);
        }
        field.SetCaption(caption);
        field.SetAlignment(alignment);
        field.SetDisplayWidth(width);
        g->GetHeaderCell(c, 0)->Caption = caption;
        g->GetHeaderCell(c, 0)->TextColor = c >= kFirstFactorColumn ? kFactorCaptionColour : QColor(Qt::black);
        g->SetColWidth(c, g->ZeroWidth() * width);
    }
    NumberVisibleColumns(g, 1);
    // Cells are filled after the column count is set, so factor values land in existing columns.
    FillCells();
}

void TfrmAnalogs2::Refill() {
    // Cleared first, so a missing session, a session with no group or a failed read all leave an
    // empty list.
    list_ = {};
    if (!session_ || !session_->groupId()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // The index of the combo item (Вся, Обучающая, Контрольная) is cast straight to
        // AnalogSelection, so the item order must match that enum.
        list_ = ReadAnalogList(dm->ADOConnection, session_->condition(), static_cast<AnalogSelection>(cbSelect->currentIndex()));
    } catch (const std::exception& e) {
        AppMessageBox(db::UserErrorText(e), MB_ERROR);
    }
    // Reached after a caught error too, so the wait cursor does not stay on after a failed read.
    QApplication::restoreOverrideCursor();
}

void TfrmAnalogs2::FillCells() {
    grid::TTavDBGrid* g = DBAnalogs2;
    const CostFormats formats = SetCostFormats(false);
    // An empty list still keeps one blank data row below the two header rows.
    const int rows = std::max<int>(1, int(list_.rows.size()));
    g->SetRowCount(rows + 2);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < g->GetColCount(); ++c) g->SetCell(c, GridRow(r), QString());
    // The figures go to the grid as numbers, through the columns' arrays; the texts as cells. A
    // column that held figures of another list (another subgroup's factor) holds none now.
    for (int c = 0; c < g->GetColCount(); ++c) {
        grid::TTavField& field = g->Column(c)->Field;
        // Each column is unbound before figures_ is reassigned, so no column keeps a pointer into
        // the old array.
        field.DataKind = grid::TTavField::NoData;
        field.Data = nullptr;
        field.Stride = 0;
        field.DisplayFormat.clear();
    }
    int quantitative = 0;
    for (const AnalogListFactor& f : list_.factors) quantitative += f.numeric ? 1 : 0;
    // For example, two numeric factors give a stride of 5, and row r's figures sit at r*5 … r*5+4:
    // area, specific value, value, then the two factors.
    const int stride = kFixedFigures + quantitative;
    figures_.assign(list_.rows.size() * size_t(stride), 0.0);
    categories_.assign(list_.rows.size(), 0);
    for (int r = 0; r < int(list_.rows.size()); ++r) {
        const AnalogListRow& a = list_.rows[size_t(r)];
        double* figures = figures_.data() + qsizetype(r) * stride;
        figures[0] = a.area;
        figures[1] = a.scCost;
        figures[2] = a.cost;
        categories_[size_t(r)] = a.category;
        const QString texts[] = {QString::number(r + 1),
                                 a.excluded ? QStringLiteral("Да") : QStringLiteral("Нет"),
                                 a.name,
                                 a.cadastralNo,
                                 a.source,
                                 a.promoText,
                                 a.elaboration};
        const int textColumns[] = {kAnalogNo,     kAnalogExclude,   kAnalogName,       kAnalogCadastralNo,
                                   kAnalogSource, kAnalogPromoText, kAnalogElaboration};
        // Seven text columns are written as cells; the figure columns are left for the arrays.
        for (size_t i = 0; i < std::size(texts); ++i) g->SetCell(textColumns[i], GridRow(r), texts[i]);
        int next = kFixedFigures;
        for (size_t k = 0; k < list_.factors.size(); ++k) {
            const AnalogListFactor& f = list_.factors[k];
            // Numeric factors take the next slot in order, while qualitative ones are written as
            // text through textOf.
            if (f.numeric) figures[next++] = a.values[k];
            else g->SetCell(kFirstFactorColumn + int(k), GridRow(r), f.textOf(a.values[k]));
        }
    }
    // Binds a column to every stride-th double of figures_, starting at offset; an empty list
    // binds nothing.
    const auto bind = [&](int column, const QString& format, int offset) {
        grid::TTavField& field = g->Column(column)->Field;
        field.SetStride(stride);
        field.SetDoubleArray(figures_.empty() ? nullptr : figures_.data() + offset);
        field.SetDisplayFormat(format);
    };
    bind(kAnalogArea, QString::fromLatin1(kAreaFormat), 0);
    bind(kAnalogSCCost, formats.SCCost, 1);
    bind(kAnalogCost, formats.Cost, 2);
    // Walks the factors in the same order as the fill loop, so factor slot numbers match.
    int next = kFixedFigures;
    for (size_t k = 0; k < list_.factors.size(); ++k)
        if (list_.factors[k].numeric) bind(kFirstFactorColumn + int(k), QString::fromLatin1(kFactorFormat), next++);
    grid::TTavField& category = g->Column(kAnalogCategory)->Field;
    // Categories are one int per row, hence a stride of 1.
    category.SetStride(1);
    category.SetIntArray(categories_.empty() ? nullptr : categories_.data());
    g->update();
}

// Also resets the sort, because CreateGrid does.
void TfrmAnalogs2::cbSelectSelect() { CreateGrid(session_, subgroupName_); }

// The number column is not sortable. Clicking one column three times sorts it ascending, then
// descending, and then restores sample order. Sample order is restored by reading the list again,
// since sorting in place loses it.
void TfrmAnalogs2::SortRows(int column) {
    if (column < 0 || column >= DBAnalogs2->GetColCount() || column == kAnalogNo) return;
    if (column != sortColumn_) {
        sortColumn_ = column;
        descending_ = false;
    } else if (!descending_) {
        descending_ = true;
    } else {
        sortColumn_ = -1;
    }
    if (sortColumn_ < 0) Refill();
    else SortAnalogRows(list_, sortColumn_, descending_);
    FillCells();
}

void TfrmAnalogs2::DBAnalogs2DblClick() {
    // Converts the grid row to a list index by skipping the two header rows.
    const int row = DBAnalogs2->Row() - 2;
    if (!session_ || DBAnalogs2->Col() != kAnalogExclude || row < 0 || row >= int(list_.rows.size())) return;
    if (!session_->mayWrite()) {
        AppMessageBox(kModellingReadOnly, MB_ERROR);
        return;
    }
    const qint64 id = list_.rows[size_t(row)].id;
    // The returned error text is passed on through the signal; the list is refreshed whether or
    // not it is empty.
    const QString error = session_->ToggleAnalogExclusion(id);
    // The list is read back, so it shows what is stored; the sort is kept.
    Refill();
    if (sortColumn_ >= 0) SortAnalogRows(list_, sortColumn_, descending_);
    FillCells();
    emit exclusionToggled(error);
}

void TfrmAnalogs2::tbImportExcelClick() {
    // Needs at least two rows, a subgroup name and an export function to call.
    if (list_.rows.size() < 2 || subgroupName_.isEmpty() || !ExportGridToExcel()) return;
    ExcelExportRequest r;
    // The sample name is lowercased, so "Обучающая" becomes "обучающая" in the title.
    r.title = QStringLiteral("Объекты-аналоги (%1 выборка) подгруппы «%2»").arg(cbSelect->currentText().toLower(), subgroupName_);
    r.grid = DBAnalogs2;
    r.sheet = AnalogListSheetLayout();
    CurrentOperation.ObjectProgName = QStringLiteral("aAnalogs3");
    ExportGridToExcel()(r);
    // Afterwards the operation name is set to "aParcelsSt3", whatever it held before the export.
    CurrentOperation.ObjectProgName = QStringLiteral("aParcelsSt3");
}

}  // namespace velm
