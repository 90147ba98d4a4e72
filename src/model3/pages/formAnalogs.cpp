/*
 * The analogs page: a grid over dm->adsAnalogs with eleven fixed columns from kAnalogsRow and,
 * after them, one column for each factor field of the data set. CreateGrid builds the grid, drops
 * and re-creates the factor fields, binds every column and opens the list. FormShow and
 * RebuildFactorColumns repeat the binding when factorColumns_ is stale for the data set. The
 * page's own buttons add an analog with a generated name, delete every listed analog in one
 * transaction, export to Excel and choose columns. A double-click toggles Exclude. While the page
 * exists, factorColumns_ is published in dm->Pages.analogsGrid.
 */
#include "formAnalogs.h"
#include "platform/db/DbErrorText.h"
#include "FactorFields.h"
#include "core/shell/pages/GridColumnChooser.h"
#include "PageChanges.h"
#include "ToolButtons.h"
#include "core/ChangeHistory.h"
#include "core/DataModuleFunctions.h"
#include "core/ResultInvalidation.h"
#include "core/shell/MainWindow.h"
#include "core/shell/GridFunctions.h"
#include "core/shell/formLogin.h"
#include "grid/TavDBGrid.h"
#include "grid/TavHeader.h"
#include "model3/engine/FactorColumns.h"
#include "model3/engine/SubgroupAnalogList.h"
#include "platform/AppMessageBox.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include <QToolButton>

