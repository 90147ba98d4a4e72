#include "formZatraty.h"
#include "core/DataMode.h"
#include "core/shell/MainWindow.h"
#include "platform/db/DataSet.h"
#include <QToolButton>

namespace velm {

TfrmZatraty* frmZatraty = nullptr;

namespace {

std::vector<PageColumn> CostSetColumns() {
    std::vector<PageColumn> c = {{.field = "No", .width = 8, .align = kAlignCentre, .access = ReadOnly},
                                 {.field = "Name", .width = 30}};
    static const std::vector<QByteArray> names = [] {
        std::vector<QByteArray> n;
        for (int i = 1; i <= 16; ++i) n.push_back("ZV" + QByteArray::number(i));
        for (int i = 1; i <= 16; ++i) n.push_back("ZU" + QByteArray::number(i));
        return n;
    }();
    for (const QByteArray& n : names) c.push_back({.field = n.constData()});
    return c;
}

const PageRow kZatratyRow{
    .formName = "frmZatraty",
    .actions = {{.name = "aZatraty", .titlePrefix = "1 ВР - "}},
    .rules = Page::Zatraty,
    .prepareStep = TWndMain::BuildZatratyGrid,
    .dataSet = &Tdm::adtZatraty,
    .grid = {.name = "DBZatraty", .headerRows = 2, .captionHeight = 80, .numberRow = 1, .columns = CostSetColumns()},
    .tools = {{PageTool::Edit},
              {PageTool::Delete, "Удалить затраты"},
              {PageTool::Modify},
              {PageTool::ExportExcel, "Выгрузить данные в Excel"}},
};
}  // namespace

TfrmZatraty::TfrmZatraty(QWidget* parent) : TAgroListPage(kZatratyRow, parent) {
    tbAdd = AddButton("tbAdd", QStringLiteral("Добавить новые затраты"), "list-add", [this] { tbAddClick(); });
}

TfrmZatraty::~TfrmZatraty() {
    if (frmZatraty == this) frmZatraty = nullptr;
}

void TfrmZatraty::tbAddClick() {
    if (!dm || !dm->Connected()) return;
    const int sets = dm->ADOConnection.scalar(QStringLiteral("SELECT COUNT(*) FROM Zatraty")).toInt();
    AddRow(QStringLiteral("INSERT INTO Zatraty (Name) VALUES (?1)"), {QStringLiteral("Затраты%1").arg(sets + 1)},
           QStringLiteral("ID"), [] { return QVariant(dm->ADOConnection.lastInsertRowId()); });
}

void TfrmZatraty::DeleteCurrent() {
    const qint64 id = Current("ID").toLongLong();
    RemoveRows([id](db::Connection& c, const agro::ConfirmDelete& confirm) {
        return agro::DeleteCostSet(c, id, confirm);
    });
}

TfrmZatraty* CreateZatratyPage(TWndMain* window) {
    if (!frmZatraty) frmZatraty = new TfrmZatraty(window);
    frmZatraty->Register(window);
    return frmZatraty;
}

}  // namespace velm
