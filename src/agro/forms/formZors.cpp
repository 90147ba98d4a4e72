/*
 * Lists the land users of table Zors whose address matches the code picked in frmKLADR, and lets
 * them be added, deleted and exported. A change in the picker, an address set through SetAddress
 * and the page's OpenList all lead to Reload. Reload rebuilds the query and puts the cursor back
 * on the same land user by its ID. The address column's ellipsis drops the address tree and writes
 * the picked node into the row's KLADR field. The district series of the export borrows the shared
 * address tree through NextDistrict, which detaches the tree's usual follower while the picker
 * steps on.
 */
#include "formZors.h"
#include "platform/CountWords.h"
#include "core/DataMode.h"
#include "core/shell/MainWindow.h"
#include "core/KladrAddress.h"
#include "core/shell/AddressTreeDrop.h"
#include "core/shell/formLogin.h"
#include "core/shell/formTreeKLADR.h"
#include "ExcelSeries.h"
#include "excel/forms/formWhatToExcel.h"
#include "grid/GridData.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include "platform/AppMessageBox.h"
#include "platform/db/DataSet.h"
#include <QScopeGuard>
#include <QToolButton>
#include <QTreeWidget>

namespace velm {

// The single page made by CreateZorsPage; the destructor clears it only while it still points to
// the object being destroyed.
TfrmZors* frmZors = nullptr;

namespace {
// Position of CalcCor in the grid columns below (No 0, Name 1, KLADRAddress 2, CalcCor 3); the
// export hides the column by this index, so the two must stay in step.
constexpr int kCalcCorColumn = 3;

const PageRow kZorsRow{
    .formName = "frmZors",
    .actions = {{.name = "aZors", .titlePrefix = "1 ВР - "}},
    .rules = Page::Zors,
    .prepareStep = TWndMain::BuildZorsGrid,
    .dataSet = &Tdm::adqZors,
    .grid = {.name = "DBZors",
             .headerRows = 2,
             .captionHeight = 24,
             .numberRow = 1,
             .columns = {{.field = "No", .width = 8, .align = kAlignCentre, .access = ReadOnly},
                         {.field = "Name", .width = 50},
                         // The address is chosen in the address tree, never typed.
                         {.field = "KLADRAddress", .width = 50, .access = Editable, .editButton = true},
                         {.field = "CalcCor", .width = 30}}},  // kCalcCorColumn
    .tools = {{PageTool::Edit, "Редактировать таблицу"},
              {PageTool::Modify, "Групповая модификация записей"},
              {PageTool::ExportExcel, "Выгрузить данные в Excel"}},
};
}  // namespace

TfrmZors::TfrmZors(QWidget* parent) : TAgroListPage(kZorsRow, parent) {
    frmKLADR = new TfrmKLADR(this);
    frmKLADR->setObjectName(QStringLiteral("frmKLADR"));
    frmKLADR->OnChange = [this](TfrmKLADR*, const QString&, const QString&) { Reload(); };
    RegisterKladrPicker(frmKLADR);
    AddToolControl(frmKLADR);
    tbAddZor = AddButton("tbAddZor", QStringLiteral("Добавить землепользование"), "list-add", [this] { tbAddZorClick(); });
    SetNewRowButton(tbAddZor);
    tbDeleteZor = AddButton("tbDeleteZor", QStringLiteral("Удалить землепользование"), "list-remove",
                            [this] { tbDeleteZorClick(); });
    tbDelBreakLinks = AddButton("tbDelBreakLinks", QStringLiteral("Удалить землепользования несвязанные с участками"),
                                "edit-clear-all", [this] { tbDelBreakLinksClick(); });
    Rename(tbEdit, "tbEditZor");
}

TfrmZors::~TfrmZors() {
    if (frmZors == this) frmZors = nullptr;
}

void TfrmZors::GridBuilt() {
    // Only the KLADRAddress column declares an edit button, so this grid-wide handler stands for
    // that column's ellipsis.
    if (grid::TTavDBGrid* g = Grid()) g->OnEditButtonClick = [this](grid::TTavDBGrid*) { DropAddressTree(); };
}

void TfrmZors::DropAddressTree() {
    db::DataSet* ds = PageDataSet();
    if (!ds || !ds->isActive() || !RequireAdminRole()) return;
    // Stored when the user leaves the row or edit mode, as any typed value; a new land user's
    // district goes into the new row.
    DropAddressTreeUnderCell(Grid(), ds, [](db::DataSet& list, const QString& code) {
        list.field(QStringLiteral("KLADR")).setValue(code);
    });
}

QString TfrmZors::ExportTitle() const {
    // The inherited title is cut to 150 characters and the picked address is appended in brackets;
    // a 200-character title keeps its first 150.
    return TPageBase::ExportTitle().left(150) + QStringLiteral(" (") + frmKLADR->GetAddress() + QLatin1Char(')');
}

// The names stay in view below the two header rows; one page wide, the numbered row and the
// first column on every printed page.
ExcelSheetLayout TfrmZors::SheetLayout() const {
    return {.freezeRow = 3, .freezeColumn = 2, .landscape = true, .fitPagesWide = 1, .fitPagesTall = 10000,
            .repeatRows = QStringLiteral("$2:$2"), .repeatColumns = QStringLiteral("$A:$A")};
}

bool TfrmZors::NextDistrict() {
    if (!frmTreeKLADR) return false;
    // The tree moves on for this page only: whoever follows its choices is not told.
    const auto follower = std::exchange(frmTreeKLADR->OnSelect, nullptr);
    // The tree is first set to the code the page lists, so SelectNext steps on from this district
    // even if the tree was showing another node.
    frmTreeKLADR->SelectCode(frmKLADR->GetCode());
    const bool moved = frmTreeKLADR->SelectNext();
    frmTreeKLADR->OnSelect = follower;
    if (!moved || frmTreeKLADR->SelectedCode().isEmpty()) return false;
    // Moves the picker and reopens the list, so the export loop finds the next district's rows in
    // the same dataset.
    SetAddress(frmTreeKLADR->SelectedCode());
    return true;
}

void TfrmZors::tbExportExcelClick() {
    db::DataSet* ds = PageDataSet();
    grid::TTavDBGrid* g = Grid();
    if (!ExportGridToExcel() || !g || !ds || !ds->isActive()) return;
    bool series = false;
    const QString code = frmKLADR->GetCode();
    // An empty picker, no address tree, or a code equal to the tree's first code counts as the
    // whole region: one workbook, no question.
    const bool region = code.isEmpty() || !frmTreeKLADR || frmTreeKLADR->CodeList.value(0) == code;
    if (!region && excel::frmWhatDistrictToExcel) {
        if (excel::frmWhatDistrictToExcel->exec() != QDialog::Accepted) return;
        series = excel::frmWhatDistrictToExcel->rgWhat->ItemIndex() == 1;
    }
    // The correction letters belong to the calculation, not to the list handed out.
    g->Column(kCalcCorColumn)->Field.SetVisible(false);
    // Shows the column again on every way out after this point, a failed export included.
    const auto showAgain = qScopeGuard([g] { g->Column(kCalcCorColumn)->Field.SetVisible(true); });
    grid::ControlsDisabled suspended(g->GetDataSource());
    TExcelSeries workbooks;
    do {
        // In a do-while, continue jumps to the condition, so an empty district still moves the
        // series on.
        if (ds->isEmpty()) continue;  // a district without land users gets no workbook
        ExcelExportRequest r;
        r.title = ExportTitle();
        r.grid = g;
        r.sheet = SheetLayout();
        if (!workbooks.Export(r)) break;
    } while (series && NextDistrict());
}

void TfrmZors::SetAddress(const QString& code) {
    frmKLADR->SetCode(code);
    Reload();
}

void TfrmZors::Reload() {
    db::DataSet* ds = PageDataSet();
    if (!ds || !dm || !dm->Connected()) return;
    EndEditMode();
    // The current land user's ID, or an invalid value for a closed or empty list, looked up again
    // after the reopen.
    const QVariant id = ds->isActive() && !ds->isEmpty() ? ds->field(QStringLiteral("ID")).value() : QVariant();
    const QString pattern = KladrLikePattern(frmKLADR->GetCode());
    // With no address, every land user with an ID above 0 is listed; otherwise only those whose
    // KLADR matches the pattern built from the picked code.
    QString sql = pattern.isEmpty() ? QStringLiteral("SELECT * FROM Zors WHERE ID > 0")
                                    : QStringLiteral("SELECT * FROM Zors WHERE KLADR LIKE :address");
    // Both queries already have a WHERE, so an extra list filter is appended with AND inside
    // brackets.
    if (!ListFilter.isEmpty()) sql += QStringLiteral(" AND (") + ListFilter + QLatin1Char(')');
    OpenWith(sql + QStringLiteral(" ORDER BY ID"), {{QStringLiteral("address"), pattern}});
    if (id.isValid() && ds->isActive()) ds->locate(QStringLiteral("ID"), id);
    ApplyRules();
}

void TfrmZors::AddFacts(PageFacts& facts) const { facts.pickerHasCode = !frmKLADR->GetCode().isEmpty(); }

void TfrmZors::tbAddZorClick() {
    const QString code = frmKLADR->GetCode();
    // Without a picked address no land user is added, because the new row takes the picker's code
    // as its KLADR.
    if (code.isEmpty()) return;
    AddRow(QStringLiteral("INSERT INTO Zors (Name, KLADR) VALUES ('', ?1)"), {code}, QStringLiteral("ID"),
           [] { return QVariant(dm->ADOConnection.lastInsertRowId()); }, QStringLiteral("Name"));
}

void TfrmZors::tbDeleteZorClick() {
    const QVariant id = Current("ID");
    if (id.isNull() || !RequireAdminRole()) return;
    const qint64 zor = id.toLongLong();
    // The land user's type-1 plots and soil rows are counted first so that the question can name
    // them; with neither, a plain question is asked.
    const agro::LandUserLinks links = agro::CountLandUserLinks(dm->ADOConnection, zor);
    const QString question =
        links.type1Plots || links.soilRows
            ? QStringLiteral("При удалении указанного землепользования будут удалены\r\n%1 по 1 ВР и %2.\r\n\r\n"
                             "Продолжить удаление выделенной записи?")
                  .arg(PlotCountWords(links.type1Plots),
                       CountWords(links.soilRows, "почвенная разность", "почвенные разности", "почвенных разностей"))
            : QStringLiteral("Вы действительно хотите удалить выделенную запись?");
    if (AppMessageBox(question, MB_QUESTION) != ID_YES) return;
    RemoveRows([zor](db::Connection& c, const agro::ConfirmDelete& confirm) {
        return agro::DeleteLandUser(c, zor, confirm);
    });
}

void TfrmZors::tbDelBreakLinksClick() {
    if (!RequireAdminRole()) return;
    if (AppMessageBox(QStringLiteral("Вы действительно хотите удалить несвязанные с участками землепользования?"),
                      MB_QUESTION) != ID_YES)
        return;
    const agro::DeleteOutcome out = RemoveRows(&agro::DeleteLandUsersWithoutPlots);
    // The removed count is reported only when the deletion was neither refused nor cancelled.
    if (out.refusal.isEmpty() && !out.cancelled)
        AppMessageBox(QStringLiteral("Удалено %1.").arg(RecordCountWords(out.removed)), MB_INFO);
}

TfrmZors* CreateZorsPage(TWndMain* window) {
    if (!frmZors) frmZors = new TfrmZors(window);
    frmZors->Register(window);
    return frmZors;
}

}  // namespace velm
