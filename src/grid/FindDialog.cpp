/*
 * Provides a non-modal find dialog that walks the grid's dataset record by record, comparing one
 * column's display text with the sought value. TabControlChange rebuilds the column list on show
 * and on column choice, and decides which input carries the value: free text, a pick-list combo,
 * or an address picker for the KLADRAddress column. Every change to the criteria passes through
 * cbFindChange, which sets Restart, so the next btFindClick starts a fresh search instead of
 * continuing past the last hit. The search may run long; it repaints and accepts cancellation
 * about every 100 ms, with searching_ and cancel_ shared between btFindClick and btCancelClick.
 */
#include "FindDialog.h"
#include "AddressPicker.h"
#include "ColumnLabels.h"
#include "TavDBGrid.h"
#include "platform/AppMessageBox.h"
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace velm::grid {

TfrmFind* frmFind = nullptr;

// The mode order matches the cbCompare items, and btFindClick casts the combo index directly to
// FindCompare.
bool FindMatches(const QString& s, const QString& c, FindCompare mode, bool caseSensitive) {
    // An empty needle against an empty field counts as a match in every mode.
    if (s.isEmpty() && c.isEmpty()) return true;
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    switch (mode) {
    case FindCompare::AnyPart: return c.contains(s, cs);
    case FindCompare::WholeField: return c.compare(s, cs) == 0;
    case FindCompare::FromStart: return c.startsWith(s, cs);
    }
    return false;
}

TfrmFind::TfrmFind(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Поиск и замена"));
    // Non-modal, so the user can keep working in the grid between "Найти далее" clicks.
    setModal(false);
    TabControl = new QTabBar(this);
    TabControl->addTab(QStringLiteral("          Поиск          "));
    Label3 = new QLabel(QStringLiteral("Поиск в"), this);
    cbWhere = new QComboBox(this);
    Label1 = new QLabel(QStringLiteral("Что искать"), this);
    cbFind = new QComboBox(this);
    cbFind->setEditable(true);
    cbFind->setInsertPolicy(QComboBox::NoInsert);
    cbLinkFind = new QComboBox(this);
    cbLinkFind->setEditable(true);
    cbLinkFind->setInsertPolicy(QComboBox::NoInsert);
    Label4 = new QLabel(QStringLiteral("Совпадение"), this);
    cbCompare = new QComboBox(this);
    cbCompare->addItems({QStringLiteral("С любой частью поля"), QStringLiteral("Поля целиком"), QStringLiteral("С начала поля")});
    Label5 = new QLabel(QStringLiteral("Просмотр"), this);
    cbWatch = new QComboBox(this);
    cbWatch->addItems({QStringLiteral("Все"), QStringLiteral("Вниз"), QStringLiteral("Вверх")});
    cbCaseSens = new QCheckBox(QStringLiteral("С учетом регистра"), this);
    btFind = new QPushButton(QStringLiteral("Найти далее"), this);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    pb = new QProgressBar(this);
    pb->setTextVisible(false);

    auto* form = new QGridLayout;
    form_ = form;
    form->addWidget(Label3, 0, 0);
    form->addWidget(cbWhere, 0, 1);
    form->addWidget(Label1, 1, 0);
    form->addWidget(cbFind, 1, 1);
    form->addWidget(cbLinkFind, 2, 1);
    form->addWidget(Label4, 3, 0);
    form->addWidget(cbCompare, 3, 1);
    form->addWidget(Label5, 4, 0);
    form->addWidget(cbWatch, 4, 1);
    form->addWidget(cbCaseSens, 5, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btFind);
    buttons->addWidget(btCancel);
    buttons->addStretch();
    auto* body = new QHBoxLayout;
    body->addLayout(form, 1);
    body->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TabControl);
    layout->addLayout(body);
    layout->addWidget(pb);

    connect(cbWhere, QOverload<int>::of(&QComboBox::activated), this, [this] { TabControlChange(); });
    for (QComboBox* box : {cbFind, cbLinkFind}) {
        connect(box, &QComboBox::editTextChanged, this, [this] { cbFindChange(); });
        connect(box, QOverload<int>::of(&QComboBox::activated), this, [this] { cbFindChange(); });
    }
    for (QComboBox* box : {cbCompare, cbWatch})
        connect(box, QOverload<int>::of(&QComboBox::activated), this, [this] { cbFindChange(); });
    connect(cbCaseSens, &QCheckBox::clicked, this, [this] { cbFindChange(); });
    connect(btFind, &QPushButton::clicked, this, [this] { btFindClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
}

void TfrmFind::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    TabControlChange();
}

int TfrmFind::searchedColumn() const { return cbWhere->currentIndex() >= 0 ? cbWhere->currentData().toInt() : -1; }

void TfrmFind::TabControlChange() {
    if (Grid) {
        const QString remembered = cbWhere->currentText();
        cbWhere->clear();
        for (int c = 0; c < Grid->GetColCount(); ++c) {
            const TTavDataColumn* column = Grid->Column(c);
            const GridField* f = column ? column->Field.Field : nullptr;
            // Columns without a field, the "No" column, and columns of zero width are not offered.
            // Item data is the grid column index.
            if (!f || f->fieldName() == QLatin1String("No") || Grid->ColWidth(c) <= 0) continue;
            cbWhere->addItem(OneLineLabel(f->displayLabel()), c);
        }
        if (cbWhere->count() == 0) {
            btFind->setEnabled(false);
        } else {
            // The previous choice is found again by its label; otherwise the first column is
            // taken.
            const int at = remembered.isEmpty() ? -1 : cbWhere->findText(remembered, Qt::MatchExactly);
            cbWhere->setCurrentIndex(at >= 0 ? at : 0);
        }
        TTavDataColumn* column = Grid->Column(searchedColumn());
        if (column && column->PickList) {
            // Let the page narrow the pick list to the current record.
            const int previous = Grid->Col();
            Grid->MoveColRow(searchedColumn(), Grid->Row(), true, true);
            Grid->LoadPickList();
            // The grid's current column is restored once the pick list is loaded for the searched
            // column.
            Grid->MoveColRow(previous, Grid->Row(), true, true);
            cbLinkFind->clear();
            cbLinkFind->setEditText(QString());
            cbLinkFind->addItems(column->PickList->texts());
            cbLinkFind->setCurrentIndex(-1);
        }
    }
    const TTavDataColumn* column = Grid ? Grid->Column(searchedColumn()) : nullptr;
    const bool pick = column && column->PickList;
    // The address column is searched by the address text of a code picked in the tree.
    const bool address = !pick && column && column->Field.Field &&
                         column->Field.Field->fieldName() == QLatin1String("KLADRAddress") && showAddressPicker(true);
    if (!address) showAddressPicker(false);
    cbFind->setVisible(!pick && !address);
    // Label1 labels whichever of the three value inputs is shown.
    Label1->setVisible(true);
    cbLinkFind->setVisible(pick);
    Label4->setVisible(!pick);
    cbCompare->setVisible(!pick);
    cbCaseSens->setVisible(!pick);
    cbFindChange();
}

void TfrmFind::cbFindChange() {
    Restart = true;
    bool enabled = cbWhere->currentIndex() >= 0;
    // isVisibleTo(this) answers by this dialog's own settings, so the check holds even while the
    // dialog is hidden.
    if (cbLinkFind->isVisibleTo(this)) {
        const QString t = cbLinkFind->currentText().trimmed();
        // Typed text that is not an exact pick-list entry disables searching, since searchValue
        // would return an empty value for it.
        if (!t.isEmpty() && cbLinkFind->findText(cbLinkFind->currentText(), Qt::MatchExactly) < 0) enabled = false;
    }
    btFind->setEnabled(enabled);
}

bool TfrmFind::showAddressPicker(bool show) {
    // The picker is placed in the form cell of cbFind (row 1, column 1), which TabControlChange
    // hides when the picker is shown.
    if (show && PlaceAddressPicker(picker_, this, form_, 1, 1, QStringLiteral("frmKLADRFind"))) frmKLADRFind = picker_.widget;
    if (frmKLADRFind) frmKLADRFind->setVisible(show);
    return frmKLADRFind != nullptr;
}

QString TfrmFind::searchValue() {
    // An address is searched by the text the picker's text callback returns, or an empty value
    // when there is none.
    if (frmKLADRFind && frmKLADRFind->isVisibleTo(this)) return picker_.text ? picker_.text() : QString();
    if (cbLinkFind->isVisibleTo(this)) {
        const int at = cbLinkFind->findText(cbLinkFind->currentText(), Qt::MatchExactly);
        return at >= 0 ? cbLinkFind->itemText(at) : QString();
    }
    const QString text = cbFind->currentText();
    if (!text.isEmpty() && cbFind->findText(text, Qt::MatchExactly) < 0) {
        // Blocking signals keeps this history change from reaching cbFindChange and setting
        // Restart in the middle of a find-next.
        const QSignalBlocker block(cbFind);
        cbFind->addItem(text);
        cbFind->setEditText(text);
    }
    return text;
}

void TfrmFind::btCancelClick() {
    if (searching_) cancel_ = true;   // stops a long search; the dialog stays
    else close();
}

bool TfrmFind::btFindClick() {
    // searching_ refuses a second search started by a click that processEvents delivered during
    // the loop.
    if (!Grid || searching_) return false;
    GridDataSet* ds = Grid->DataSet();
    const int col = searchedColumn();
    TTavDataColumn* column = Grid->Column(col);
    if (!ds || !ds->active() || !column) return false;
    const QString s = searchValue();
    const FindCompare mode = FindCompare(std::max(cbCompare->currentIndex(), 0));
    // Matching is case-sensitive when the checkbox is checked or hidden, which includes pick-list
    // and address searches.
    const bool caseSensitive = !(cbCaseSens->isVisibleTo(this) && !cbCaseSens->isChecked());
    const FindDirection direction = FindDirection(std::max(cbWatch->currentIndex(), 0));
    const bool up = direction == FindDirection::Up;
    // A case-insensitive search upper-cases both sides and then compares them case-sensitively.
    const QString needle = caseSensitive ? s : s.toUpper();

    pb->setRange(0, ds->recordCount());
    // The grid moves to the searched column, so the record where the walk stops is shown with that
    // cell current.
    Grid->MoveColRow(col, Grid->Row(), true, true);
    searching_ = true;
    cancel_ = false;
    bool found = false;
    {
        ControlsDisabled suspended(ds);
        bool atEnd = false;
        if (Restart) {
            // On a restart, "Все" begins at the first record, while "Вниз"/"Вверх" begin at the
            // current record and test it too.
            if (direction == FindDirection::All) ds->first();
            Restart = false;
            atEnd = ds->isEmpty();
        } else {
            // When continuing, the walk steps off the current record first, so the last match is
            // not found again.
            up ? ds->prior() : ds->next();
            atEnd = up ? ds->bof() : ds->eof();
        }
        // A long search lets the window repaint and the cancel button act now and then.
        QElapsedTimer sinceYield;
        sinceYield.start();
        while (!atEnd && !cancel_) {
            const QString text = column->Field.GetDisplayText();
            // On a match the loop leaves the dataset on that record.
            if (caseSensitive ? FindMatches(needle, text, mode, true) : FindMatches(needle, text.toUpper(), mode, true)) {
                found = true;
                break;
            }
            up ? ds->prior() : ds->next();
            atEnd = up ? ds->bof() : ds->eof();
            if (sinceYield.elapsed() > 100) {
                pb->setValue(ds->recNo() - 1);
                QCoreApplication::processEvents();
                sinceYield.restart();
            }
        }
        // Clamped at 0 so that an empty dataset or a stop before the first record never sets a
        // negative progress value.
        pb->setValue(std::max(ds->recNo() - 1, 0));
    }
    searching_ = false;
    // A cancelled search ends without a message; an exhausted one reports that nothing was found.
    if (!found && !cancel_) AppMessageBox(QStringLiteral("Поиск закончен! Соответствие не обнаружено."), MB_INFO);
    return found;
}

}  // namespace velm::grid
