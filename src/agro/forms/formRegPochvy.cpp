#include "formRegPochvy.h"
#include "core/DataMode.h"
#include "core/shell/MainWindow.h"
#include "platform/AppMessageBox.h"
#include "platform/db/DataSet.h"
#include <QToolButton>

namespace velm {

TfrmRegPochvy* frmRegPochvy = nullptr;

namespace {
const PageRow kRegPochvyRow{
    .formName = "frmRegPochvy",
    .actions = {{.name = "aRegPochvy", .titlePrefix = "1 ВР - "}},
    .rules = Page::RegPochvy,
    .prepareStep = TWndMain::BuildRegPochvyGrid,
    .dataSet = &Tdm::adsRegPochvy,
    .grid = {.name = "DBRegPochvy",
             .headerRows = 2,
             .captionHeight = 80,
             .numberRow = 1,
             .columns = {{.field = "No", .width = 8, .align = kAlignCentre, .access = ReadOnly},
                         {.field = "Code", .width = 10},
                         {.field = "Description", .width = 40},
                         {.field = "PochvaID"},
                         {.field = "PochvaName", .width = 25, .access = ReadOnly},
                         {.field = "LitologyID"},
                         {.field = "LitologyName", .width = 25, .access = ReadOnly},
                         {.field = "PercentG"},
                         {.field = "HeightG"},
                         {.field = "PercentGl"},
                         {.field = "PriznakPrigodnID"},
                         {.field = "PriznakPrigodnName", .width = 25, .access = ReadOnly},
                         {.field = "ZI"},
                         {.field = "ZO"}}},
    .tools = {{PageTool::Edit},
              {PageTool::Delete, "Удалить почвенную разновидность"},
              {PageTool::Find},
              {PageTool::Filter},
              {PageTool::Modify},
              {PageTool::LoadExcel, "Загрузить почвенные разновидности из Excel"},
              {PageTool::ExportExcel, "Выгрузить данные в Excel"}},
    .importKind = 2,
};
}  // namespace

TfrmRegPochvy::TfrmRegPochvy(QWidget* parent) : TAgroListPage(kRegPochvyRow, parent) {
    tbAdd = AddButton("tbAdd", QStringLiteral("Добавить почвенную разновидность"), "list-add", [this] { tbAddClick(); });
    tbZI = AddButton("tbZI", QStringLiteral("Почвы, требующие известкования"), "view-filter",
                     [this] { ShowCostRows(tbZI, QStringLiteral("ZI")); });
    tbZO = AddButton("tbZO", QStringLiteral("Осушенные почвы"), "view-filter",
                     [this] { ShowCostRows(tbZO, QStringLiteral("ZO")); });
    tbZI->setCheckable(true);
    tbZO->setCheckable(true);
    Rename(tbExportExcel, "tbImportExcel");
}

TfrmRegPochvy::~TfrmRegPochvy() {
    if (frmRegPochvy == this) frmRegPochvy = nullptr;
}

void TfrmRegPochvy::AddFacts(PageFacts& facts) const {
    const db::DataSet* ds = PageDataSet();
    facts.filterSwitchOn = ds && ds->isFiltered();
}

void TfrmRegPochvy::ShowCostRows(QToolButton* button, const QString& column) {
    db::DataSet* ds = PageDataSet();
    if (!ds || !ds->isActive()) return;
    (button == tbZI ? tbZO : tbZI)->setChecked(false);
    ds->setFiltered(false);
    if (button->isChecked()) {
        // The column is one of two fixed names, never typed by the user.
        ds->setFilter(column + QStringLiteral(" > 0"));
        ds->setFiltered(true);
    } else {
        ds->setFilter(QString());
    }
    ApplyRules();
}

namespace {
// The placeholder code of a classifier: the usual one when the classifier holds it, else its
// first row; null when the classifier is empty.
QVariant Placeholder(const char* table, int usual) {
    return dm->ADOConnection.scalar(
        QStringLiteral("SELECT COALESCE((SELECT ID FROM %1 WHERE ID = ?1), (SELECT MIN(ID) FROM %1))")
            .arg(QLatin1String(table)),
        {usual});
}
}  // namespace

// A new variety starts from placeholder values that the user replaces in the grid; they must
// name rows of the classifiers, which a new project may not hold.
void TfrmRegPochvy::tbAddClick() {
    if (!dm || !dm->Connected()) return;
    QVariantList values{QStringLiteral("a123454321f")};
    for (auto [table, usual] : {std::pair{"Pochvy", 171}, {"Litology", 2}, {"PriznakiPrigodn", 1}}) {
        const QVariant id = Placeholder(table, usual);
        if (id.isNull()) {
            AppMessageBox(QStringLiteral("Заполните справочник %1!!!").arg(QLatin1String(table)), MB_ERROR);
            return;
        }
        values << id;
    }
    AddRow(QStringLiteral("INSERT INTO RegPochvy (Code, PochvaID, LitologyID, PriznakPrigodnID) VALUES (?1, ?2, ?3, ?4)"),
           values, QStringLiteral("ID"), [] { return QVariant(dm->ADOConnection.lastInsertRowId()); });
}

void TfrmRegPochvy::DeleteCurrent() {
    const qint64 id = Current("ID").toLongLong();
    RemoveRows([id](db::Connection& c, const agro::ConfirmDelete& confirm) {
        return agro::DeleteSoilVariety(c, id, confirm);
    });
}

TfrmRegPochvy* CreateRegPochvyPage(TWndMain* window) {
    if (!frmRegPochvy) frmRegPochvy = new TfrmRegPochvy(window);
    frmRegPochvy->Register(window);
    return frmRegPochvy;
}

}  // namespace velm
