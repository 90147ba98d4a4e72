/*
 * Shows the region's soil varieties, with each variety's classifier codes beside their names, as a
 * list page driven by kRegPochvyRow. The constructor adds the add button, two filter buttons and
 * the check box that fixes the first columns. The filter buttons replace the list filter with an
 * OR of equality conditions. New rows start from placeholder classifier IDs, and deletion goes
 * through agro::DeleteSoilVariety with the page's confirmation. A single page exists at a time:
 * frmRegPochvy is set on creation and cleared by the page's own destructor.
 */
#include "formRegPochvy.h"
#include "core/DataMode.h"
#include "core/shell/MainWindow.h"
#include "platform/AppMessageBox.h"
#include "platform/db/DataSet.h"
#include "grid/TavDBGrid.h"
#include <QCheckBox>
#include <QToolButton>

namespace velm {

// Set by CreateRegPochvyPage and cleared only when this very page is destroyed.
TfrmRegPochvy* frmRegPochvy = nullptr;

namespace {

// Builds the columns in their grid order: each classifier name follows its ID column.
std::vector<PageColumn> VarietyColumns() {
    // A name picked from a classifier writes its ID into the code column beside it.
    std::vector<PageColumn> c = {
        {.field = "No", .width = 8, .align = kAlignCentre, .access = ReadOnly},
        {.field = "Code", .width = 10, .align = kAlignCentre},
        {.field = "Description", .width = 50},
        {.field = "PochvaID", .width = 6, .align = kAlignCentre},
        {.field = "PochvaName", .width = 40, .access = Editable, .pickKey = "PochvaID",
         .pickSql = "SELECT ID, Name FROM Pochvy ORDER BY Name"},
        {.field = "LitologyID", .width = 6, .align = kAlignCentre},
        {.field = "LitologyName", .width = 60, .access = Editable, .pickKey = "LitologyID",
         .pickSql = "SELECT ID, Stroenie FROM Litology ORDER BY Stroenie"},
        {.field = "PercentG", .width = 8},
        {.field = "HeightG", .width = 8},
        {.field = "PercentGl", .width = 8},
        {.field = "PriznakPrigodnID", .width = 6, .align = kAlignCentre},
        {.field = "PriznakPrigodnName", .width = 30, .access = Editable, .pickKey = "PriznakPrigodnID",
         .pickSql = "SELECT ID, Priznak FROM PriznakiPrigodn"},
    };
    static const char* const kSignIds[6] = {"PriznID1", "PriznID2", "PriznID3", "PriznID4", "PriznID5", "PriznID6"};
    static const char* const kSignNames[6] = {"Prizn1Name", "Prizn2Name", "Prizn3Name",
                                              "Prizn4Name", "Prizn5Name", "Prizn6Name"};
    // Appends PriznID1, Prizn1Name, then PriznID2, Prizn2Name, up to Prizn6Name: twelve columns,
    // each name picking from PriznakiDop into its own ID.
    for (int i = 0; i < 6; ++i) {
        c.push_back({.field = kSignIds[i], .width = 6, .align = kAlignCentre});
        c.push_back({.field = kSignNames[i], .width = 25, .access = Editable, .pickKey = kSignIds[i],
                     .pickSql = "SELECT ID, Priznak FROM PriznakiDop ORDER BY Priznak"});
    }
    c.push_back({.field = "ZI", .width = 12});
    c.push_back({.field = "ZO", .width = 12});
    return c;
}

const PageRow kRegPochvyRow{
    .formName = "frmRegPochvy",
    .actions = {{.name = "aRegPochvy", .titlePrefix = "1 ВР - "}},
    .rules = Page::RegPochvy,
    .prepareStep = TWndMain::BuildRegPochvyGrid,
    .dataSet = &Tdm::adsRegPochvy,
    .grid = {.name = "DBRegPochvy", .headerRows = 2, .captionHeight = 110, .numberRow = 1, .columns = VarietyColumns()},
    .tools = {{PageTool::Edit, "Редактирование таблицы"},
              {PageTool::Delete, "Удалить почвенную разновидность"},
              {PageTool::Find, "Поиск и замена"},
              {PageTool::Filter, "Фильтрация записей"},
              {PageTool::Modify, "Групповая модификация записей"},
              {PageTool::GridView, "Управление отображением столбцов в таблице"},
              {PageTool::LoadExcel, "Загрузить почвенные разновидности из Excel"},
              {PageTool::ExportExcel, "Выгрузить данные в Excel"}},
    .importKind = 2,
    .fieldErrors = &DataModulePages::regPochvyGrid,
};

// The soil types that need liming.
constexpr int kLimingSoilTypes[] = {181, 182, 183, 201, 202, 213, 241, 242, 243, 26,  262, 271, 272, 273, 281,
                                    291, 441, 442, 621, 641, 671, 672, 691, 692, 791, 792, 793, 821, 822, 823};

}  // namespace

TfrmRegPochvy::TfrmRegPochvy(QWidget* parent) : TAgroListPage(kRegPochvyRow, parent) {
    tbAdd = AddButton("tbAdd", QStringLiteral("Добавить почвенную разновидность"), "list-add", [this] { tbAddClick(); });
    // Registers tbAdd as the page's new-row button.
    SetNewRowButton(tbAdd);
    tbZI = AddButton("tbZI", QStringLiteral("Показать почвы, нуждающиеся в известковании"), "view-filter",
                     [this] { tbZIClick(); });
    tbZO = AddButton("tbZO", QStringLiteral("Показать осушенные почвы"), "view-filter", [this] { tbZOClick(); });
    cbDescription = new QCheckBox(QStringLiteral("Закрепить описание"), this);
    cbDescription->setObjectName(QStringLiteral("cbDescription"));
    connect(cbDescription, &QCheckBox::clicked, this, [this] { cbDescriptionClick(); });
    AddToolControl(cbDescription);
    Rename(tbExportExcel, "tbImportExcel");
}

ExcelImportRequest TfrmRegPochvy::ImportRequest() const {
    ExcelImportRequest r = TAgroListPage::ImportRequest();
    if (dm && dm->Connected())
        r.hasOldData = dm->ADOConnection.scalar(QStringLiteral("SELECT COUNT(ID) FROM RegPochvy")).toLongLong() != 0;
    return r;
}

void TfrmRegPochvy::GridBuilt() {
    grid::TTavDBGrid* g = Grid();
    if (!g || !dm) return;
    ReceiveRowWrites(dm->Pages.frmRegPochvy, dm->Pages.regPochvyDelete);
    // The code and number columns are narrow: their captions read upwards.
    for (int c = 0; c < g->GetColCount(); ++c) {
        const grid::TTavField& f = g->Column(c)->Field;
        const QString name = f.Field ? f.Field->fieldName() : QString();
        // Any field whose name ends in "ID" counts, so PochvaID, LitologyID, PriznakPrigodnID and
        // PriznID1..6 all get upright captions. A column without a data field has an empty name
        // and stays horizontal.
        const bool code = name == QLatin1String("Code") || name.endsWith(QLatin1String("ID")) ||
                          name == QLatin1String("PercentG") || name == QLatin1String("HeightG") ||
                          name == QLatin1String("PercentGl") || name == QLatin1String("ZI") || name == QLatin1String("ZO");
        if (grid::TTavHeaderColumn* cell = g->GetHeaderCell(c, 0); cell && code) {
            cell->Vertical = true;
            cell->HorzAlignment = 0;
        }
    }
    // Once captions stand upright, header row 0 must grow to fit the longest of them.
    g->FitRowToUprightCaptions(0);
}

void TfrmRegPochvy::cbDescriptionClick() {
    grid::TTavDBGrid* g = Grid();
    if (!g) return;
    // No, Code and Description stay in view while the signs scroll by.
    const int fixed = cbDescription->isChecked() ? 3 : 1;
    // Moves the current cell out of the columns about to be fixed, so it never sits in a fixed
    // column.
    if (g->Col() < fixed) g->SetCol(fixed);
    g->FixedCols = fixed;
    g->viewport()->update();
    g->setFocus();
}

void TfrmRegPochvy::tbZIClick() {
    QStringList terms;
    // Builds one term per soil type, " PochvaID = 181 " OR " PochvaID = 182 " and so on, thirty
    // terms in all; the filter replaces any earlier one.
    for (int type : kLimingSoilTypes) terms << QStringLiteral(" PochvaID = %1 ").arg(type);
    ApplyListFilter(terms.join(QStringLiteral(" OR ")), {});
    ApplyRules();
}

void TfrmRegPochvy::tbZOClick() {
    QStringList terms;
    // Builds twelve terms, from "PriznID1 = 98" to "PriznID6 = 99", so a row passes if any of its
    // six sign columns holds either value.
    for (int i = 1; i <= 6; ++i)
        for (int sign : {98, 99}) terms << QStringLiteral("PriznID%1 = %2").arg(i).arg(sign);
    ApplyListFilter(terms.join(QStringLiteral(" OR ")), {});
    ApplyRules();
}

ExcelSheetLayout TfrmRegPochvy::SheetLayout() const {
    // The first three columns and the rows above row 3 stay frozen. Printing uses two pages across
    // and as many as needed down, repeating row 2 and columns A and B on every page.
    return {.freezeRow = 3, .freezeColumn = 3, .landscape = true, .fitPagesWide = 2, .fitPagesTall = 1000,
            .repeatRows = QStringLiteral("$2:$2"), .repeatColumns = QStringLiteral("$A:$B")};
}

TfrmRegPochvy::~TfrmRegPochvy() {
    if (frmRegPochvy == this) frmRegPochvy = nullptr;
}

void TfrmRegPochvy::AddFacts(PageFacts& facts) const {
    const db::DataSet* ds = PageDataSet();
    // Reports the filter as on only while the data set exists and is filtered.
    facts.filterSwitchOn = ds && ds->isFiltered();
}

namespace {
// The placeholder code of a classifier: the usual one when the classifier holds it, else its
// first row; null when the classifier is empty.
QVariant Placeholder(const char* table, int usual) {
    // COALESCE returns the usual ID if the table holds it, else the smallest ID. For example, a
    // Pochvy table holding only 5 and 9 gives 5, and an empty table gives null.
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
    // The first value fills ?1, the code; the loop adds ?2..?4 in the same order as the columns of
    // the INSERT.
    QVariantList values{QStringLiteral("a123454321f")};
    for (auto [table, usual] : {std::pair{"Pochvy", 171}, {"Litology", 2}, {"PriznakiPrigodn", 1}}) {
        const QVariant id = Placeholder(table, usual);
        // One empty classifier stops the whole insert and names that table, so no row is ever
        // written with a missing reference.
        if (id.isNull()) {
            AppMessageBox(QStringLiteral("Заполните справочник %1!!!").arg(QLatin1String(table)), MB_ERROR);
            return;
        }
        values << id;
    }
    // The new row's key is read back from the connection's last inserted row ID; the row is held
    // only if AddRow succeeds.
    if (AddRow(QStringLiteral("INSERT INTO RegPochvy (Code, PochvaID, LitologyID, PriznakPrigodnID) VALUES (?1, ?2, ?3, ?4)"),
               values, QStringLiteral("ID"), [] { return QVariant(dm->ADOConnection.lastInsertRowId()); },
               QStringLiteral("Code")))
        HoldNewRow();
}

void TfrmRegPochvy::DeleteCurrent() {
    // The key is read before RemoveRows runs, so the lambda deletes the row that was current when
    // the command was given.
    const qint64 id = StoredKey("ID").toLongLong();
    RemoveRows([id](db::Connection& c, const agro::ConfirmDelete& confirm) {
        return agro::DeleteSoilVariety(c, id, confirm);
    });
}

TfrmRegPochvy* CreateRegPochvyPage(TWndMain* window) {
    // Created on first call only; every call registers the page with the given window.
    if (!frmRegPochvy) frmRegPochvy = new TfrmRegPochvy(window);
    frmRegPochvy->Register(window);
    return frmRegPochvy;
}

}  // namespace velm
