/*
 * Implements the shared behaviour of the statistics pages. Run executes a page's computation on a
 * worker with progress, then reports an error, a cancel or warnings. Refresh records a data stamp,
 * rebuilds the grid over the page's StatView and refills a visible chart. The grid reads the table
 * in place, by pointer and stride, so it is rebuilt after every run. showEvent compares the stamp
 * with the database's current one and calls Recompute when the data moved. Closing the project
 * drops the grid and the stamp.
 */
#include "StatPage.h"
#include "formStatGraph.h"
#include "core/DataMode.h"
#include "core/Functions.h"
#include "core/shell/MainWindow.h"
#include "core/shell/formTreeKLADR.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include "platform/AppMessageBox.h"
#include "platform/db/Connection.h"
#include "registers/calc/MinCostRule.h"
#include "registers/pages/JobProgress.h"
#include <QIcon>
#include <QLabel>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velm {

namespace {

// Column widths in widths of "0".
constexpr int kNumberWidth = 8, kNameWidth = 32, kFigureWidth = 10;

// The width is in multiples of the grid's "0" width: a figure column is 10 of them.
void setColumn(grid::TTavDBGrid* g, int c, const QString& caption, int width, const QString& format, quint8 align) {
    grid::TTavField& f = g->Column(c)->Field;
    f.SetProperties(caption, width, format, align, true);
    g->SetColWidth(c, g->ZeroWidth() * width);
}

// The column reads the double at `data` for row 0 and steps `stride` doubles per row. The pointer
// is null when the view has no such figure.
void bindDoubles(grid::TTavDBGrid* g, int c, const double* data, int stride) {
    grid::TTavField& f = g->Column(c)->Field;
    f.SetDoubleArray(data);
    f.SetStride(stride);
}

}  // namespace

TStatPage::TStatPage(const PageRow& row, QWidget* parent) : TPageBase(row, parent) {
    // The connection has this page as its context, so it ends when the page is destroyed.
    connect(&ProjectEvents(), &TProjectEvents::Closing, this, [this] { forgetTable(); });
}

void TStatPage::forgetTable() {
    ClearTable();
    // -1 means no run, so showEvent will not recompute.
    stamp_ = -1;
    if (Graph) Graph->hide();
    // Without its grid the page is as before its first run: the chart and the export have nothing
    // to show or write, and their buttons follow.
    delete DBSSInfo;
    DBSSInfo = nullptr;
    // ApplyRules sees through AddFacts that no grid exists any more.
    ApplyRules();
}

QToolButton* TStatPage::AddButton(const char* name, const QString& hint, const char* icon, std::function<void()> handler) {
    auto* b = new QToolButton(this);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setIcon(QIcon::fromTheme(QLatin1String(icon)));
    b->setAutoRaise(true);
    if (handler) connect(b, &QToolButton::clicked, this, [handler] { handler(); });
    AddToolControl(b);
    return b;
}

void TStatPage::AddSaveXmlButton() {
    tbSaveXML = AddButton("tbSaveXML", QStringLiteral("Выгрузить данные в XML"), "document-save", [this] { tbSaveXMLClick(); });
}

void TStatPage::AddFacts(PageFacts& facts) const { facts.gridExists = DBSSInfo != nullptr; }

QList<registers::StatNode> TStatPage::TreeNodes() {
    QList<registers::StatNode> nodes;
    if (!frmTreeKLADR) return nodes;
    // The tree is loaded on demand when its code list is still empty.
    if (frmTreeKLADR->CodeList.isEmpty()) frmTreeKLADR->LoadTree();
    for (QTreeWidgetItemIterator it(frmTreeKLADR->TreeKLADR); *it; ++it) {
        // Each item keeps, as its UserRole data, the index of its code in CodeList; an item whose
        // index is out of range is skipped.
        const int index = (*it)->data(0, Qt::UserRole).toInt();
        if (index >= 0 && index < frmTreeKLADR->CodeList.size())
            nodes.push_back({(*it)->text(0), frmTreeKLADR->CodeList[index]});
    }
    return nodes;
}

void TStatPage::SetHeader(const QString& text) {
    if (Window() && Window()->HeaderPanel) Window()->HeaderPanel->setText(text);
}

