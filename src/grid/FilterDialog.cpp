/*
 * Implements the filter dialog: ten TfrFilter rows stacked in a TfrmFilter, with only the first
 * visible until the rows are chained. SetGrid must run first, because each row lists the grid's
 * filter columns and reads field types and pick lists from the grid's columns. Choosing a field
 * picks the operator list and the value control (date edit or combo, with pick-list entries or
 * Нет/Да), and every change calls back into UpdateOkButton. OK runs FormCloseQuery, which builds
 * each visible row's condition with BuildFilterCondition and joins them with AND/OR into
 * FilterText and FilterParams.
 */
#include "FilterDialog.h"
#include "ColumnLabels.h"
#include "TavDBGrid.h"
#include "platform/AppMessageBox.h"
#include "platform/widgets/DateEdits.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace velm::grid {

TfrmFilter* frmFilter = nullptr;

TfrFilter::TfrFilter(TfrmFilter* owner, QWidget* parent) : QFrame(parent), owner_(owner) {
    // HideChaining later takes 20 pixels off this height for the last row.
    setFixedSize(539, 58);
    Label1 = new QLabel(QStringLiteral("Поле:"), this);
    cbFields = new QComboBox(this);
    cbOp = new QComboBox(this);
    cbData = new QComboBox(this);
    cbData->setEditable(true);
    cbData->setInsertPolicy(QComboBox::NoInsert);
    // Occupies the same rectangle as cbData; cbFieldsSelect shows exactly one of the two for a
    // field.
    dt = new QDateEdit(QDate::currentDate(), this);
    ShowDatesInRussian(dt);
    dt->hide();
    cbNext = new QCheckBox(QStringLiteral("Далее:"), this);
    rbAnd = new QRadioButton(QStringLiteral("И"), this);
    rbOr = new QRadioButton(QStringLiteral("ИЛИ"), this);
    auto* group = new QButtonGroup(this);
    group->addButton(rbAnd);
    group->addButton(rbOr);
    rbAnd->setChecked(true);
    // The И/ИЛИ choice stays disabled until cbNext is checked.
    rbAnd->setEnabled(false);
    rbOr->setEnabled(false);
    for (QComboBox* box : {cbFields, cbOp, cbData}) box->setMaxVisibleItems(12);
    Label1->setGeometry(8, 6, 40, 16);
    cbFields->setGeometry(8, 26, 200, 24);
    cbOp->setGeometry(214, 26, 130, 24);
    cbData->setGeometry(350, 26, 120, 24);
    dt->setGeometry(350, 26, 120, 24);
    cbNext->setGeometry(476, 2, 62, 18);
    rbAnd->setGeometry(476, 20, 60, 18);
    rbOr->setGeometry(476, 38, 60, 18);
    // activated fires only on user choice, so the programmatic index changes in SetGrid and
    // cbFieldsSelect do not re-enter these handlers.
    connect(cbFields, QOverload<int>::of(&QComboBox::activated), this, [this] { cbFieldsSelect(); });
    connect(cbOp, QOverload<int>::of(&QComboBox::activated), this, [this] { cbOpSelect(); });
    connect(cbNext, &QCheckBox::clicked, this, [this] { cbNextClick(); });
}

void TfrFilter::HideChaining() {
    cbNext->hide();
    rbAnd->hide();
    rbOr->hide();
    setFixedHeight(height() - 20);
}

void TfrFilter::SetGrid(TTavDBGrid* grid) {
    const int position = cbFields->currentIndex();
    const bool same = grid == Grid;
    Grid = grid;
    cbFields->clear();
    if (grid)
        for (const ListedColumn& c : FilterColumns(*grid)) cbFields->addItem(c.label, c.col);
    // The previous choice survives only when the grid is the same and the position still exists;
    // otherwise no field is selected.
    cbFields->setCurrentIndex(same && position < cbFields->count() ? position : -1);
}

