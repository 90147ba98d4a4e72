/*
 * Sets one column of every record behind a grid to one value, from a dialog of three choosers.
 * SetGrid lists the columns that OfferedForModification allows, with the grid column index as item
 * data. Choosing a column shows one of three value choosers: the editable value box, the sorted
 * pick list, or the address picker. OK runs ApplyGroupModification, which checks the value, builds
 * a GroupModifyJob and hands it to RunGroupModification as one history change. `Stopped` is
 * shared: true while idle, false during a run, and set by Cancel or Escape so the job's stop poll
 * ends the run.
 */
#include "UpdateDialog.h"
#include "TypedText.h"
#include "AddressPicker.h"
#include "ColumnLabels.h"
#include "TavDBGrid.h"
#include "GridHistory.h"
#include "platform/AppMessageBox.h"
#include "platform/db/Connection.h"
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace velm::grid {

TfrmUpdate* frmUpdate = nullptr;

namespace {
// A name counts as a qualitative factor when it is "VID" followed by digits only, in any case:
// "vid12" matches, while "VID" alone or "VID1a" do not.
bool isQualitativeFactor(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^VID\\d+$"), QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

// The area of a plot is kept in step between the plot and its calculation-type row by the
// data module: the all-parcels grid must not overwrite it in bulk.
bool isParcelArea(const QString& name) {
    // Matches "Area" itself or any qualified name ending in ".Area" (for example "P.area");
    // "SubArea" does not match, because the dot is required.
    return name.compare(QLatin1String("Area"), Qt::CaseInsensitive) == 0 ||
           name.endsWith(QLatin1String(".Area"), Qt::CaseInsensitive);
}
}  // namespace

// A column is offered only when its field is writable both as a field and in the column, is not
// "No", and is visible (width above zero). On the "DBParcels" grid its area is also left out,
// checked by both the short and the full name so that a qualified area is caught.
bool OfferedForModification(const TTavDBGrid& grid, int col) {
    const TTavDataColumn* column = grid.Column(col);
    const GridField* f = column ? column->Field.Field : nullptr;
    if (!f || f->readOnly() || column->Field.ReadOnly) return false;
    if (f->fieldName() == QLatin1String("No") || grid.ColWidth(col) <= 0) return false;
    if (grid.objectName() == QLatin1String("DBParcels") && (isParcelArea(f->fieldName()) || isParcelArea(f->fullName())))
        return false;
    return true;
}

TfrmUpdate::TfrmUpdate(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Изменение записей"));
    Label1 = new QLabel(QStringLiteral("Полю"), this);
    cbFields = new QComboBox(this);
    Label2 = new QLabel(QStringLiteral("Задать значение"), this);
    cbValue = new QComboBox(this);
    cbValue->setEditable(true);
    cbValue->setInsertPolicy(QComboBox::NoInsert);
    cbLinkValue = new QComboBox(this);
    cbLinkValue->hide();
    // Wide enough for the longer column captions and values, and so for the title.
    for (QComboBox* box : {cbFields, cbValue, cbLinkValue}) {
        box->setMinimumContentsLength(32);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }
    pb = new QProgressBar(this);
    pb->hide();
    bbOk = new QPushButton(QStringLiteral("OK"), this);
    bbOk->setDefault(true);
    // OK stays disabled until a column is chosen; SetGrid and cbFieldsSelect enable it from the
    // chooser's current index.
    bbOk->setEnabled(false);
    BitBtn2 = new QPushButton(QStringLiteral("Отмена"), this);
    auto* form = new QGridLayout;
    form_ = form;
    form->addWidget(Label1, 0, 0);
    form->addWidget(cbFields, 0, 1);
    form->addWidget(Label2, 1, 0);
    form->addWidget(cbValue, 1, 1);
    form->addWidget(cbLinkValue, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbOk);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(pb);
    layout->addLayout(buttons);
    // `activated` fires only on a user's choice, so the setCurrentIndex in SetGrid does not call
    // cbFieldsSelect.
    connect(cbFields, QOverload<int>::of(&QComboBox::activated), this, [this] { cbFieldsSelect(); });
    connect(bbOk, &QPushButton::clicked, this, [this] { bbOkClick(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
}

// Each showing re-enables the choosers, and the address picker when one has been made.
void TfrmUpdate::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    for (QWidget* w : {static_cast<QWidget*>(cbFields), static_cast<QWidget*>(cbLinkValue), static_cast<QWidget*>(cbValue), frmKLADR})
        if (w) w->setEnabled(true);
}

// Item data holds the grid column index, so -1 means no column is chosen.
int TfrmUpdate::chosenColumn() const { return cbFields->currentIndex() >= 0 ? cbFields->currentData().toInt() : -1; }

void TfrmUpdate::SetGrid(TTavDBGrid* grid) {
    const int position = cbFields->currentIndex();
    const bool same = grid == Grid;
    Grid = grid;
    cbFields->clear();
    cbValue->setEnabled(true);
    cbValue->setEditText(QString());
    if (grid)
        for (int c = 0; c < grid->GetColCount(); ++c)
            if (OfferedForModification(*grid, c))
                cbFields->addItem(OneLineLabel(grid->Column(c)->Field.Field->displayLabel()), c);
    // The previous choice is kept only for the same grid and only while its index still fits. For
    // example, position 3 with two columns now listed gives -1, leaving nothing chosen.
    cbFields->setCurrentIndex(same && position < cbFields->count() ? position : -1);
    bbOk->setEnabled(cbFields->currentIndex() >= 0);
}

bool TfrmUpdate::ensureAddressPicker() {
    // The picker goes into the value cell (row 1, column 1) in place of cbValue, made on first
    // need; on failure frmKLADR is left as it was.
    if (!PlaceAddressPicker(picker_, this, form_, 1, 1, QStringLiteral("frmKLADR"))) return false;
    frmKLADR = picker_.widget;
    return true;
}

void TfrmUpdate::cbFieldsSelect() {
    bbOk->setEnabled(cbFields->currentIndex() >= 0);
    TTavDataColumn* column = Grid ? Grid->Column(chosenColumn()) : nullptr;
    // Returns early, before any chooser is switched, when no column is found for the choice.
    if (!column) return;
    if (frmKLADR) frmKLADR->hide();
    const bool address = column->Field.Field && column->Field.Field->fieldName() == QLatin1String("KLADRAddress");
    // The address picker is used only for a column without a pick list; if it cannot be placed,
    // the plain value box is shown instead.
    if (!column->PickList && address && ensureAddressPicker()) {
        cbValue->hide();
        cbLinkValue->hide();
        frmKLADR->show();
        return;
    }
    if (!column->PickList) {
        cbValue->show();
        cbLinkValue->hide();
        if (Grid->objectName() == QLatin1String("DBParcels")) cbValue->setEnabled(true);
        return;
    }
    cbValue->hide();
    cbLinkValue->show();
    // Let the page narrow the pick list to the current record.
    const int previous = Grid->Col();
    Grid->MoveColRow(chosenColumn(), Grid->Row(), true, true);
    Grid->LoadPickList();
    Grid->MoveColRow(previous, Grid->Row(), true, true);
    cbLinkValue->clear();
    QList<std::pair<QString, int>> items;
    for (int i = 0; i < column->PickList->count(); ++i) items.append({column->PickList->at(i).text, column->PickList->at(i).id});
    // Sorted by text with a locale-aware comparison; each id travels with its text as the item
    // data.
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first.localeAwareCompare(b.first) < 0; });
    for (const auto& [text, id] : items) cbLinkValue->addItem(text, id);
    // Nothing is preselected, so a qualitative factor refuses to run until the user picks a value.
    cbLinkValue->setCurrentIndex(-1);
}

bool TfrmUpdate::ApplyGroupModification() {
    TTavDataColumn* column = Grid ? Grid->Column(chosenColumn()) : nullptr;
    GridDataSet* ds = Grid ? Grid->DataSet() : nullptr;
    if (!column || !ds || !ds->active()) return false;
    GroupModifyJob job;
    job.dataSet = ds;
    job.column = column;
    const QString fieldName = column->Field.Field->fieldName();
    const bool linkShown = !cbLinkValue->isHidden();
    if (isQualitativeFactor(fieldName) && column->PickList) {
        // The value and its code go together, as the page's own pick list sets them: the value by
        // its name, the code into the key column.
        if (cbLinkValue->currentIndex() < 0) {
            AppMessageBox(QStringLiteral("Выберите из списка значение качественного фактора!!!"), MB_ERROR);
            return false;
        }
        // An id of 0 is taken as a value with no code.
        if (cbLinkValue->currentData().toInt() == 0) {
            AppMessageBox(QStringLiteral("Отсутствует код для качественного фактора!!!"), MB_ERROR);
            return false;
        }
        job.value = cbLinkValue->currentText();
        job.keyValue = cbLinkValue->currentData().toInt();
    } else if (frmKLADR && !frmKLADR->isHidden()) {
        // The address column takes the picked code into the plot's address code.
        job.targetField = ds->findField(QStringLiteral("KLADR"));
        job.value = picker_.code ? picker_.code() : QString();
        // Without a "KLADR" field in the dataset the run does not start, and nothing is shown to
        // the user.
        if (!job.targetField) return false;
    } else if (!cbValue->isHidden()) {
        job.value = cbValue->currentText().trimmed();
        // The value goes into every record: one the column cannot hold as typed is refused
        // before any record changes, as typing it into a cell is.
        if (const QString refusal = RefusalOfText(*column->Field.Field, job.value, false); !refusal.isEmpty()) {
            AppMessageBox(refusal, MB_ERROR);
            return false;
        }
        // The accepted value is remembered in the box for later runs, without duplicates.
        if (!job.value.isEmpty() && cbValue->findText(job.value, Qt::MatchExactly) < 0) cbValue->addItem(job.value);
    } else if (linkShown && cbLinkValue->currentIndex() >= 0) {
        job.value = cbLinkValue->currentText();
        job.keyValue = cbLinkValue->currentData().toInt();
    }
    // A key field is set only when the pick list is showing and the column names a key field.
    if (!column->KeyFieldName.isEmpty() && linkShown) job.keyField = ds->findField(column->KeyFieldName);
    // The stop poll processes pending events so that a Cancel click or Escape can reach
    // BitBtn2Click or reject and set `Stopped`.
    job.stopRequested = [this] {
        QCoreApplication::processEvents();
        return Stopped;
    };
    job.progress = [this](int position) { pb->setValue(position); };
    job.declined = GridHistory().declined;

    pb->setRange(0, ds->recordCount());
    pb->setValue(0);
    pb->show();
    const QDateTime start = QDateTime::currentDateTime();
    if (GridHistory().begin) GridHistory().begin(start);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // After a possible requery the remembered record is restored only while it still exists. For
    // example, record 50 is not restored when a requery leaves 40 records.
    const int remembered = ds->recNo();
    GroupModifyResult result;
    {
        // Every record is one change: what a record's check asks is asked once.
        const std::shared_ptr<void> oneChange = GridHistory().openChange ? GridHistory().openChange() : nullptr;
        ControlsDisabled suspended(ds);
        result = RunGroupModification(job);
        if (result.reopen) ds->requery();
        if (remembered > 0 && remembered <= ds->recordCount()) ds->setRecNo(remembered);
    }
    QApplication::restoreOverrideCursor();
    pb->hide();
    // The count is kept even when the run then fails, stops or is declined.
    lastCount_ = result.changed;
    // Declined when asked: nothing changed, and the question said all there was to say.
    if (result.declined) return false;
    // History is recorded for any records changed without a rollback, including a run later
    // stopped by an error.
    if (result.changed > 0 && !result.rolledBack && GridHistory().record)
        GridHistory().record(QStringLiteral("tbModify"), result.changed, start, QDateTime::currentDateTime());
    if (result.rolledBack) {
        AppMessageBox(QStringLiteral("Произошла ошибка при модификации таблицы. Изменения отменены."), MB_ERROR);
        return false;
    }
    if (result.stoppedByError) {
        // Say how far it got instead of closing as if everything had been changed.
        AppMessageBox(QStringLiteral("Изменено записей: %1. Модификация прервана: %2").arg(result.changed).arg(result.error),
                      MB_ERROR);
        return false;
    }
    // The run may have taken a while over many records: it ends saying how many it changed.
    AppMessageBox(QStringLiteral("Изменено записей: %1").arg(result.changed), MB_INFO);
    return true;
}

void TfrmUpdate::bbOkClick() {
    // `Stopped` goes false for the run so that Cancel and Escape mean "stop", and the choosers are
    // locked so the choice cannot change mid-run. Afterwards everything is unlocked, `Stopped` is
    // true again, and the dialog closes only on success.
    bbOk->setEnabled(false);
    Stopped = false;
    for (QWidget* w : {static_cast<QWidget*>(cbFields), static_cast<QWidget*>(cbLinkValue), static_cast<QWidget*>(cbValue)})
        w->setEnabled(false);
    const bool ok = ApplyGroupModification();
    for (QWidget* w : {static_cast<QWidget*>(cbFields), static_cast<QWidget*>(cbLinkValue), static_cast<QWidget*>(cbValue)})
        w->setEnabled(true);
    bbOk->setEnabled(cbFields->currentIndex() >= 0);
    Stopped = true;
    if (ok) accept();
}

void TfrmUpdate::BitBtn2Click() {
    // Cancel closes the dialog only when idle; during a run it only asks the run to stop.
    if (Stopped) QDialog::reject();
    else Stopped = true;
}

void TfrmUpdate::reject() {
    // Escape during a run asks it to stop rather than closing under it.
    if (Stopped) QDialog::reject();
    else Stopped = true;
}

}  // namespace velm::grid