registers::StatRunResult TStatPage::Run(
    const QString& caption, std::function<registers::StatRunResult(db::Connection&, const registers::RunControl&)> work) {
    registers::StatRunResult result;
    // Without an open project nothing runs; the result stays not computed and the reason is shown.
    if (!dm || !dm->Connected()) {
        result.reason = QStringLiteral("Проект не открыт: показатели не рассчитаны.");
        AppMessageBox(result.reason, MB_ERROR);
        return result;
    }
    const JobOutcome outcome =
        RunWithProgress(this, caption, [&](db::Connection& c, const registers::RunControl& control) { result = work(c, control); });
    // A worker error takes precedence over cancel and engine failure, and the result is marked not
    // computed.
    if (!outcome.error.isEmpty()) {
        result.computed = false;
        AppMessageBox(QStringLiteral("Показатели не рассчитаны: ") + outcome.error +
                          QStringLiteral("\r\nВсе изменения этого расчета отменены."),
                      MB_ERROR);
        return result;
    }
    // A cancel from the dialog or from the engine ends the same way: not computed, cancelled, and
    // no message.
    if (outcome.cancelled || result.cancelled) {
        result.computed = false;
        result.cancelled = true;
        return result;
    }
    if (!result.computed) {
        AppMessageBox(result.reason, MB_ERROR);
        return result;
    }
    // A computed run still reports missing bands and unplaced plots, each in its own message, and
    // keeps computed true.
    if (result.bandsMissing) AppMessageBox(registers::MissingBandsMessage(), MB_ERROR);
    if (!result.unplaced.codes.isEmpty()) AppMessageBox(registers::UnplacedPlotsMessage(result.unplaced), MB_ERROR);
    return result;
}

void TStatPage::FillGrid() {
    // The view is taken fresh, since the table's storage may have moved since the last fill.
    const StatView v = View();
    if (!DBSSInfo) {
        DBSSInfo = new grid::TTavDBGrid(this);
        DBSSInfo->setObjectName(QStringLiteral("DBSSInfo"));
        DBSSInfo->DefaultRowHeight = 18;
        BodyLayout()->addWidget(DBSSInfo, 1);
        DBSSInfo->OnGetCellHint = [](grid::TTavDBGrid*, int, int, QString& hint, int&, int&) { hint.clear(); };
    }
    grid::TTavDBGrid* g = DBSSInfo;
    const int slotTotal = v.slotCount();
    // Two fixed columns (number, name), four per slot (min, mean, max, count) and two totals: 6
    // slots give 4 + 24 = 28 columns.
    const int cols = 4 + 4 * slotTotal;
    g->SetColCount(cols);
    // Header row 0 holds the slot captions, row 1 the figure captions and row 2 the column
    // numbers.
    g->SetFixedRows(3);
    g->FixedCols = 2;
    g->Header.CaptionRow = 1;
    g->SetRowHeight(0, 22);
    g->SetRowHeight(1, 22);
    g->SetOptions((g->Options() | grid::goTabs | grid::goDrawFocusSelected | grid::goColSizing) & ~grid::goRangeSelect);
    const QString scFormat = StatFigureFormat(0), countFormat = StatFigureFormat(3);
    setColumn(g, 0, QStringLiteral("№ п/п"), kNumberWidth, QStringLiteral("0"), 2);
    g->Column(0)->Field.SetKind(grid::TTavField::KindRowNumber);
    setColumn(g, 1, QStringLiteral("Регион/Район/Город"), kNameWidth, QString(), 0);
    grid::TTavField& name = g->Column(1)->Field;
    name.SetStringArray(v.names);
    name.SetStride(v.nameStride);
    const QStringList captions = {QStringLiteral("Мин."), QStringLiteral("Среднее"), QStringLiteral("Макс."),
                                  QStringLiteral("Кол-во")};
    const double* figures[] = {v.min, v.mean, v.max, v.count};
    for (int k = 1; k <= slotTotal; ++k) {
        // Slot k starts at column 2 + 4(k - 1): slot 1 at 2, slot 2 at 6.
        const int first = 2 + 4 * (k - 1);
        for (int i = 0; i < 4; ++i) {
            setColumn(g, first + i, captions[i], kFigureWidth, i == 3 ? countFormat : scFormat, 1);
            // Each column of slot k points k - 1 doubles into row 0's array; the stride then
            // reaches the same slot in later rows.
            bindDoubles(g, first + i, figures[i] ? figures[i] + (k - 1) : nullptr, v.stride);
        }
        // QPoint(3, 0) spans header row 0 over the group's four columns.
        g->Header.MergeCells(first, 0, QPoint(3, 0));
        g->GetHeaderCell(first, 0)->Caption = v.slotCaptions[k - 1];
    }
    setColumn(g, cols - 2, QStringLiteral("Среднее"), kFigureWidth, scFormat, 1);
    bindDoubles(g, cols - 2, v.totalMean, v.stride);
    setColumn(g, cols - 1, QStringLiteral("Кол-во"), kFigureWidth, countFormat, 1);
    bindDoubles(g, cols - 1, v.totalCount, v.stride);
    // The columns outside the groups show their caption once, over header rows 0 and 1.
    for (int c : {0, 1, cols - 2, cols - 1}) {
        // QPoint(0, 1) joins rows 1 and 2? No: the span covers header rows 1 and the one below it,
        // per the comment above, after the caption in row 0 is cleared.
        g->Header.MergeCells(c, 1, QPoint(0, 1));
        g->GetHeaderCell(c, 0)->Caption.clear();
    }
    // Every column is numbered in header row 2 from "01".
    for (int c = 0; c < cols; ++c) g->GetHeaderCell(c, 2)->Caption = QString::asprintf("%02d", c + 1);
    // The three header rows come before the v.rows data rows.
    g->SetRowCount(v.rows + 3);
    // The current cell moves to the first figure, which also scrolls past the fixed columns.
    if (g->Col() < 2) g->SetCol(2);
    g->update();
}

