/*
 * Runs the soil-rows page. It lists the rows of ZorPochvy, joined with their soil variety, cost
 * set and land user, either for the land user chosen in the combo or for every land user whose
 * address matches the picker. Address changes refill the combo and, like land-user choices, end in
 * Reload. Reload reopens the list, makes the land-user columns read-only when no land user is
 * chosen, reapplies the enabling rules and redraws an open diagram. Four actions show the same
 * data as an input, a result or two rotation views. The result view runs the specific-cost
 * calculation for a land user, a district or the region, then reopens the list and shows the
 * protocol.
 */
#include "formZorPochvy.h"
#include "formZPGraph.h"
#include "agro/run/SpecificCostCommand.h"
#include "core/ChangeHistory.h"
#include "core/DataModuleFunctions.h"
#include "core/shell/MainWindow.h"
#include "core/shell/pages/ComboFill.h"
#include "core/ProjectVars.h"
#include "core/ResultInvalidation.h"
#include "core/shell/formLogin.h"
#include "core/shell/GridFunctions.h"
#include "core/KladrAddress.h"
#include "core/shell/PageColumns.h"
#include "core/shell/formTreeKLADR.h"
#include "core/shell/formMsgLog.h"
#include "grid/TavDBGrid.h"
#include "platform/AppMessageBox.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include <QComboBox>
#include <QDateTime>
#include <QKeyEvent>
#include <QToolButton>