namespace velm {

using namespace model3;

// The single page. The destructor clears it.
TfrmAnalogs* frmAnalogs = nullptr;

namespace {
// The column entries are bound by index in BindFactorColumns. The first kFixedColumns (11) entries
// must be these fields in this order: Exclude at kExcludeColumn (1), and Name at 2, where
// tbAddClick puts the cursor.
const PageRow kAnalogsRow{
    .formName = "frmAnalogs",
    .actions = {{.name = "aAnalogs", .titlePrefix = "3 ВР - "}},
    .rules = Page::Analogs,
    .dataSet = &Tdm::adsAnalogs,
    .grid = {.name = "DBAnalogs",
             .headerRows = 2,
             .captionHeight = 100,
             .numberRow = 1,
             .columns = {{.field = "No", .width = 8, .align = kAlignCentre, .access = ReadOnly},
                         {.field = "Exclude", .width = 10, .align = kAlignCentre},
                         {.field = "Name", .width = 40},
                         {.field = "CadastralNo", .width = 20},
                         {.field = "Area", .width = 12},
                         {.field = "Source", .width = 40},
                         {.field = "PromoText", .width = 40},
                         {.field = "SCCost", .width = 16},
                         {.field = "Cost", .width = 16},
                         {.field = "Category", .width = 6, .align = kAlignCentre},
                         {.field = "Elaboration", .width = 40}}},
    .tools = {{PageTool::Edit, "Редактировать таблицу участков"},
              {PageTool::Delete, "Удалить фактор"},
              {PageTool::Find, "Поиск и замена"},
              {PageTool::Filter, "Фильтрация записей"},
              {PageTool::Modify, "Групповая модификация записей"},
              {PageTool::LoadExcel, "Загрузить аналоги из Excel"}},
    .importKind = 7,
};

constexpr int kFixedColumns = 11;
constexpr int kExcludeColumn = 1;
// Caption colour that marks the factor columns.
const QColor kFactorCaptionColour(255, 0, 0);
}  // namespace

TfrmAnalogs::TfrmAnalogs(QWidget* parent) : TPageBase(kAnalogsRow, parent) {
    tbAdd = MakeToolButton(this, "tbAdd", "Добавить новый земельный участок", QStyle::SP_FileDialogNewFolder);
    tbDeleteAll = MakeToolButton(this, "tbDeleteAll", "Удалить все отображаемые аналоги", QStyle::SP_DialogDiscardButton);
    tbImportExcel = MakeToolButton(this, "tbImportExcel", "Выгрузить все аналоги в Excel", QStyle::SP_DialogSaveButton);
    connect(tbAdd, &QToolButton::clicked, this, [this] { tbAddClick(); });
    SetNewRowButton(tbAdd);
    connect(tbDeleteAll, &QToolButton::clicked, this, [this] { tbDeleteAllClick(); });
    tbGridView = MakeToolButton(this, "tbGridView", "Управление отображением столбцов в таблице", QStyle::SP_FileDialogListView);
    connect(tbImportExcel, &QToolButton::clicked, this, [this] { tbExportExcelClick(); });
    connect(tbGridView, &QToolButton::clicked, this, [this] { ChooseGridColumns(Grid()); });
    for (QToolButton* b : {tbAdd, tbDeleteAll, tbImportExcel, tbGridView}) AddToolControl(b);
    // Published for other code, and withdrawn in the destructor only if it still points here.
    if (dm) dm->Pages.analogsGrid = &factorColumns_;
}

TfrmAnalogs::~TfrmAnalogs() {
    if (dm && dm->Pages.analogsGrid == &factorColumns_) dm->Pages.analogsGrid = nullptr;
    if (frmAnalogs == this) frmAnalogs = nullptr;
}

void TfrmAnalogs::FormShow() {
    TPageBase::FormShow();
    // Closed with the project it listed, or bound under an earlier open: the factor columns are
    // made anew for the project open now.
    if (dm && dm->Connected() && (!dm->adsAnalogs->isActive() || factorColumns_.Stale(*dm->adsAnalogs))) CreateGrid();
}

void TfrmAnalogs::GridBuilt() {
    grid::TTavDBGrid* g = Grid();
    // Set on every build, since building makes the grid anew.
    g->OnDblClick = [this](grid::TTavDBGrid*) { DBAnalogsDblClick(); };
}

void TfrmAnalogs::CreateGrid() {
    if (!dm || !dm->Connected()) return;
    // Order matters: the grid exists before the fields are re-created, the columns are bound to
    // the new fields, and only then is the list opened.
    BuildGrid();
    db::DataSet& ds = *dm->adsAnalogs;
    DropFactorFields(ds);
    CreateFactorFields(ds);
    BindFactorColumns();
    Requery();
}

void TfrmAnalogs::RebuildFactorColumns() {
    // Acts only when the factor fields are stale. Unlike CreateGrid it neither rebuilds the grid
    // nor requeries.
    if (!dm || !dm->Connected() || !Grid() || !factorColumns_.Stale(*dm->adsAnalogs)) return;
    DropFactorFields(*dm->adsAnalogs);
    CreateFactorFields(*dm->adsAnalogs);
    BindFactorColumns();
}

void TfrmAnalogs::BindFactorColumns() {
    grid::TTavDBGrid* g = Grid();
    if (!g || !g->GetDataSource()) return;
    db::DataSet& ds = *dm->adsAnalogs;
    QStringList factorFields;
    // Factor fields are those whose names FactorIdOfColumn maps to a nonzero ID, taken in data-set
    // order. For example, three such fields give 11 + 3 = 14 columns.
    for (int i = 0; i < ds.fieldCount(); ++i)
        if (FactorIdOfColumn(ds.fieldAt(i)->fieldName()) != 0) factorFields << ds.fieldAt(i)->fieldName();
    g->SetColCount(kFixedColumns + int(factorFields.size()));
    factorColumns_.Attach(g);
    // The grid's views of the fields are made anew when fields come and go: every column is
    // bound again, not only the factor columns.
    // A new column count makes new columns and header: everything is set up again.
    g->Header.CaptionRow = Row().grid.captionRow;
    for (int c = 0; c < kFixedColumns; ++c) BindPageColumn(g, *g->GetDataSource(), c, Row().grid.columns[size_t(c)]);
    grid::TTavDataColumn* exclude = g->Column(kExcludeColumn);
    // A fresh pick list on each binding shows 1 as "Да" and 0 as "Нет".
    exclude->PickList = std::make_unique<grid::TPickList>();
    exclude->PickList->add(QStringLiteral("Да"), 1);
    exclude->PickList->add(QStringLiteral("Нет"), 0);
    for (int k = 0; k < factorFields.size(); ++k) {
        const int c = kFixedColumns + k;
        grid::TTavDataColumn* column = g->Column(c);
        db::Field& field = ds.field(factorFields[k]);
        column->Field.SetField(g->GetDataSource()->findField(factorFields[k]));
        // Clears any pick list or key field left by a column that sat at this index before.
        column->PickList.reset();
        column->KeyFieldName.clear();
        // A field whose name starts with "VID", in any case, is bound as a qualitative column of
        // its factor.
        if (factorFields[k].startsWith(QLatin1String("VID"), Qt::CaseInsensitive))
            factorColumns_.BindQualitativeColumn(c, FactorIdOfColumn(factorFields[k]));
        column->Field.SetVisible(field.isVisible());
        // A hidden field gets width 0. Otherwise the width is its display width times ZeroWidth.
        g->SetColWidth(c, field.isVisible() ? g->ZeroWidth() * field.displayWidth() : 0);
        if (grid::TTavHeaderColumn* caption = g->GetHeaderCell(c, 0)) caption->TextColor = kFactorCaptionColour;
    }
    NumberVisibleColumns(g, 1);
    g->update();
}

void TfrmAnalogs::OpenList() {
    // Without a connection, both opening and requerying do nothing.
    if (!dm || !dm->Connected()) return;
    TPageBase::OpenList();
}

void TfrmAnalogs::Requery() {
    if (!dm || !dm->Connected()) return;
    try {
        OpenList();
    } catch (const std::exception& e) {
        // An error while opening is shown to the user and not passed on.
        AppMessageBox(db::UserErrorText(e), MB_ERROR);
    }
}

void TfrmAnalogs::tbAddClick() {
    db::DataSet& ds = *dm->adsAnalogs;
    if (!RequireAdminRole() || !ds.isActive()) return;
    CurrentOperation.Begin(QDateTime::currentDateTime());
    QStringList listed;
    // The names of all listed rows are collected so that NewAnalogName can pick from them. The
    // walk moves the cursor before append.
    for (ds.first(); !ds.eof(); ds.next()) listed << ds[QStringLiteral("Name")].asString();
    ds.append();
    ds[QStringLiteral("Name")].setValue(NewAnalogName(listed));
    ds[QStringLiteral("Exclude")].setValue(false);
    // Logged when the row is appended, before it is posted.
    LogOperation(CurrentOperation, QString(), QStringLiteral("tbAdd"), 1);
    // Turns edit mode on through its normal handler, so the new row can be typed into at once.
    if (tbEdit && !tbEdit->isChecked()) {
        tbEdit->setChecked(true);
        tbEditClick();
    }
    if (Grid()) {
        Grid()->SetCol(2);
        Grid()->setFocus();
    }
}

void TfrmAnalogs::tbDeleteAllClick() {
    db::DataSet& ds = *dm->adsAnalogs;
    // Admins only, and nothing happens on an empty or closed list.
    if (!RequireAdminRole() || !ds.isActive() || ds.isEmpty()) return;
    if (AppMessageBox(QStringLiteral("Вы действительно хотите удалить все отображаемые аналоги?"), MB_QUESTION) != ID_YES) return;
    std::vector<qint64> ids;
    // Controls are disabled while the walk collects the IDs, so the grid does not follow the
    // cursor.
    ds.disableControls();
    // Only the rows the data set lists are taken, and their IDs are captured before anything is
    // deleted.
    for (ds.first(); !ds.eof(); ds.next()) ids.push_back(ds[QStringLiteral("ID")].asInteger());
    ds.enableControls();
    CurrentOperation.Begin(QDateTime::currentDateTime());
    // The models are fitted to the analogs: the type-3 values go with them, after the question.
    bool declined = false;
    const bool done = RunAdminChange(QString(), QStringLiteral("Не удалось удалить аналоги."), [&] {
        db::Connection& c = dm->ADOConnection;
        // ChangeType3Inputs returns false when the user declines. The deletions run inside it in
        // one transaction, so either all listed analogs go or none.
        declined = !ChangeType3Inputs(c, true, [&] {
            db::Transaction transaction(c);
            for (qint64 id : ids) c.exec(QStringLiteral("DELETE FROM Analogs WHERE ID = ?1"), {id});
            transaction.commit();
        });
    });
    // Logged only when the change ran and was not declined, counting every ID.
    if (done && !declined) LogOperation(CurrentOperation, QString(), QStringLiteral("tbDeleteAll"), int(ids.size()));
    // Requeried in every case, so the grid matches the table after a failure too.
    Requery();
    if (Grid()) Grid()->setFocus();
}

void TfrmAnalogs::DBAnalogsDblClick() {
    grid::TTavDBGrid* g = Grid();
    db::DataSet& ds = *dm->adsAnalogs;
    // Only a double-click on the Exclude column of a non-empty, open list toggles the flag.
    if (!g || g->Col() != kExcludeColumn || !ds.isActive() || ds.isEmpty()) return;
    if (!RequireAdminRole()) return;
    try {
        // The toggle is posted at once, as its own change.
        if (!ds.isEditing()) ds.edit();
        ds[QStringLiteral("Exclude")].setValue(!ds[QStringLiteral("Exclude")].asBoolean());
        ds.post();
    } catch (const std::exception& e) {
        // A failed post is cancelled, so the row keeps its old flag.
        ds.cancel();
        AppMessageBox(db::UserErrorText(e), MB_ERROR);
    }
}

ExcelSheetLayout TfrmAnalogs::SheetLayout() const { return AnalogListSheetLayout(); }

ExcelSheetLayout AnalogListSheetLayout() {
    ExcelSheetLayout layout;
    // The exported sheet freezes rows up to 3 and columns up to 2. It prints one page wide and up
    // to 10000 pages tall, repeating row 2 and column A on each page.
    layout.freezeRow = 3;
    layout.freezeColumn = 2;
    layout.fitPagesWide = 1;
    layout.fitPagesTall = 10000;
    layout.repeatRows = QStringLiteral("$2:$2");
    layout.repeatColumns = QStringLiteral("$A:$A");
    return layout;
}

ExcelImportRequest TfrmAnalogs::ImportRequest() const {
    ExcelImportRequest r = TPageBase::ImportRequest();
    r.hasOldData = false;
    return r;
}

TfrmAnalogs* CreateAnalogsPage(TWndMain* window) {
    // Created once with the main window as parent. Register runs on every call.
    if (!frmAnalogs) frmAnalogs = new TfrmAnalogs(window);
    frmAnalogs->Register(window);
    return frmAnalogs;
}

}  // namespace velm