FilterFieldClass TfrFilter::fieldClass() const {
    const TTavDataColumn* column = Grid && cbFields->currentIndex() >= 0 ? Grid->Column(cbFields->currentData().toInt()) : nullptr;
    const GridField* f = column ? column->Field.Field : nullptr;
    if (!f) return FilterFieldClass::Other;
    // Boolean is tested before the pick-list fallback, so a boolean column with a pick list still
    // counts as Boolean. Only non-text, non-date fields become PickList.
    switch (f->dataType()) {
    case FieldType::WideString: return FilterFieldClass::Text;
    case FieldType::Boolean: return FilterFieldClass::Boolean;
    case FieldType::Date:
    case FieldType::DateTime: return FilterFieldClass::Date;
    default: return column->PickList ? FilterFieldClass::PickList : FilterFieldClass::Other;
    }
}

void TfrFilter::cbFieldsSelect() {
    const TTavDataColumn* column = Grid && cbFields->currentIndex() >= 0 ? Grid->Column(cbFields->currentData().toInt()) : nullptr;
    if (!column) {
        cbOp->clear();
    } else {
        const QStringList ops = FilterOperators(fieldClass());
        // The list is rebuilt only when its size changes, so moving between two fields of the same
        // class keeps the chosen operator. Moving from text (12 codes) to a number (6 codes)
        // resets it.
        if (ops.size() != cbOp->count()) {
            cbOp->clear();
            cbOp->addItems(ops);
            cbOp->setCurrentIndex(-1);
        }
    }
    if (column && column->Field.Field) {
        const bool date = fieldClass() == FilterFieldClass::Date;
        dt->setVisible(date);
        cbData->setVisible(!date);
    }
    cbData->clear();
    cbData->setEditText(QString());
    if (column && column->PickList) {
        // Each entry carries its identifier as item data, which Condition turns into
        // FilterInput::chosenId.
        for (int i = 0; i < column->PickList->count(); ++i)
            cbData->addItem(column->PickList->at(i).text, column->PickList->at(i).id);
    } else if (column && column->Field.Field && column->Field.Field->dataType() == FieldType::Boolean) {
        // These spellings match the Да/Нет test in BuildFilterCondition, which compares them in
        // upper case.
        cbData->addItems({QStringLiteral("Нет"), QStringLiteral("Да")});
    }
    cbData->setCurrentIndex(-1);
    owner_->UpdateOkButton();
}

void TfrFilter::cbOpSelect() { owner_->UpdateOkButton(); }

void TfrFilter::cbNextClick() {
    const bool on = cbNext->isChecked();
    rbAnd->setEnabled(on);
    rbOr->setEnabled(on);
    if (NextRow) {
        if (on) {
            // Only the immediately following row appears. Its own chaining controls follow its own
            // checkbox, and И is preselected.
            NextRow->show();
            NextRow->rbAnd->setEnabled(NextRow->cbNext->isChecked());
            NextRow->rbOr->setEnabled(NextRow->cbNext->isChecked());
            NextRow->rbAnd->setChecked(true);
        } else {
            // Unchecking hides and unchains every later row, so no visible row ever follows a
            // hidden one.
            for (TfrFilter* row = NextRow; row; row = row->NextRow) {
                row->hide();
                row->cbNext->setChecked(false);
                row->rbAnd->setEnabled(false);
                row->rbOr->setEnabled(false);
            }
        }
    }
    owner_->UpdateOkButton();
}

// A value is not required: an empty value with "равно"/"не равно" becomes a NULL test.
bool TfrFilter::Complete() const { return cbFields->currentIndex() >= 0 && cbOp->currentIndex() >= 0; }

