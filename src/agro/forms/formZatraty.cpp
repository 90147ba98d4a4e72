/*
 * Sets up the list page of cultivation cost sets: a grid of numbered, named sets with two cost
 * columns per crop, whose header names each crop over its pair. New sets are inserted with a
 * numbered default name and located by their new ID. Deletion goes through agro::DeleteCostSet
 * with a confirmation, and DeleteRefusal asks agro::CostSetRefusal for the reason a set cannot go.
 */
#include "formZatraty.h"
#include "core/DataMode.h"
#include "core/shell/MainWindow.h"
#include "grid/TavDBGrid.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include <QHash>
#include <QToolButton>

namespace velm {

TfrmZatraty* frmZatraty = nullptr;

namespace {

// This is the number of crops with a cost pair. The column list and the header query both use it.
constexpr int kCrops = 16;
// No and Name occupy columns 0 and 1, so the costs start at column 2.
constexpr int kFirstCostColumn = 2;

std::vector<PageColumn> CostSetColumns() {
    std::vector<PageColumn> c = {{.field = "No", .width = 8, .align = kAlignCentre, .access = ReadOnly},
                                 {.field = "Name", .width = 40}};
    // Each crop's fixed cost beside its variable cost, under the crop's name.
    static const std::vector<QByteArray> names = [] {
        std::vector<QByteArray> n;
        for (int i = 1; i <= kCrops; ++i) {
            n.push_back("ZV" + QByteArray::number(i));
            n.push_back("ZU" + QByteArray::number(i));
        }
        return n;
    }();
    for (const QByteArray& n : names) c.push_back({.field = n.constData(), .width = 10});
    return c;
}

const PageRow kZatratyRow{
    .formName = "frmZatraty",
    .actions = {{.name = "aZatraty", .fixedTitle = "1 ВР - Затраты на возделывание и уборку культур (руб./га, руб./ц)"}},
    .rules = Page::Zatraty,
    .prepareStep = TWndMain::BuildZatratyGrid,
    .dataSet = &Tdm::adtZatraty,
    .grid = {.name = "DBZatraty",
             .headerRows = 3,
             .captionRow = 1,
             .captionHeight = 36,
             .numberRow = 2,
             .columns = CostSetColumns()},
    .tools = {{PageTool::Edit, "Редактировать таблицу"},
              {PageTool::Delete, "Удалить запись"},
              {PageTool::Modify},
              {PageTool::ExportExcel, "Выгрузить данные в Excel"}},
};
}  // namespace

TfrmZatraty::TfrmZatraty(QWidget* parent) : TAgroListPage(kZatratyRow, parent) {
    tbAdd = AddButton("tbAdd", QStringLiteral("Добавить новые затраты"), "list-add", [this] { tbAddClick(); });
    SetNewRowButton(tbAdd);
}

void TfrmZatraty::GridBuilt() {
    grid::TTavDBGrid* g = Grid();
    if (!g || !dm) return;
    const int captionRow = Row().grid.captionRow;
    g->SetRowHeight(0, 36);
    // No and Name have no crop above them, so each is merged down from the caption row over the
    // row beneath it.
    for (int c = 0; c < kFirstCostColumn; ++c) g->Header.MergeCells(c, captionRow, QPoint(0, 1));
    // Row 0 names the crop over its two cost columns.
    db::Statement names = dm->ADOConnection.prepare(QStringLiteral("SELECT ID, Name FROM Vegetables WHERE ID BETWEEN 1 AND ?1"));
    names.bind(1, kCrops);
    QHash<int, QString> cropName;
    while (names.step()) cropName.insert(int(names.int64(0)), names.text(1));
    for (int k = 1; k <= kCrops; ++k) {
        // For example, crop 3 starts at column 2 + 2·2 = 6, and its header cell in row 0 is merged
        // across columns 6 and 7.
        const int c = kFirstCostColumn + 2 * (k - 1);
        g->Header.MergeCells(c, 0, QPoint(1, 0));
        // A crop that is missing from Vegetables gets an empty caption, because QHash::value
        // returns an empty string.
        if (grid::TTavHeaderColumn* cell = g->GetHeaderCell(c, 0)) cell->Caption = cropName.value(k);
    }
    // The header cells changed without any data change, so the viewport is repainted explicitly.
    g->viewport()->update();
}

TfrmZatraty::~TfrmZatraty() {
    if (frmZatraty == this) frmZatraty = nullptr;
}

void TfrmZatraty::tbAddClick() {
    if (!dm || !dm->Connected()) return;
    // The default name counts the existing sets. For example, with 4 sets the new one is called
    // Затраты5.
    const int sets = dm->ADOConnection.scalar(QStringLiteral("SELECT COUNT(*) FROM Zatraty")).toInt();
    AddRow(QStringLiteral("INSERT INTO Zatraty (Name) VALUES (?1)"), {QStringLiteral("Затраты%1").arg(sets + 1)},
           QStringLiteral("ID"), [] { return QVariant(dm->ADOConnection.lastInsertRowId()); });
}

void TfrmZatraty::DeleteCurrent() {
    const qint64 id = Current("ID").toLongLong();
    // RemoveRows supplies the connection and the confirmation, and DeleteCostSet decides from the
    // set's ID what is removed or cancelled.
    RemoveRows([id](db::Connection& c, const agro::ConfirmDelete& confirm) {
        return agro::DeleteCostSet(c, id, confirm);
    });
}

QString TfrmZatraty::DeleteRefusal() const {
    // Without a connection no refusal is given, so the page does not block the delete on its own.
    return dm && dm->Connected() ? agro::CostSetRefusal(dm->ADOConnection, Current("ID").toLongLong()) : QString();
}

TfrmZatraty* CreateZatratyPage(TWndMain* window) {
    // The page is created once and then reused, but it is registered with the window on every
    // call.
    if (!frmZatraty) frmZatraty = new TfrmZatraty(window);
    frmZatraty->Register(window);
    return frmZatraty;
}

}  // namespace velm
