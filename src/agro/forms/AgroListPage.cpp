#include "AgroListPage.h"
#include "platform/db/DbErrorText.h"
#include "core/ChangeHistory.h"
#include "core/DataMode.h"
#include "core/DataModuleFunctions.h"
#include "core/ResultInvalidation.h"
#include "core/shell/formLogin.h"
#include "core/shell/formTreeKLADR.h"
#include "core/shell/pages/ComboFill.h"
#include "ExcelSeries.h"
#include "excel/forms/formWhatToExcel.h"
#include "grid/TavDBGrid.h"
#include "platform/AppEvents.h"
#include "platform/AppMessageBox.h"
#include "platform/db/DataSet.h"
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QRadioButton>
#include <QScopeGuard>
#include <QToolButton>

namespace velm {

void TAgroListPage::FormShow() {
    if (!dm || !dm->Connected()) return;
    TPageBase::FormShow();
    OpenList();
    ApplyRules();
}

void TAgroListPage::OpenWith(const QString& sql, const QMap<QString, QVariant>& params) {
    db::DataSet* ds = PageDataSet();
    if (!ds) return;
    ds->close();
    ds->setSql(sql);
    const QMap<QString, QVariant>& filterParams = ListFilterParams;
    for (const QMap<QString, QVariant>* values : {&params, &filterParams})
        for (auto it = values->begin(); it != values->end(); ++it) ds->setParam(it.key(), it.value());
    try {
        ds->open();
    } catch (const std::exception& e) {
        AppMessageBox(db::UserErrorText(e), MB_ERROR);
    }
}

void TAgroListPage::AddLandUserChoice(TfrmKLADR*& picker, QComboBox*& combo, const QString& comboHint,
                                      std::function<void(const QString& code)> addressChanged,
                                      std::function<void()> landUserChosen, const ChoiceLabels& labels) {
    choicePicker_ = &picker;
    choiceCombo_ = &combo;
    landUserChosen_ = landUserChosen;
    picker = new TfrmKLADR(this);
    picker->setObjectName(QStringLiteral("frmKLADR"));
    picker->OnChange = [changed = std::move(addressChanged)](TfrmKLADR*, const QString& code, const QString&) {
        changed(code);
    };
    RegisterKladrPicker(picker);
    combo = new QComboBox(this);
    combo->setObjectName(QStringLiteral("cbZors"));
    combo->setToolTip(comboHint);
    combo->setMinimumContentsLength(30);
    connect(combo, &QComboBox::activated, this, [chosen = std::move(landUserChosen)] { chosen(); });
    auto label = [this](const QString& text, QWidget* buddy) {
        if (text.isEmpty()) return;
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        AddToolControl(l);
    };
    label(labels.address, picker);
    AddToolControl(picker);
    label(labels.landUser, combo);
    AddToolControl(combo);
}

QToolButton* TAgroListPage::AddButton(const char* name, const QString& hint, const char* icon,
                                      std::function<void()> click) {
    auto* b = new QToolButton(this);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setIcon(QIcon::fromTheme(QLatin1String(icon)));
    b->setAutoRaise(true);
    connect(b, &QToolButton::clicked, this, [click = std::move(click)] { click(); });
    AddToolControl(b);
    return b;
}

void TAgroListPage::Rename(QToolButton* button, const char* name) {
    if (button) button->setObjectName(QLatin1String(name));
}

bool TAgroListPage::AddRow(const QString& insertSql, const QVariantList& values, const QString& keyField,
                           const std::function<QVariant()>& newKey, const QString& startField) {
    if (!RequireAdminRole() || !dm || !dm->Connected()) return false;
    EndEditMode();
    // A new row of the reference data makes the stored soil values stale.
    if (!ConfirmDropType1Costs()) return false;
    CurrentOperation.Begin(QDateTime::currentDateTime());
    dm->ADOConnection.execList(insertSql, values);
    const QVariant key = newKey();
    OpenList();
    bool located = false;
    if (db::DataSet* ds = PageDataSet(); ds && ds->isActive()) located = ds->locate(keyField, key);
    LogOperation(CurrentOperation, QString(), QStringLiteral("tbAdd"), 1);
    if (tbEdit) {
        tbEdit->setChecked(true);
        tbEditClick();
    }
    // The user fills the new row from its first own field.
    if (grid::TTavDBGrid* g = Grid(); g && !startField.isEmpty())
        for (int c = g->FixedCols; c < g->GetColCount(); ++c)
            if (const grid::GridField* f = g->Column(c)->Field.Field; f && f->fieldName() == startField) g->SetCol(c);
    if (located) MarkNewRow();
    ApplyRules();
    return located;
}

void TAgroListPage::MarkNewRow() {
    db::DataSet* ds = PageDataSet();
    if (!ds || !ds->isActive() || ds->isEmpty() || !InEditMode()) return;
    if (!ds->isEditing()) ds->edit();
    ds->holdNewRow();
}

void TAgroListPage::HoldNewRow() {
    db::DataSet* ds = PageDataSet();
    if (!dm || !ds || !ds->isActive() || ds->isEmpty() || !InEditMode()) return;
    MarkNewRow();
    dm->DeleteOnCancel = true;
}

agro::DeleteOutcome TAgroListPage::RemoveRows(const Remove& remove, const QString& operation) {
    agro::DeleteOutcome out;
    if (!RequireAdminRole() || !dm || !dm->Connected()) return out;
    // A cancelled placeholder goes while its edit is being cancelled: posting it first would
    // refuse it, and the question of the stored values was asked when it was added.
    const bool quiet = quietDelete_;
    if (!quiet) EndEditMode();
    CurrentOperation.Begin(QDateTime::currentDateTime());
    try {
        out = remove(dm->ADOConnection, [quiet] { return quiet || ConfirmDropType1Costs(); });
    } catch (const std::exception& e) {
        dm->ShowDbError(e);
        return out;
    }
    if (!out.refusal.isEmpty()) AppMessageBox(out.refusal, MB_ERROR);
    if (out.removed > 0) LogOperation(CurrentOperation, QString(), operation, out.removed);
    if (db::DataSet* ds = PageDataSet(); ds && ds->isActive()) ReopenKeepRecNo(ds);
    ApplyRules();
    return out;
}

void TAgroListPage::ReceiveRowWrites(QPointer<QObject>& pageSlot, std::function<void()>& deleteSlot) {
    pageSlot = this;
    deleteSlot = [this] {
        quietDelete_ = true;
        DeleteCurrent();
        quietDelete_ = false;
    };
    deleteSlot_ = &deleteSlot;
}

TAgroListPage::~TAgroListPage() {
    if (dm && deleteSlot_) *deleteSlot_ = nullptr;
}

bool TAgroListPage::event(QEvent* e) {
    if (e->type() == QEvent::Type(WM_RELOAD_PAGE)) {
        ReloadAfterWrite();
        return true;
    }
    return TPageBase::event(e);
}

void TAgroListPage::ReloadAfterWrite() {
    db::DataSet* ds = PageDataSet();
    if (!ds || !ds->isEditing()) return;
    grid::TTavDBGrid* g = Grid();
    const int col = g ? g->Col() : -1;
    // The written row may sort elsewhere now (a new code): the cursor follows it by its key.
    const db::Field* idField = ds->findField(QStringLiteral("ID"));
    const QVariant id = idField ? idField->value() : QVariant();
    ds->cancel();
    ReopenKeepRecNo(ds);
    if (!id.isNull()) ds->locate(QStringLiteral("ID"), id);
    if (g && col >= g->FixedCols && col < g->GetColCount()) g->SetCol(col);
    // The user left edit mode while the row was being written: it is stored now.
    FinishRefusedLeave();
    ApplyRules();
}

QVariant TAgroListPage::Current(const char* field) const {
    db::DataSet* ds = PageDataSet();
    if (!ds || !ds->isActive() || ds->isEmpty()) return {};
    return ds->field(QLatin1String(field)).value();
}

QVariant TAgroListPage::StoredKey(const char* field) const {
    db::DataSet* ds = PageDataSet();
    if (!ds || !ds->isActive() || ds->isEmpty()) return {};
    const db::Field& f = ds->field(QLatin1String(field));
    return ds->isEditing() ? f.oldValue() : f.value();
}

QString TAgroListPage::LandUserExportTitle(const QString& address, const QString& landUser) const {
    return TPageBase::ExportTitle() + QStringLiteral(" (") + address + QStringLiteral(" - ") + landUser + QLatin1Char(')');
}

void TAgroListPage::SetCaptionGroups(grid::TTavDBGrid* g, const std::vector<CaptionGroup>& groups,
                                     int spanned) {
    if (!g) return;
    for (int c = 0; c < spanned; ++c) g->Header.MergeCells(c, 1, QPoint(0, 1));
    for (const CaptionGroup& group : groups) {
        g->Header.MergeCells(group.first, 0, QPoint(group.last - group.first, 0));
        if (grid::TTavHeaderColumn* cell = g->GetHeaderCell(group.first, 0))
            cell->Caption = QString::fromUtf8(group.caption);
    }
    g->viewport()->update();
}

ExcelSheetLayout TAgroListPage::SoilRowsSheet(int pagesWide) {
    ExcelSheetLayout sheet;
    sheet.freezeRow = 4;
    sheet.freezeColumn = 3;
    sheet.landscape = true;
    sheet.fitPagesWide = pagesWide;
    sheet.fitPagesTall = 10000;
    sheet.repeatRows = QStringLiteral("$3:$3");
    sheet.repeatColumns = QStringLiteral("$A:$A");
    return sheet;
}

bool TAgroListPage::RegionChosen() const {
    const QString code = choicePicker_ ? (*choicePicker_)->GetCode() : QString();
    return code.isEmpty() || !frmTreeKLADR || frmTreeKLADR->CodeList.value(0) == code;
}

void TAgroListPage::ShowLandUsersOf(const QString& code) {
    TfrmKLADR* picker = *choicePicker_;
    if (picker->GetCode() != code) picker->SetCode(code);
    FillLandUseCombo(*choiceCombo_, code);
    (*choiceCombo_)->setCurrentIndex(-1);
}

bool TAgroListPage::NextAddress() {
    if (!frmTreeKLADR || !frmTreeKLADR->SelectNext()) return false;
    ShowLandUsersOf(frmTreeKLADR->SelectedCode());
    return true;
}

bool TAgroListPage::WalkLandUsers(Reach reach, bool districtListWithoutChoice, const std::function<bool()>& each) {
    if (!choicePicker_ || !choiceCombo_) return true;
    QComboBox* cbZors = *choiceCombo_;
    // The walk steps the tree itself: whoever follows its choices is not told of the steps.
    std::function<void(const QString&, const QString&)> follower;
    if (frmTreeKLADR) {
        frmTreeKLADR->SelectCode((*choicePicker_)->GetCode());
        follower = std::exchange(frmTreeKLADR->OnSelect, {});
    }
    const auto restore = qScopeGuard([&follower] {
        if (frmTreeKLADR) frmTreeKLADR->OnSelect = std::move(follower);
    });
    const bool chosenAtStart = cbZors->currentIndex() >= 0;
    // One land user's rows asked for over the list of every land user of the address: the land
    // user of the row the user stands on, with all of its rows (the box lists every land user of
    // the address, so it is found there, also at the region's).
    int standing = -1;
    if (!chosenAtStart && reach == Reach::LandUser && !districtListWithoutChoice)
        if (const QVariant zor = Current("ZorID"); !zor.isNull()) standing = cbZors->findData(zor.toLongLong());
    // The walk lists that land user alone; afterwards the page shows the address's whole list
    // again, on the row stood on, as the user left it.
    const int standingRecNo = standing >= 0 && PageDataSet() ? PageDataSet()->recNo() : 0;
    const auto backToWholeList = qScopeGuard([&] {
        if (standing < 0) return;
        cbZors->setCurrentIndex(-1);
        landUserChosen_();
        if (db::DataSet* ds = PageDataSet(); ds && ds->isActive() && standingRecNo > 0 && standingRecNo <= ds->recordCount())
            ds->setRecNo(standingRecNo);
    });
    // From the region, a walk over land users begins with its first district; the rows of the
    // land user chosen there are that land user's wherever the page stands.
    const bool chosenOnly = (chosenAtStart || standing >= 0) && (reach == Reach::Table || reach == Reach::LandUser);
    if (!districtListWithoutChoice && !chosenOnly && RegionChosen() && !NextAddress()) return true;
    int i = standing >= 0 ? standing : cbZors->currentIndex();
    // The list on screen is used as it is when it is the chosen land user's (or the district's).
    bool listed = chosenAtStart ? Current("ZorID").toLongLong() == cbZors->itemData(i).toLongLong()
                                : districtListWithoutChoice;
    for (;;) {
        if (i < 0 && !districtListWithoutChoice && cbZors->count() > 0) {
            i = 0;
            listed = false;
        }
        const bool anything = i >= 0 || districtListWithoutChoice;
        while (anything) {
            if (!listed) {
                cbZors->setCurrentIndex(i);
                landUserChosen_();
            }
            listed = false;
            if (!each()) return false;
            if (reach == Reach::Table || reach == Reach::LandUser) return true;
            if (i < 0 || ++i >= cbZors->count()) break;
        }
        if (reach != Reach::Region || !NextAddress()) return true;
        listed = false;
        i = (chosenAtStart || !districtListWithoutChoice) && cbZors->count() > 0 ? 0 : -1;
    }
}

void TAgroListPage::ExportLandUserSeries(const std::function<bool()>& ready) {
    if (!ExportGridToExcel() || !Grid() || !choiceCombo_) return;
    Reach reach = Reach::Table;
    if (!RegionChosen() && excel::frmWhatZPToExcel) {
        excel::TfrmWhatZPToExcel* what = excel::frmWhatZPToExcel;
        // Every land user of the district from the chosen one on needs one chosen.
        what->rbDistrictAll->setEnabled((*choiceCombo_)->currentIndex() >= 0);
        if (what->exec() != QDialog::Accepted) return;
        reach = what->rbDistrictAll->isChecked() ? Reach::District
                : what->rbRegionAll->isChecked() ? Reach::Region
                                                 : Reach::Table;
    }
    TExcelSeries series;
    WalkLandUsers(reach, true, [this, &series, &ready] {
        db::DataSet* ds = PageDataSet();
        // A land user without soil rows gets no workbook.
        if (!ds || !ds->isActive() || ds->isEmpty()) return true;
        if (ready && !ready()) return false;
        ExcelExportRequest r;
        r.title = ExportTitle();
        r.grid = Grid();
        r.sheet = SheetLayout();
        return series.Export(r);
    });
    Grid()->setFocus();
}

}  // namespace velm