namespace velm {

TfrmZorPochvy* frmZorPochvy = nullptr;

namespace {

// Columns from this one on belong to a land user's row: typed only while one land user is
// chosen. The soil's own figures and the results of the run are never typed.
constexpr int kFirstLandUserColumn = 5;
// The groups of header row 0: the soil row, the crop structure, the rotation.
constexpr int kLastSoilRowColumn = 11, kFirstShareColumn = 14, kFirstRotationColumn = 28, kColumns = 48;

std::vector<PageColumn> SoilRowColumns() {
    // The soil variety, the land user, the sub-zone and the cost set are picked by name; the
    // name picked writes its code into the row.
    std::vector<PageColumn> c = {
        {.field = "No", .align = kAlignCentre, .access = ReadOnly},
        {.field = "Code", .width = 10, .access = Editable, .pickKey = "RegPochvaID",
         .pickSql = "SELECT ID, Code FROM RegPochvy ORDER BY Code"},
        {.field = "Description", .width = 40, .access = Editable, .pickKey = "RegPochvaID",
         .pickSql = "SELECT ID, Description FROM RegPochvy ORDER BY Description"},
        {.field = "KLADR", .width = 14, .access = ReadOnly},
        {.field = "KLADRAddress", .width = 30, .access = ReadOnly},
        {.field = "PercentGl", .access = ReadOnly},
        {.field = "Area", .access = Editable},
        {.field = "ZorsName", .width = 25, .access = Editable, .pickKey = "ZorID", .pickList = true},
        {.field = "AgroZoneNo", .access = Editable, .pickSql = "SELECT [No], [No] FROM AgroZones ORDER BY [No]"},
        {.field = "ZatratyName", .width = 16, .access = Editable, .pickKey = "ZatratyID",
         .pickSql = "SELECT ID, Name FROM Zatraty ORDER BY Name"},
        {.field = "ZOR", .access = Editable},
        {.field = "CalcPrigodn", .access = ReadOnly},
        {.field = "Cost", .access = ReadOnly},
        {.field = "SCCost", .access = ReadOnly}};
    // The names are static so that the constData() pointers given to the columns stay valid after
    // the call.
    static const std::vector<QByteArray> names = [] {
        std::vector<QByteArray> n;
        for (int i = 1; i <= 14; ++i) n.push_back("VP" + QByteArray::number(i));
        for (int i = 1; i <= 20; ++i) n.push_back("VY" + QByteArray::number(i));
        return n;
    }();
    // VP and VY come last, at columns 14..47, which is what the group bounds above rely on.
    for (const QByteArray& n : names) c.push_back({.field = n.constData(), .access = ReadOnly});
    return c;
}

const PageRow kZorPochvyRow{
    .formName = "frmZorPochvy",
    .actions = {{.name = "aZorPochvy", .titlePrefix = "1 ВР - "},
                {.name = "aZorSevooborot", .titlePrefix = "1 ВР - "},
                {.name = "aZorSevooborot2", .titlePrefix = "1 ВР - "},
                {.name = "aZorPochvyUPKS", .titlePrefix = "1 ВР - "}},
    .rules = Page::ZorPochvy,
    .prepareStep = TWndMain::BuildZorPochvyGrid,
    .dataSet = &Tdm::adsZorPochvy,
    .grid = {.name = "DBZorPochvy",
             .headerRows = 3,
             .captionRow = 1,
             .captionHeight = 110,
             .numberRow = 2,
             .columns = SoilRowColumns()},
    .tools = {{PageTool::Edit, "Редактирование таблицы"},
              {PageTool::Delete, "Удалить почвенную разновидность"},
              {PageTool::Find, "Поиск и замена"},
              {PageTool::Filter},
              {PageTool::Modify, "Групповая модификация записей"},
              {PageTool::GridView, "Управление отображением столбцов в таблице"},
              {PageTool::LoadExcel, "Загрузить почвенные разновидности из Excel"},
              {PageTool::ExportExcel, "Выгрузить данные в Excel"}},
    .importKind = 3,
    .fieldErrors = &DataModulePages::zorPochvyGrid,
};

// The list of the page: the land user's rows, or those of every land user of an address; the
// page filter is appended in parentheses so that its own OR cannot widen the choice.
QString SoilRowsSql(bool landUser, const QString& filter) {
    QString sql = QStringLiteral(
        "SELECT ZorPochvy.rowid AS RowKey, ZorPochvy.*, Zors.Name AS ZorsName, Zors.KLADR, Zatraty.Name AS ZatratyName, RegPochvy.Code, "
        "RegPochvy.Description, RegPochvy.PercentGl, RegPochvy.ZI, (ZorPochvy.SCCost * :kk) AS Cost "
        "FROM ((ZorPochvy LEFT JOIN RegPochvy ON ZorPochvy.RegPochvaID = RegPochvy.ID) LEFT JOIN Zatraty ON "
        "ZorPochvy.ZatratyID = Zatraty.ID) LEFT JOIN Zors ON ZorPochvy.ZorID = Zors.ID WHERE ");
    // A nonzero land user selects by ZorID. Land user 0 selects every land user whose KLADR
    // matches the address pattern.
    sql += landUser ? QStringLiteral("ZorPochvy.ZorID = :zor") : QStringLiteral("Zors.KLADR LIKE :address");
    if (!filter.isEmpty()) {
        QString condition = filter;
        // A WHERE clause cannot see the ZorsName alias, so the filter's alias is rewritten to the
        // joined Zors column.
        condition.replace(QStringLiteral("ZorsName"), QStringLiteral("Zors.[Name]"));
        sql += QStringLiteral(" AND (") + condition + QLatin1Char(')');
    }
    // Rows are sorted by soil code, then land user, then sub-zone, so a soil's rows stay together.
    return sql + QStringLiteral(" ORDER BY RegPochvy.Code, ZorPochvy.ZorID, ZorPochvy.AgroZoneNo");
}

}  // namespace

TfrmZorPochvy::TfrmZorPochvy(QWidget* parent) : TAgroListPage(kZorPochvyRow, parent) {
    // The first callback follows the address picker and the second follows a land-user choice.
    // Both end in Reload.
    AddLandUserChoice(
        frmKLADR, cbZors, QStringLiteral("Землепользование (Del - очистить выбор)"),
        [this](const QString& code) { OnAddressChange(code); }, [this] { Reload(); });
    // The filter catches the Del key in the combo (see eventFilter).
    cbZors->installEventFilter(this);
    tbAdd = AddButton("tbAdd", QStringLiteral("Добавить почвенную разновидность"), "list-add", [this] { tbAddClick(); });
    SetNewRowButton(tbAdd);
    tbCalcSpecificCost = AddButton("tbCalcSpecificCost",
                                   QStringLiteral("Рассчитать удельный показатель стоимости по землепользованию"),
                                   "accessories-calculator", [this] { tbCalcSpecificCostClick(); });
    tbCalcSpecificCost2 = AddButton("tbCalcSpecificCost2",
                                    QStringLiteral("Рассчитать удельный показатель стоимости по району"),
                                    "tools-wizard", [this] { tbCalcSpecificCost2Click(); });
    tbCalcSpecificCost3 = AddButton("tbCalcSpecificCost3",
                                    QStringLiteral("Рассчитать удельный показатель стоимости по региону"),
                                    "applications-science", [this] { tbCalcSpecificCost3Click(); });
    tbGraph = AddButton("tbGraph", QStringLiteral("Диаграммы"), "office-chart-pie", [this] { tbGraphClick(); });
    // The enabling rules know the export button of this page by its old name.
    Rename(tbExportExcel, "tbImportExcel");
}

TfrmZorPochvy::~TfrmZorPochvy() {
    if (frmZorPochvy == this) frmZorPochvy = nullptr;
}

void TfrmZorPochvy::GridBuilt() {
    // The pointer is refreshed on each build, since BuildGrid can replace the grid.
    DBZorPochvy = Grid();
    if (!DBZorPochvy || !dm) return;
    SetCaptionGroups(DBZorPochvy,
                     {{1, kLastSoilRowColumn, "Почвенные разности"},
                      {kFirstShareColumn, kFirstRotationColumn - 1, "Структура севооборота (%)"},
                      {kFirstRotationColumn, kColumns - 1, "Севообороты в порядке следования культур"}},
                     1);
    // Row writes and deletions of this page are routed through the data module's handlers for it.
    ReceiveRowWrites(dm->Pages.frmZorPochvy, dm->Pages.zorPochvyDelete);
    // The land users offered are those of the row's address (of the picked address for a row
    // without one); the pattern is bound, never pasted into the statement.
    DBZorPochvy->OnGetPickListSQL = [this](grid::TTavDBGrid* g) {
        grid::TTavDataColumn* column = g->GetCurrentColumn();
        db::DataSet* ds = PageDataSet();
        // Only the land-user column gets a pick list built by query. Every other column keeps its
        // own.
        if (!column || !column->Field.Field || column->Field.Field->fieldName() != QLatin1String("ZorsName") || !ds)
            return;
        column->PickList->clear();
        // The land users come from the row's own address first, then from the picked address. An
        // empty result falls back to %, which matches every land user.
        QString pattern = KladrLikePattern(ds->field(QStringLiteral("KLADR")).asString());
        if (pattern.isEmpty()) pattern = KladrLikePattern(AddressCode());
        if (pattern.isEmpty()) pattern = QStringLiteral("%");
        db::Statement st =
            dm->ADOConnection.prepare(QStringLiteral("SELECT ID, Name FROM Zors WHERE KLADR LIKE ?1 ORDER BY Name"));
        st.bind(1, pattern);
        while (st.step()) column->PickList->add(st.text(1), int(st.int64(0)));
    };
}

qint64 TfrmZorPochvy::ChosenZorId() const {
    // No current item means no land user, reported as 0. Callers read 0 as the whole address.
    return cbZors->currentIndex() < 0 ? 0 : cbZors->currentData().toLongLong();
}

QString TfrmZorPochvy::AddressCode() const { return frmKLADR->GetCode(); }

ExcelImportRequest TfrmZorPochvy::ImportRequest() const {
    ExcelImportRequest r = TAgroListPage::ImportRequest();
    r.addressText = frmKLADR->GetAddress();
    r.kladrCode = frmKLADR->GetCode();
    // hasOldData tells the import whether any soil rows exist for land users under the picked
    // address. Without a connection it keeps the base request's value.
    if (dm && dm->Connected())
        r.hasOldData = dm->ADOConnection
                           .scalar(QStringLiteral("SELECT COUNT(ZorID) FROM ZorPochvy WHERE ZorID IN "
                                                  "(SELECT ID FROM Zors WHERE KLADR LIKE ?1)"),
                                   {KladrLikePattern(r.kladrCode)})
                           .toLongLong() != 0;
    return r;
}

void TfrmZorPochvy::OnAddressChange(const QString& code) {
    // The picker is written only when it differs, so a change that came from the picker is not set
    // back on it.
    if (frmKLADR->GetCode() != code) frmKLADR->SetCode(code);
    // The combo is refilled before Reload, because Reload reads the chosen land user from it.
    FillLandUseCombo(cbZors, code);
    Reload();
}

void TfrmZorPochvy::ChooseLandUser(const QString& name) {
    // An empty name clears the choice, so land user 0 lists the whole address. A name that is not
    // found also gives -1 from findText, with the same effect.
    cbZors->setCurrentIndex(name.isEmpty() ? -1 : cbZors->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
    Reload();
}

void TfrmZorPochvy::Reload() {
    db::DataSet* ds = PageDataSet();
    if (!ds || !dm || !dm->Connected()) return;
    // Pending edits are ended before the data set is reopened under them.
    EndEditMode();
    const qint64 zor = ChosenZorId();
    // The row id of the soil row keys the list, so that a district's rows are read a window
    // at a time instead of all at once.
    ds->setKeyField(QStringLiteral("RowKey"));
    // All three parameters are bound even though the query uses only one of zor and address. kk
    // scales SCCost into the Cost column.
    OpenWith(SoilRowsSql(zor != 0, ListFilter), {{QStringLiteral("kk"), GetProjectVar(QStringLiteral("KK")).toDouble()},
                                                 {QStringLiteral("zor"), zor},
                                                 {QStringLiteral("address"), KladrLikePattern(AddressCode())}});
    const std::vector<PageColumn>& columns = Row().grid.columns;
    // The editable land-user columns become read-only while no land user is chosen. For example,
    // Area at column 6 can be typed only when the combo has a choice. Code and Description at 1
    // and 2 stay editable.
    for (int c = kFirstLandUserColumn; DBZorPochvy && c < int(columns.size()); ++c)
        if (columns[size_t(c)].access == Editable) DBZorPochvy->Column(c)->Field.SetReadOnly(zor == 0);
    // The rules run after the reopen, so they see the new rows and the new land-user choice.
    ApplyRules();
    // An open diagram follows the list. A hidden one draws when it is next shown.
    if (frmZPGraph && frmZPGraph->isVisible()) frmZPGraph->DrawChart();
}

void TfrmZorPochvy::FormShow() {
    // Without a connection the page is left as it is, and even the base FormShow is skipped.
    if (!dm || !dm->Connected()) return;
    TPageBase::FormShow();
    FillLandUseCombo(cbZors, AddressCode());
    Reload();
}

bool TfrmZorPochvy::eventFilter(QObject* watched, QEvent* event) {
    // Del in the land-user box returns to the rows of the whole address.
    if (watched == cbZors && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        ChooseLandUser(QString());
        // The key is consumed so the combo itself does not handle it.
        return true;
    }
    return TPageBase::eventFilter(watched, event);
}

void TfrmZorPochvy::ShowPreset(const PageAction& action) {
    // Only the UPKS action shows the results and the calculation buttons.
    resultMode_ = qstrcmp(action.name, "aZorPochvyUPKS") == 0;
    // The two rotation views list the land user, the suitability and the shares of the crop
    // structure (VP) or the computed rotation (VY), and change nothing.
    const bool shares = qstrcmp(action.name, "aZorSevooborot") == 0;
    const bool rotations = qstrcmp(action.name, "aZorSevooborot2") == 0;
    // Editing tools appear only in the plain soil-rows view. The result and rotation views change
    // nothing.
    const bool inputMode = !resultMode_ && !shares && !rotations;
    for (QWidget* w : {static_cast<QWidget*>(tbAdd), static_cast<QWidget*>(tbEdit), static_cast<QWidget*>(tbModify),
                       static_cast<QWidget*>(tbDelete), static_cast<QWidget*>(tbLoadExcel)})
        if (w) w->setVisible(inputMode);
    tbCalcSpecificCost->setVisible(resultMode_);
    tbCalcSpecificCost2->setVisible(resultMode_);
    tbCalcSpecificCost3->setVisible(resultMode_);
    tbGraph->setVisible(resultMode_);
    const QString p = QStringLiteral("adsZorPochvy");
    if (shares || rotations) {
        QStringList shown = {p + QStringLiteral("ZorsName"), p + QStringLiteral("CalcPrigodn")};
        // For example, the shares view shows ZorsName, CalcPrigodn and VP1..VP14, which is 16
        // columns. The rotations view shows VY1..VY20 instead.
        for (int i = 1; i <= (shares ? 14 : 20); ++i) shown << p + (shares ? QStringLiteral("VP%1") : QStringLiteral("VY%1")).arg(i);
        // The grid is rebuilt first so that the columns hidden by another view start from the full
        // set before hiding from column 3 on.
        BuildGrid();
        HideColumnsFrom(Grid(), 3);
        ShowListedColumns(Grid(), shown);
        // Column numbers are recounted over the visible columns only, so the number row has no
        // gaps.
        if (Grid()) NumberVisibleColumns(Grid(), Row().grid.numberRow);
        return;
    }
    QStringList hidden;
    const QStringList input = {QStringLiteral("PercentGl"), QStringLiteral("ZOR")};
    const QStringList result = {QStringLiteral("CalcPrigodn"), QStringLiteral("Cost"), QStringLiteral("SCCost")};
    // The result view hides the input figures PercentGl and ZOR, while the input view hides the
    // computed CalcPrigodn, Cost and SCCost.
    for (const QString& f : resultMode_ ? input : result) hidden << p + f;
    // The address columns and all the VP and VY columns are hidden in both views.
    hidden << p + QStringLiteral("KLADR") << p + QStringLiteral("KLADRAddress");
    for (int i = 1; i <= 14; ++i) hidden << p + QStringLiteral("VP%1").arg(i);
    for (int i = 1; i <= 20; ++i) hidden << p + QStringLiteral("VY%1").arg(i);
    HideListedColumns(Grid(), hidden);
}

void TfrmZorPochvy::AddFacts(PageFacts& facts) const {
    // These facts feed the enabling rules: whether a land user is chosen and whether the picker
    // holds a code.
    facts.landUserChosen = ChosenZorId() != 0;
    facts.pickerHasCode = !AddressCode().isEmpty();
}

void TfrmZorPochvy::tbAddClick() {
    // Adding needs the admin role and a connection. Each refusal returns before anything is
    // written.
    if (!RequireAdminRole() || !dm || !dm->Connected()) return;
    const db::Connection& c = dm->ADOConnection;
    const qint64 zor = ChosenZorId();
    if (zor == 0) {
        AppMessageBox(QStringLiteral("Выберите землепользование!!!"), MB_ERROR);
        return;
    }
    if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM AgroZones")).toInt() == 0) {
        AppMessageBox(QStringLiteral("Заполните таблицу агроклиматических подзон!!!"), MB_ERROR);
        return;
    }
    if (c.scalar(QStringLiteral("SELECT COUNT(ID) FROM RegPochvy")).toInt() == 0) {
        AppMessageBox(QStringLiteral("Заполните таблицу почв региона!!!"), MB_ERROR);
        return;
    }
    // The query finds the first pair of soil variety and sub-zone that no row of ZorPochvy uses
    // under any land user, in code and then zone order.
    db::Statement free = c.prepare(QStringLiteral(
        "SELECT RegPochvy.ID, AgroZones.[No] FROM RegPochvy, AgroZones WHERE NOT EXISTS (SELECT 1 FROM ZorPochvy "
        "WHERE RegPochvaID = RegPochvy.ID AND AgroZoneNo = AgroZones.[No]) ORDER BY RegPochvy.Code, AgroZones.[No] "
        "LIMIT 1"));
    if (!free.step()) {
        AppMessageBox(QStringLiteral("Все возможные комбинации почв и агроподзон уже имеются в таблице!!!"), MB_ERROR);
        return;
    }
    const qint64 soil = free.int64(0);
    const int zone = free.int64(1);
    // Releasing the statement ends the read before the confirmation and the insert.
    free = {};
    // A new row makes the stored values of the land users stale.
    if (!ConfirmDropType1Costs()) return;
    // The start time is kept in CurrentOperation and logged with the add at the end.
    CurrentOperation.Begin(QDateTime::currentDateTime());
    dm->ADOConnection.exec(QStringLiteral("INSERT INTO ZorPochvy (ZorID, RegPochvaID, AgroZoneNo, Area) "
                                          "VALUES (?1, ?2, ?3, 0)"),
                           {zor, soil, zone});
    Reload();
    // The new row is found by its soil and sub-zone, the two values that the query picked.
    PageDataSet()->locate(QStringList{QStringLiteral("RegPochvaID"), QStringLiteral("AgroZoneNo")},
                          QVariantList{soil, zone});
    // The new row holds the first free pair until the user picks its soil variety, sub-zone,
    // area and cost set, starting with the soil.
    for (int col = 0; DBZorPochvy && col < DBZorPochvy->GetColCount(); ++col)
        if (ColumnComponentName(DBZorPochvy->Column(col)) == QLatin1String("adsZorPochvyCode")) DBZorPochvy->SetCol(col);
    if (tbEdit) {
        // The edit button is checked before its handler runs, so that the handler sees edit mode
        // as on.
        tbEdit->setChecked(true);
        tbEditClick();
    }
    LogOperation(CurrentOperation, QString(), QStringLiteral("tbAdd"), 1);
    // The new row is held as the page's pending new row.
    HoldNewRow();
}

void TfrmZorPochvy::DeleteCurrent() {
    // The row has no single ID. It is keyed by land user, soil variety and sub-zone together.
    const QVariantList key{StoredKey("ZorID"), StoredKey("RegPochvaID"), StoredKey("AgroZoneNo")};
    RemoveRows([&key](db::Connection& c, const agro::ConfirmDelete& confirm) {
        agro::DeleteOutcome out;
        // A refused confirmation cancels the delete, and nothing is removed.
        out.cancelled = !confirm();
        if (!out.cancelled)
            out.removed = c.execList(
                QStringLiteral("DELETE FROM ZorPochvy WHERE ZorID = ?1 AND RegPochvaID = ?2 AND AgroZoneNo = ?3"), key);
        return out;
    });
}

void TfrmZorPochvy::RunAndReload(qint64 zorId, const QString& addressCode, const QString& addressText) {
    if (!RequireAdminRole()) return;
    EndEditMode();
    agro::SpecificCostCaptions captions;
    captions.district = addressText;
    // The land-user caption is set only for a single land user. A district or region run leaves it
    // empty.
    captions.landUser = zorId ? cbZors->currentText() : QString();
    // A zorId of 0 runs every land user under addressCode. Otherwise the code is left empty.
    const agro::SpecificValueOutcome outcome = agro::CalcSpecificCostWithProgress({zorId, addressCode}, captions, this);
    if (db::DataSet* ds = PageDataSet(); ds && ds->isActive()) {
        // The rent column follows the capitalisation coefficient of now.
        ds->setParam(QStringLiteral("kk"), GetProjectVar(QStringLiteral("KK")).toDouble());
        // The list is reopened with the new results, keeping the current record number.
        ReopenKeepRecNo(ds);
    }
    ApplyRules();
    // The run ends with what it valued and why the rest was not, and its protocol in view.
    if (const QString summary = agro::SpecificValueSummary(outcome); !summary.isEmpty() && dm && dm->Connected())
        AppMessageBox(summary, MB_INFO);
    ShowErrorProtocol(window(), outcome.protocol, QStringLiteral("Протокол расчета УПКСЗ"));
}

void TfrmZorPochvy::tbCalcSpecificCostClick() {
    // With no land user chosen the button does nothing and shows no message.
    if (ChosenZorId() != 0) RunAndReload(ChosenZorId(), QString(), frmKLADR->GetAddress());
}

void TfrmZorPochvy::tbCalcSpecificCost2Click() {
    const QString code = AddressCode();
    // A district or city code has 13 characters. Anything else, including an empty picker, is
    // refused.
    if (code.size() != 13) {
        AppMessageBox(QStringLiteral("Выберите район или город!!!"), MB_ERROR);
        return;
    }
    RunAndReload(0, code, frmKLADR->GetAddress());
}

void TfrmZorPochvy::tbCalcSpecificCost3Click() {
    if (!RequireAdminRole()) return;
    // The region's code: its two digits and eleven zeros select every land user of the project.
    const QString region = GetProjectVar(QStringLiteral("KLADR")).left(2);
    if (region.size() != 2) {
        AppMessageBox(QStringLiteral("Ошибка при определении кладера региона!!!"), MB_ERROR);
        return;
    }
    // For example, a region of 77 gives 7700000000000: 13 characters, like a district code.
    const QString code = region + QString(11, QLatin1Char('0'));
    // Without the address tree, the district caption of the run is left empty.
    RunAndReload(0, code, frmTreeKLADR ? frmTreeKLADR->AddressOf(code, true) : QString());
}

void TfrmZorPochvy::tbGraphClick() {
    if (!frmZPGraph) frmZPGraph = new TfrmZPGraph(window());
    // The source is set again on every click. It reads the page when the diagram draws, not when
    // the button is pressed.
    frmZPGraph->SetSelectionSource([this] {
        const qint64 zor = ChosenZorId();
        return SoilChartSource{frmKLADR->GetAddress(), zor ? cbZors->currentText() : QString(), zor,
                               KladrLikePattern(AddressCode())};
    });
    if (frmZPGraph->isVisible()) frmZPGraph->DrawChart();
    else frmZPGraph->show();  // the window draws when it is shown
    frmZPGraph->raise();
}

// An empty list is passed, so the export takes its defaults together with ExportTitle and
// SheetLayout.
void TfrmZorPochvy::tbExportExcelClick() { ExportLandUserSeries({}); }

QString TfrmZorPochvy::ExportTitle() const {
    // With no land user chosen, the title names all land users of the address as Все.
    return LandUserExportTitle(frmKLADR->GetAddress(), ChosenZorId() ? cbZors->currentText() : QStringLiteral("Все"));
}

ExcelSheetLayout TfrmZorPochvy::SheetLayout() const { return SoilRowsSheet(1); }

TfrmZorPochvy* CreateZorPochvyPage(TWndMain* window) {
    // The page is created once and then reused, but it is registered with the window on every
    // call.
    if (!frmZorPochvy) frmZorPochvy = new TfrmZorPochvy(window);
    frmZorPochvy->Register(window);
    return frmZorPochvy;
}

}  // namespace velm