FilterSql TfrFilter::Condition(const QString& paramName) {
    const TTavDataColumn* column = Grid && cbFields->currentIndex() >= 0 ? Grid->Column(cbFields->currentData().toInt()) : nullptr;
    // No field yields a FilterSql with ok false and no error, so FormCloseQuery keeps the dialog
    // open without a message.
    if (!column || !column->Field.Field) return {};
    const QString typed = cbData->currentText();
    // Typed text joins the value list as an entry without item data, so the lookup below yields
    // chosenId -1 for it. Only an exact match of a pick-list entry supplies an identifier.
    if (!typed.isEmpty() && cbData->findText(typed, Qt::MatchExactly) < 0) cbData->addItem(typed);
    FilterInput in;
    in.fieldName = column->Field.Field->fieldName();
    in.cls = fieldClass();
    in.op = cbOp->currentIndex();
    in.value = typed;
    const int chosen = cbData->findText(typed, Qt::MatchExactly);
    const QVariant id = chosen >= 0 ? cbData->itemData(chosen) : QVariant();
    in.chosenId = id.isValid() ? id.toInt() : -1;
    in.date = dt->date();
    return BuildFilterCondition(in, paramName);
}

TfrmFilter::TfrmFilter(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Фильтр"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Panel1 = new QWidget(this);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), Panel1);
    BitBtn2 = new QPushButton(QStringLiteral("Отмена"), Panel1);
    BitBtn1->setEnabled(false);
    BitBtn1->setDefault(true);
    auto* buttons = new QHBoxLayout(Panel1);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    for (int i = 0; i < 10; ++i) {
        // Each row gets the dialog both as owner, for UpdateOkButton callbacks, and as parent.
        Rows[size_t(i)] = new TfrFilter(this, this);
        Rows[size_t(i)]->setObjectName(i == 0 ? QStringLiteral("frFilter0") : QStringLiteral("frFilter%1").arg(i));
        Rows[size_t(i)]->ButtonPanel = Panel1;
        layout->addWidget(Rows[size_t(i)]);
        if (i > 0) {
            // Rows form a singly linked chain through NextRow, which cbNextClick walks to hide the
            // tail.
            Rows[size_t(i - 1)]->NextRow = Rows[size_t(i)];
            Rows[size_t(i)]->hide();
        }
    }
    Rows[9]->HideChaining();
    layout->addWidget(Panel1);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmFilter::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmFilter::reject);
}

void TfrmFilter::SetGrid(TTavDBGrid* grid) {
    for (TfrFilter* row : Rows) row->SetGrid(grid);
}

void TfrmFilter::UpdateOkButton() {
    bool ok = true;
    for (TfrFilter* row : Rows)
        if (!row->isHidden() && !row->Complete()) ok = false;
    BitBtn1->setEnabled(ok);
}

bool TfrmFilter::FormCloseQuery() {
    QString text;
    QMap<QString, QVariant> params;
    int n = 0;
    for (TfrFilter* row : Rows) {
        if (row->isHidden()) continue;
        if (!row->Complete()) return false;
        // Parameters are numbered by visible row order (flt1, flt2, …), so names never collide
        // across rows.
        const FilterSql c = row->Condition(QStringLiteral("flt%1").arg(++n));
        if (!c.ok) {
            if (!c.error.isEmpty()) AppMessageBox(c.error, MB_ERROR);
            return false;
        }
        text += c.text;
        for (auto it = c.params.begin(); it != c.params.end(); ++it) params.insert(it.key(), it.value());
        // The last row's hidden checkbox is skipped. Example: row 1 checked with ИЛИ gives "A =
        // :flt1 OR B <> :flt2". No parentheses are added between rows, so AND binds tighter than
        // OR within FilterText.
        if (row->cbNext->isChecked() && !row->cbNext->isHidden())
            text += row->rbOr->isChecked() ? QStringLiteral(" OR ") : QStringLiteral(" AND ");
    }
    FilterText = text;
    FilterParams = params;
    return true;
}

void TfrmFilter::accept() {
    // Both the OK button and the default-button Enter key go through this check.
    if (FormCloseQuery()) QDialog::accept();
}

}  // namespace velm::grid
