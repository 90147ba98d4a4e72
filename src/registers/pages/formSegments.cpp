/*
 * Defines the segments dialog and the survey-cost dialog, each reading its table from the data
 * module through a function given to TTableDialog, plus the global pointers that track one open
 * instance of each. The segments dialog adds a select button that accepts the dialog, shown or
 * hidden by SetChooseMode. Its delete asks with the number of linked plots, deletes in the
 * database, reopens the table and raises the refresh flags. The survey-cost dialog builds its grid
 * on every show, with a Да/Нет pick list on the last column, and frees the grid on every hide.
 */
#include "formSegments.h"
#include "core/DataMode.h"
#include "core/shell/formLogin.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include "platform/AppMessageBox.h"
#include "platform/db/DataSet.h"
#include "registers/calc/RegisterEdits.h"
#include <QIcon>
#include <QToolBar>
#include <QToolButton>

namespace velm {

TfrmSegments* frmSegments = nullptr;
TfrmMejCosts* frmMejCosts = nullptr;

namespace {
// The dialogs reach their tables through these functions rather than a stored pointer, so each
// call reads the current dm and yields null when there is none.
db::DataSet* segmentsTable() { return dm ? dm->adtSegments : nullptr; }
db::DataSet* surveyCostTable() { return dm ? dm->adtMejCosts : nullptr; }
const QString kDeleteQuestion = QStringLiteral("Вы действительно хотите удалить выделенную запись?");
}  // namespace

TfrmSegments::TfrmSegments(QWidget* parent)
    : TTableDialog(parent, "frmSegments", QStringLiteral("Сегментация объектов недвижимости"), &segmentsTable) {
    ToolBar1->addSeparator();
    tbSelect = new QToolButton(ToolBar1);
    tbSelect->setObjectName(QStringLiteral("tbSelect"));
    tbSelect->setIcon(QIcon::fromTheme(QStringLiteral("dialog-ok")));
    tbSelect->setToolTip(QStringLiteral("Выбрать вид использования"));
    tbSelect->setFixedSize(31, 30);
    // The action returned by addWidget is kept because a toolbar widget is shown or hidden through
    // its action; SetChooseMode toggles it.
    selectAction_ = ToolBar1->addWidget(tbSelect);
    // Accepting closes the dialog with OK, and the caller then reads CurrentSegmentId.
    connect(tbSelect, &QToolButton::clicked, this, &QDialog::accept);
    resize(747, 429 + 30);
}

void TfrmSegments::CreateGrid() {
    buildGrid("DBSegments", {{"No", 8, true}, {"NameVRI", 80, false}, {"CodeCalcVRI", 0, true}, {"CodeVRI", 0, true},
                             {"SegmentNo", 0, true}},
              58, true);
}

void TfrmSegments::SetChooseMode(bool choose) {
    selectAction_->setVisible(choose);
}

qint64 TfrmSegments::CurrentSegmentId() const {
    db::DataSet* t = table();
    // -1 when the table is missing, closed or empty, so callers test id < 0 before using it.
    if (!t || !t->isActive() || t->isEmpty()) return -1;
    return t->field(QStringLiteral("ID")).value().toLongLong();
}

void TfrmSegments::tbDeleteClick() {
    db::DataSet* t = table();
    if (!IsAdmin || !t || !t->isActive()) return;
    // A row still being typed is not stored: a confirmed delete drops it, as Escape does.
    if (t->state() == db::DataSetState::Insert) {
        // Cancel discards the unsaved row; the buttons are updated whether or not the user
        // confirmed.
        if (AppMessageBox(kDeleteQuestion, 36) == ID_YES) t->cancel();
        UpdateButtons();
        return;
    }
    const qint64 id = CurrentSegmentId();
    if (id < 0) return;
    // The count only changes the wording of the question; zero falls back to the plain question.
    const qint64 plots = registers::SegmentPlotCount(dm->ADOConnection, id);
    const QString question = plots > 0 ? QStringLiteral("С удаляемой записью связаны участки: %1 шт.\r\n"
                                                         "Вы действительно хотите удалить эту запись?").arg(plots)
                                       : kDeleteQuestion;
    if (AppMessageBox(question, 36) != ID_YES) return;
    leaveEditMode();
    // The plots lose their segment and the segment goes, together or not at all.
    registers::DeleteSegment(dm->ADOConnection, id);
    // The delete goes through SQL outside the data set, so the table is reopened to re-read it,
    // and the old position is restored, clamped to the new count: at record 5 of 5, deleting
    // leaves 4 rows and the cursor on 4.
    const int recNo = t->recNo();
    t->close();
    t->open();
    if (recNo > 0) t->setRecNo(std::min(recNo, t->recordCount()));
    // Sets the first ten RefreshPending flags, so anything that polls them reloads after the
    // change.
    for (int i = 0; i < 10; ++i) dm->RefreshPending[size_t(i)] = true;
    UpdateButtons();
}

TfrmMejCosts::TfrmMejCosts(QWidget* parent)
    : TTableDialog(parent, "frmMejCosts", QStringLiteral("Стоимость межевания"), &surveyCostTable) {
    resize(448, 295 + 30);
}

void TfrmMejCosts::showEvent(QShowEvent* e) {
    // The bounds and the cost get widths that keep all five columns within the dialog.
    buildGrid("DBCosts", {{"No", 8, true}, {"Ot", 10, false}, {"Do", 10, false}, {"Cost", 14, false}, {"PerGa", 8, true}}, 35,
              false);
    if (grid::TTavDBGrid* g = Grid()) {
        // Column 4 is PerGa, the fifth column built above; the pick list shows Да and Нет and
        // stores 1 and 0. Each show gives the column a new list, since the grid itself is rebuilt.
        grid::TTavDataColumn* perGa = g->Column(4);
        perGa->PickList = std::make_unique<grid::TPickList>();
        perGa->PickList->add(QStringLiteral("Да"), 1);
        perGa->PickList->add(QStringLiteral("Нет"), 0);
    }
    TTableDialog::showEvent(e);
}

void TfrmMejCosts::hideEvent(QHideEvent* e) {
    // A row still being edited is posted before the grid goes.
    leaveEditMode();
    freeGrid();
    TTableDialog::hideEvent(e);
}

void TfrmMejCosts::tbDeleteClick() {
    db::DataSet* t = table();
    if (!IsAdmin || !t || !t->isActive() || t->isEmpty()) return;
    // Here only an explicit No stops the delete.
    if (AppMessageBox(kDeleteQuestion, 36) == ID_NO) return;
    t->deleteRecord();
    UpdateButtons();
}

TfrmSegments::~TfrmSegments() {
    // Cleared only while the global still points at this instance, so destroying another instance
    // leaves the registered one in place.
    if (frmSegments == this) frmSegments = nullptr;
}

TfrmMejCosts::~TfrmMejCosts() {
    if (frmMejCosts == this) frmMejCosts = nullptr;
}

}  // namespace velm