void TStatPage::ApplyMoneyFormat() {
    if (!DBSSInfo) return;
    const QString scFormat = StatFigureFormat(0), countFormat = StatFigureFormat(3);
    // Count columns are recognised by their format alone, so only the other columns take the new
    // figure format.
    for (int c = 2; c < DBSSInfo->GetColCount(); ++c) {
        grid::TTavField& f = DBSSInfo->Column(c)->Field;
        if (f.GetDisplayFormat() != countFormat) f.SetDisplayFormat(scFormat);
    }
    DBSSInfo->update();
}

void TStatPage::Refresh() {
    // The stamp is taken before the fill, so the next showEvent compares against the state this
    // run computed.
    stamp_ = dataStamp();
    FillGrid();
    if (Graph && Graph->isVisible()) Graph->FillSeries();
    ApplyRules();
}

void TStatPage::tbGraphClick() {
    if (!Graph || !DBSSInfo) return;
    Graph->exec();
}

void TStatPage::tbExportClick() {
    // Nothing happens without a grid or without an export function.
    if (!DBSSInfo || !ExportGridToExcel()) return;
    ExcelExportRequest r;
    const QString header = Window() && Window()->HeaderPanel ? Window()->HeaderPanel->text() : QString();
    const QList<registers::StatNode> nodes = TreeNodes();
    // The title is the header followed by the first tree node's name (the region) in parentheses,
    // which stay empty when the tree has no nodes.
    r.title = header + QStringLiteral(" (") + (nodes.isEmpty() ? QString() : nodes.front().name) + QStringLiteral(")");
    r.grid = DBSSInfo;
    ExportGridToExcel()(r);
}

void TStatPage::tbSaveXMLClick() {
    if (OpenCostDictionaryExport()) OpenCostDictionaryExport()();
}

qint64 TStatPage::dataStamp() const {
    // Without a connection the stamp is -1.
    if (!dm || !dm->Connected()) return -1;
    // data_version moves when another connection commits; sqlite3_total_changes64 counts this
    // connection's changes. Shifting the version into the high 32 bits lets either move the stamp:
    // version 3 with 120 changes gives 3·2^32 + 120.
    const qint64 version = dm->ADOConnection.scalar(QStringLiteral("PRAGMA data_version")).toLongLong();
    return (version << 32) + sqlite3_total_changes64(dm->ADOConnection.handle());
}

void TStatPage::showEvent(QShowEvent* e) {
    TPageBase::showEvent(e);
    // Until the XML exchange is there its button stays disabled.
    if (tbSaveXML) tbSaveXML->setEnabled(bool(OpenCostDictionaryExport()));
    // Recomputes only when a grid exists, a run has stamped it, and the stamp has since moved.
    if (DBSSInfo && stamp_ >= 0 && dataStamp() != stamp_) Recompute();
}

}  // namespace velm
