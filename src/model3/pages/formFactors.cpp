/*
 * Lists the cost factors, switched by tbAddSt between the typical factors and the factors in use.
 * Add and edit go through an editor function set from outside, and each change goes through
 * ChangeFactors. ChangeFactors closes the open datasets over tables whose columns follow the
 * factors, runs the change as an administrator change, and rebuilds the factor columns of the
 * type-3 and analog pages and datasets. It then reopens the datasets. Reopen then requeries the
 * list and moves to the factor that was changed.
 */
#include "formFactors.h"
#include "core/ChangeHistory.h"
#include "core/shell/MainWindow.h"
#include "core/ModellingHandlers.h"
#include "core/ResultInvalidation.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include "platform/db/Field.h"
#include "core/shell/formLogin.h"
#include "model3/engine/ModelRecords.h"
#include "platform/AppMessageBox.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "FactorFields.h"
#include "FactorGridColumns.h"
#include "PageChanges.h"
#include "formAnalogs.h"
#include "formType3.h"
#include "ToolButtons.h"
#include <QToolButton>

namespace velm {

using namespace model3;

// The single page instance; the destructor clears it.
TfrmFactors* frmFactors = nullptr;

namespace {

// Empty until SetFactorEditor is called; while it is empty, the add and edit buttons are hidden
// and their handlers return at once.
FactorEditor& editor() {
    static FactorEditor e;
    return e;
}

// All columns are read-only: factors change only through the editor and the buttons.
const PageRow kFactorsRow{
    .formName = "frmFactors",
    .actions = {{.name = "aFactors", .titlePrefix = "3 ВР - ", .refreshAfterShow = true}},
    .rules = Page::Factors,
    .prepareStep = TWndMain::CreateFactorsGrid,
    .dataSet = &Tdm::adtFactors,
    .grid = {.name = "DBFactors",
             .headerRows = 2,
             .captionHeight = 40,
             .numberRow = 1,
             .columns = {{.field = "No", .width = 6, .align = kAlignCentre, .access = ReadOnly},
                         {.field = "Name", .width = 60, .access = ReadOnly},
                         {.field = "Numeric", .width = 14, .align = kAlignCentre, .access = ReadOnly},
                         {.field = "EdIzm", .width = 14, .align = kAlignCentre, .access = ReadOnly},
                         {.field = "Modeling", .width = 10, .align = kAlignCentre, .access = ReadOnly},
                         {.field = "Standart", .width = 10, .align = kAlignCentre, .access = ReadOnly},
                         {.field = "DataSource", .width = 14, .align = kAlignCentre, .access = ReadOnly}}},
    .tools = {{PageTool::LoadExcel, "Загрузить факторы стоимости из Excel"}, {PageTool::ExportExcel, "Выгрузить факторы стоимости в Excel"}},
    .importKind = 19,
};

// The datasets over the tables whose columns a factor change alters.
std::vector<db::DataSet*> factorColumnDataSets() {
    // Besides the page datasets, the general queries ADOQuery and ADOQuery2 are closed and
    // reopened around a change too.
    return {dm->adsType3, dm->adsAnalogs, dm->adtParcels3St, &dm->ADOQuery, &dm->ADOQuery2};
}

}  // namespace

// Shows or hides the buttons at once on an existing page; a page built later reads the editor in
// its constructor.
void SetFactorEditor(FactorEditor e) {
    editor() = std::move(e);
    if (frmFactors) {
        frmFactors->tbAddFactor->setVisible(bool(editor()));
        frmFactors->tbEditFactor->setVisible(bool(editor()));
    }
}

TfrmFactors::TfrmFactors(QWidget* parent) : TPageBase(kFactorsRow, parent) {
    auto tool = [this](const char* name, const char* hint, QStyle::StandardPixmap icon, void (TfrmFactors::*handler)()) {
        QToolButton* b = MakeToolButton(this, name, hint, icon);
        connect(b, &QToolButton::clicked, this, handler);
        AddToolControl(b);
        return b;
    };
    tbAddFactor = tool("tbAdd", "Добавить новый фактор", QStyle::SP_FileDialogNewFolder, &TfrmFactors::tbAddFactorClick);
    tbAddSt = tool("tbAddSt", "Типовые факторы стоимости", QStyle::SP_FileDialogListView, &TfrmFactors::tbAddStClick);
    // Checked means the typical-factor view.
    tbAddSt->setCheckable(true);
    tbEditFactor = tool("tbEdit", "Изменить фактор", QStyle::SP_FileDialogDetailedView, &TfrmFactors::tbEditFactorClick);
    tbDelFactor = tool("tbDelete", "Удалить фактор", QStyle::SP_TrashIcon, &TfrmFactors::tbDelFactorClick);
    tbAddFactor->setVisible(bool(editor()));
    tbEditFactor->setVisible(bool(editor()));
}

TfrmFactors::~TfrmFactors() {
    if (frmFactors == this) frmFactors = nullptr;
}

void TfrmFactors::FormShow() {
    if (!dm || !dm->Connected()) return;
    TPageBase::FormShow();
    // Reapplies the filter and caption for the current state of the toggle.
    tbAddStClick();
}

void TfrmFactors::FormHide() {
    TPageBase::FormHide();
    if (!dm || !dm->Connected()) return;
    // Unchecked on hide, so the page opens next time on the factors in use.
    tbAddSt->setChecked(false);
    tbAddStClick();
}

ExcelSheetLayout TfrmFactors::SheetLayout() const {
    // The header row and the code and name columns stay in view and on every printed page.
    return {.freezeRow = 2, .freezeColumn = 1, .landscape = true, .fitPagesWide = 2, .fitPagesTall = 10000,
            .repeatRows = QStringLiteral("$2:$2"), .repeatColumns = QStringLiteral("$A:$B")};
}

void TfrmFactors::GridBuilt() {
    // The kind shows as "Да" / "Нет" like the other flags of the list.
    if (db::Field* f = PageDataSet()->findField(QStringLiteral("Numeric")))
        f->onGetText = [](db::Field& field, QString& text, bool) { text = FactorModelingText(field.value()); };
    tbAddStClick();
}

void TfrmFactors::tbAddStClick() {
    db::DataSet* ds = PageDataSet();
    if (!ds) return;
    // The column of Standart says "in use" among the typical factors and "typical" otherwise.
    const QString label = tbAddSt->isChecked() ? QStringLiteral("Задейст-||вовать") : QStringLiteral("Типовой");
    if (db::Field* f = ds->findField(QStringLiteral("Standart"))) f->setDisplayLabel(label);
    if (grid::TTavDBGrid* g = Grid())
        for (int c = 0; c < g->GetColCount(); ++c)
            if (g->Column(c)->Field.FieldName == QLatin1String("Standart"))
                g->Column(c)->Field.SetCaption(QString(label).replace(QStringLiteral("||"), QStringLiteral("\r\n")));
    if (tbLoadExcel) tbLoadExcel->setVisible(tbAddSt->isChecked());
    ds->setFiltered(false);
    // The typical factors with those in use, or the factors in use.
    ds->setFilter(tbAddSt->isChecked() ? QStringLiteral("Standart < 2") : QStringLiteral("Standart > 0"));
    ds->setFiltered(true);
}

void TfrmFactors::OpenList() {
    TPageBase::OpenList();
    tbAddStClick();
}

qint64 TfrmFactors::CurrentFactorId() const {
    db::DataSet* ds = PageDataSet();
    // Returns 0 when there is no current record; the handlers take 0 as "nothing selected".
    return ds && ds->isActive() && !ds->isEmpty() ? ds->field(QStringLiteral("ID")).asInteger() : 0;
}

// Needs an open dataset with a current record; the factor's values are read from the database, not
// the grid.
FactorInput TfrmFactors::CurrentFactor() const {
    db::DataSet& ds = *PageDataSet();
    FactorInput f;
    f.name = ds.field(QStringLiteral("Name")).asString();
    f.numeric = ds.field(QStringLiteral("Numeric")).asBoolean();
    f.dataSource = ds.field(QStringLiteral("DataSource")).asString();
    f.unit = ds.field(QStringLiteral("EdIzm")).asString();
    f.standart = static_cast<int>(ds.field(QStringLiteral("Standart")).asInteger());
    f.modeling = ds.field(QStringLiteral("Modeling")).asBoolean();
    f.values = ReadFactorValues(dm->ADOConnection, CurrentFactorId());
    return f;
}

bool TfrmFactors::ChangeFactors(const std::function<void()>& change, const QString& fallback) {
    if (!dm || !dm->Connected()) return false;
    std::vector<db::DataSet*> reopen;
    for (db::DataSet* ds : factorColumnDataSets())
        if (ds && ds->isActive() && IsAdmin) {
            ds->close();
            reopen.push_back(ds);
        }
    const bool ok = RunAdminChange(QStringLiteral("Изменять факторы стоимости может только администратор."), fallback, change);
    // The factor fields are rebuilt before reopening, so the datasets open with fields that match
    // the changed columns. They are reopened even when the change failed.
    RebuildFactorGrids(reopen);
    for (db::DataSet* ds : reopen) ds->open();
    return ok;
}

void TfrmFactors::RebuildFactorGrids(const std::vector<db::DataSet*>& reopened) {
    // The pages that show the tables keep fields for the factor columns: they follow the
    // columns before anything opens over the altered tables again.
    if (frmType3) frmType3->RebuildFactorColumns();
    if (frmAnalogs) frmAnalogs->RebuildFactorColumns();
    for (db::DataSet* ds : reopened)
        if ((ds == dm->adsType3 || ds == dm->adsAnalogs) && FactorGridColumns::FieldsDiffer(*ds)) {
            DropFactorFields(*ds);
            CreateFactorFields(*ds);
        }
}

// If the factor is not found, for example after a delete, the first record becomes current.
void TfrmFactors::Reopen(qint64 factorId) {
    db::DataSet* ds = PageDataSet();
    ds->requery();
    for (ds->first(); !ds->eof(); ds->next())
        if (ds->field(QStringLiteral("ID")).asInteger() == factorId) return;
    ds->first();
}

void TfrmFactors::tbAddFactorClick() {
    if (!editor()) return;
    FactorInput defaults;
    // A factor added in the typical view gets Standart 0, and one added otherwise gets 2, so it
    // shows in the view it was added from.
    defaults.standart = tbAddSt->isChecked() ? 0 : 2;
    const std::optional<FactorInput> input = editor()(defaults, true, tbAddSt->isChecked());
    if (!input) return;
    qint64 id = 0;
    const QDateTime start = QDateTime::currentDateTime();
    // The id is set inside the change, so Reopen moves to the new factor; the operation is logged
    // only on success.
    if (ChangeFactors([&] { id = AddFactor(dm->ADOConnection, *input); }, QStringLiteral("Неизвестная ошибка при добавлении фактора!!!"))) {
        LogOperation(CurrentOperation, QString(), QStringLiteral("tbAdd"), 1, start, QDateTime::currentDateTime());
        Reopen(id);
    }
}

void TfrmFactors::tbEditFactorClick() {
    const qint64 id = CurrentFactorId();
    if (!editor() || id == 0) return;
    const FactorInput stored = CurrentFactor();
    const std::optional<FactorInput> input = editor()(stored, false, tbAddSt->isChecked());
    if (!input) return;
    // A change of kind replaces the factor's columns: the values the plots and analogs hold go.
    if (input->numeric != stored.numeric && IsAdmin && dm && dm->Connected()) {
        // A factor a grouping or a stored model uses keeps its kind: said before the question.
        if (const QString refusal = FactorKindChangeRefusal(dm->ADOConnection, id); !refusal.isEmpty()) {
            AppMessageBox(refusal, MB_ERROR);
            return;
        }
        const int values = FactorValueCount(dm->ADOConnection, id);
        // The question is asked only when values would be lost, and it defaults to No.
        if (values > 0 &&
            AppMessageBox(QStringLiteral("При изменении вида фактора \"%1\" будут удалены его значения у участков и "
                                         "объектов-аналогов: %2. Продолжить?")
                              .arg(stored.name)
                              .arg(values),
                          MB_QUESTION | MB_DEFBUTTON2) != ID_YES)
            return;
    }
    const QDateTime start = QDateTime::currentDateTime();
    GroupingJoin join = GroupingJoin::NotAsked;
    // A value deleted or recoded, or the columns dropped, change what the type-3 values were
    // computed from: asked before, erased with the change.
    bool declined = false;
    const auto edit = [&] {
        db::Connection& c = dm->ADOConnection;
        declined = !ChangeType3Inputs(c, FactorEditChangesHeldValues(c, id, *input), [&] { join = EditFactor(c, id, *input); });
    };
    // Logged only when the change ran and the question about the type-3 values was not declined.
    if (ChangeFactors(edit, QStringLiteral("Неизвестная ошибка при изменении фактора!!!")) && !declined)
        LogOperation(CurrentOperation, QString(), QStringLiteral("tbEdit"), 1, start, QDateTime::currentDateTime());
    // Requeried whether or not the change went through.
    Reopen(id);
    // A factor offered for modelling whose data have no spread joins no grouping: say where data are missing.
    if (join == GroupingJoin::NoSpread)
        AppMessageBox(input->numeric ? QStringLiteral("По данному фактору отсутствуют данные в таблице \"3 ВР\"!!!")
                                     : QStringLiteral("По данному фактору отсутствуют данные в таблице \"Факторы\"!!!"),
                      MB_INFO);
}

void TfrmFactors::tbDelFactorClick() {
    const qint64 id = CurrentFactorId();
    if (id == 0) return;
    // A factor a grouping or a stored model uses stays: said before the question.
    if (const QString refusal = IsAdmin && dm && dm->Connected() ? FactorDeleteRefusal(dm->ADOConnection, id) : QString();
        !refusal.isEmpty()) {
        AppMessageBox(refusal, MB_ERROR);
        return;
    }
    // Standart 1 marks a typical factor in use, which gets the stronger warning.
    const QString question = CurrentFactor().standart == 1 ? QStringLiteral("Это типовой фактор!!! Вы действительно хотите удалить его?")
                                                           : QStringLiteral("Вы действительно хотите удалить выделенную запись?");
    if (AppMessageBox(question, MB_QUESTION) != ID_YES) return;
    const QDateTime start = QDateTime::currentDateTime();
    if (ChangeFactors([&] { DeleteFactor(dm->ADOConnection, id); }, QStringLiteral("Неизвестная ошибка при удалении фактора!!!")))
        LogOperation(CurrentOperation, QString(), QStringLiteral("tbDelete"), 1, start, QDateTime::currentDateTime());
    // The deleted id is no longer found, so the list returns to its first record.
    Reopen(id);
}

TfrmFactors* CreateFactorsPage(TWndMain* window) {
    // The page is created only once; Register runs on each call.
    if (!frmFactors) frmFactors = new TfrmFactors(window);
    frmFactors->Register(window);
    return frmFactors;
}

}  // namespace velm
