/*
 * A modal dialog that edits one factor and hands back the edited copy; it writes nothing to the
 * database itself. Edit loads a FactorInput into the widgets and runs the dialog. OK goes through
 * accept, which closes only when CheckInput passes, and Result then lays the widget values over
 * the stored copy in factor_. One instance is kept in frmAddFactor and reused across calls.
 * CreateAddFactorDialog registers a lambda with SetFactorEditor that forwards to that instance, so
 * the instance must be created before the factors page asks for an editor.
 */
#include "formAddFactor.h"
#include "core/shell/MainWindow.h"
#include "formFactors.h"
#include "platform/AppMessageBox.h"
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velm {

using namespace model3;

// The single dialog. The destructor clears it, so the registered editor lambda returns nullopt
// once the dialog is gone.
TfrmAddFactor* frmAddFactor = nullptr;

namespace {

// Column indexes of DBFQValues.
enum ValueColumn { kValueColumn = 0, kCodeColumn = 1 };
// Stored data-source names, indexed by cbDataSource position. This order must match the combo
// items added in the constructor and the index chosen in Edit: "Нет" maps to "User", 1 to "Area",
// 2 to "Cost".
const char* const kSources[] = {"User", "Area", "Cost"};

// Sets the object name and returns the same widget, so creating and naming fit in one assignment.
template <class T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

}  // namespace

TfrmAddFactor::TfrmAddFactor(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAddFactor"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    Label1 = named(new QLabel(QStringLiteral("Название фактора стоимости"), this), "Label1");
    edName = named(new QLineEdit(this), "edName");
    edName->setMaxLength(255);
    layout->addWidget(Label1);
    layout->addWidget(edName);

    auto* flags = new QGridLayout;
    cbModeling = named(new QCheckBox(QStringLiteral("Для моделирования"), this), "cbModeling");
    cbUse = named(new QCheckBox(QStringLiteral("Задействовать"), this), "cbUse");
    cbNumeric = named(new QCheckBox(QStringLiteral("Количественный"), this), "cbNumeric");
    Label3 = named(new QLabel(QStringLiteral("Ед. измерения:"), this), "Label3");
    edDimention = named(new QLineEdit(this), "edDimention");
    edDimention->setMaxLength(50);
    Label2 = named(new QLabel(QStringLiteral("Источник данных"), this), "Label2");
    cbDataSource = named(new QComboBox(this), "cbDataSource");
    cbDataSource->addItems({QStringLiteral("Нет"), QStringLiteral("Площадь участка"), QStringLiteral("Стоимость участка")});
    flags->addWidget(cbModeling, 0, 0);
    flags->addWidget(cbUse, 0, 1);
    flags->addWidget(cbNumeric, 1, 0);
    flags->addWidget(Label3, 2, 0);
    flags->addWidget(edDimention, 2, 1);
    flags->addWidget(Label2, 3, 0);
    flags->addWidget(cbDataSource, 3, 1);
    layout->addLayout(flags);

    GroupBox1 = named(new QGroupBox(QStringLiteral("Значения качественного фактора"), this), "GroupBox1");
    auto* values = new QVBoxLayout(GroupBox1);
    DBFQValues = named(new QTableWidget(0, 2, GroupBox1), "DBFQValues");
    DBFQValues->setHorizontalHeaderLabels({QStringLiteral("Значение"), QStringLiteral("Код")});
    DBFQValues->horizontalHeader()->setSectionResizeMode(kValueColumn, QHeaderView::Stretch);
    DBFQValues->setColumnWidth(kCodeColumn, 60);
    DBFQValues->verticalHeader()->setDefaultSectionSize(20);
    DBFQValues->setSelectionMode(QAbstractItemView::SingleSelection);
    values->addWidget(DBFQValues);
    auto* valueButtons = new QHBoxLayout;
    btAdd = named(new QPushButton(QStringLiteral("+"), GroupBox1), "btAdd");
    btDel = named(new QPushButton(QStringLiteral("-"), GroupBox1), "btDel");
    valueButtons->addWidget(btAdd);
    valueButtons->addWidget(btDel);
    valueButtons->addStretch();
    values->addLayout(valueButtons);
    layout->addWidget(GroupBox1, 1);

    auto* buttons = new QHBoxLayout;
    bbOk = named(new QPushButton(QStringLiteral("OK"), this), "bbOk");
    bbCancel = named(new QPushButton(QStringLiteral("Отмена"), this), "bbCancel");
    bbOk->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(bbOk);
    buttons->addWidget(bbCancel);
    layout->addLayout(buttons);

    // clicked fires only on user clicks, not on setChecked, so Edit calls cbNumericClick itself
    // after loading.
    connect(cbNumeric, &QCheckBox::clicked, this, [this] { cbNumericClick(); });
    // activated fires only on a user choice, so the setCurrentIndex in Edit does not overwrite the
    // loaded name.
    connect(cbDataSource, &QComboBox::activated, this, [this] { cbDataSourceSelect(); });
    connect(btAdd, &QPushButton::clicked, this, [this] { btAddClick(); });
    connect(btDel, &QPushButton::clicked, this, [this] { btDelClick(); });
    connect(bbOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
    // OK follows the name text and Delete follows the row count. The setRowCount(0) in Edit also
    // reaches UpdateButtons through rowsRemoved.
    connect(edName, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(DBFQValues->model(), &QAbstractItemModel::rowsInserted, this, [this] { UpdateButtons(); });
    connect(DBFQValues->model(), &QAbstractItemModel::rowsRemoved, this, [this] { UpdateButtons(); });
}

TfrmAddFactor::~TfrmAddFactor() {
    // Clears the global only when it points at this dialog.
    if (frmAddFactor == this) frmAddFactor = nullptr;
}

std::optional<FactorInput> TfrmAddFactor::Edit(const FactorInput& factor, bool addMode, bool typicalView) {
    factor_ = factor;
    typicalView_ = typicalView;
    // In add mode only standart 2 gets the plain title. In edit mode any value above 1 does.
    if (addMode) setWindowTitle(factor.standart != 2 ? QStringLiteral("Добавить типовой фактор") : QStringLiteral("Добавить фактор"));
    else setWindowTitle(factor.standart > 1 ? QStringLiteral("Изменить фактор") : QStringLiteral("Изменить типовой фактор"));
    edName->setText(factor.name);
    cbNumeric->setChecked(factor.numeric);
    cbModeling->setChecked(factor.modeling);
    // Checked for every nonzero standart, 2 included. The box is shown only in the typical view.
    cbUse->setChecked(factor.standart != 0);
    cbUse->setVisible(typicalView);
    edDimention->setText(factor.numeric ? factor.unit : QString());
    // Any source other than "Area" or "Cost", an empty one included, shows index 0 ("Нет").
    const int source = factor.dataSource == QLatin1String("Area") ? 1 : factor.dataSource == QLatin1String("Cost") ? 2 : 0;
    cbDataSource->setCurrentIndex(source);

    // The dialog is reused, so rows from the previous call are cleared first. A nullopt value list
    // then loads as empty. Each value's ID is kept in the UserRole of its text cell.
    DBFQValues->setRowCount(0);
    for (const FactorValueInput& v : factor.values.value_or(std::vector<FactorValueInput>{})) {
        const int row = DBFQValues->rowCount();
        DBFQValues->insertRow(row);
        auto* text = new QTableWidgetItem(v.text);
        text->setData(Qt::UserRole, v.id);
        DBFQValues->setItem(row, kValueColumn, text);
        DBFQValues->setItem(row, kCodeColumn, new QTableWidgetItem(QString::number(v.code)));
    }
    // Applies the numeric or qualitative layout, because setChecked above emitted no clicked
    // signal.
    cbNumericClick();
    UpdateButtons();
    edName->setFocus();
    // Cancel or closing the window gives nullopt. Accepted means CheckInput passed in accept.
    if (exec() != QDialog::Accepted) return std::nullopt;
    return Result();
}

void TfrmAddFactor::cbNumericClick() {
    const bool numeric = cbNumeric->isChecked();
    Label2->setVisible(numeric);
    cbDataSource->setVisible(numeric);
    edDimention->setEnabled(numeric);
    Label3->setEnabled(numeric);
    GroupBox1->setVisible(!numeric);
    adjustSize();
    // A numeric factor hides the values table, so the dialog gets 360×220. A qualitative one gets
    // 360×404.
    resize(360, numeric ? 220 : 404);
}

void TfrmAddFactor::cbDataSourceSelect() {
    // Index 0 leaves the name as typed. Choosing area or cost replaces it with the fixed name of
    // that source.
    if (cbDataSource->currentIndex() == 1) edName->setText(QStringLiteral("Площадь участка (м2)"));
    if (cbDataSource->currentIndex() == 2) edName->setText(QStringLiteral("Стоимость участка (руб.)"));
}

void TfrmAddFactor::btAddClick() {
    const int row = DBFQValues->rowCount();
    DBFQValues->insertRow(row);
    auto* text = new QTableWidgetItem;
    // A new row carries ID 0, the same ID that Values gives a row without a value cell.
    text->setData(Qt::UserRole, qint64(0));
    DBFQValues->setItem(row, kValueColumn, text);
    DBFQValues->setItem(row, kCodeColumn, new QTableWidgetItem);
    // Puts the cursor on the new value cell and opens its editor at once.
    DBFQValues->setCurrentCell(row, kValueColumn);
    DBFQValues->editItem(text);
}

void TfrmAddFactor::btDelClick() {
    const int row = DBFQValues->currentRow();
    // currentRow is -1 when no row is current, and then nothing is removed.
    if (row >= 0) DBFQValues->removeRow(row);
}

void TfrmAddFactor::UpdateButtons() {
    // Any non-empty name enables OK, even spaces only. CheckInput rejects a blank name after
    // trimming.
    bbOk->setEnabled(!edName->text().isEmpty());
    btDel->setEnabled(DBFQValues->rowCount() > 0);
}

std::vector<FactorValueInput> TfrmAddFactor::Values() const {
    std::vector<FactorValueInput> values;
    for (int row = 0; row < DBFQValues->rowCount(); ++row) {
        const QTableWidgetItem* text = DBFQValues->item(row, kValueColumn);
        const QTableWidgetItem* code = DBFQValues->item(row, kCodeColumn);
        bool isNumber = false;
        // A code that is not an integer gives 0. For example, "" or "1a" gives 0, and " 7 " gives
        // 7 after trimming.
        const int c = code ? code->text().trimmed().toInt(&isNumber) : 0;
        // A missing value cell gives ID 0 and empty text.
        values.push_back({text ? text->data(Qt::UserRole).toLongLong() : 0, text ? text->text() : QString(), isNumber ? c : 0});
    }
    return values;
}

bool TfrmAddFactor::CheckInput() {
    if (edName->text().trimmed().isEmpty()) {
        AppMessageBox(QStringLiteral("Введите правильно название фактора!!!"), MB_INFO);
        return false;
    }
    // A numeric factor skips the value checks, since its values are neither shown nor returned.
    if (cbNumeric->isChecked()) return true;
    std::vector<FactorValueInput> values = Values();
    // An empty result means the values passed. Otherwise it is the text shown to the user.
    const QString fault = CheckFactorValues(values);
    // The trimmed texts are shown as they will be stored.
    for (int row = 0; row < DBFQValues->rowCount(); ++row)
        if (QTableWidgetItem* text = DBFQValues->item(row, kValueColumn)) text->setText(values[size_t(row)].text);
    // The texts are written back before the fault is reported, so the table shows what was checked
    // even when OK is refused.
    if (fault.isEmpty()) return true;
    AppMessageBox(fault, MB_INFO);
    return false;
}

void TfrmAddFactor::accept() {
    // On a failed check the dialog stays open with the user's input.
    if (CheckInput()) QDialog::accept();
}

FactorInput TfrmAddFactor::Result() const {
    // Starts from the loaded factor, so fields the dialog does not show keep their values.
    FactorInput f = factor_;
    f.name = edName->text();
    f.numeric = cbNumeric->isChecked();
    f.unit = f.numeric ? edDimention->text() : QString();
    f.modeling = cbModeling->isChecked();
    // standart changes only in the typical view and never for a factor with standart 2. A checked
    // box gives 1, an unchecked one 0.
    if (typicalView_ && factor_.standart != 2) f.standart = cbUse->isChecked() ? 1 : 0;
    // A qualitative factor, or a numeric one without a source, is entered by the user.
    f.dataSource = f.numeric ? QString::fromLatin1(kSources[std::max(0, cbDataSource->currentIndex())]) : kUserDataSource;
    // A numeric factor keeps the values it had (they are not shown for it).
    f.values = f.numeric ? std::nullopt : std::optional(Values());
    return f;
}

TfrmAddFactor* CreateAddFactorDialog(TWndMain* window) {
    // Created once with the main window as parent. Later calls reuse it, but re-register the
    // editor each time.
    if (!frmAddFactor) frmAddFactor = new TfrmAddFactor(window);
    SetFactorEditor([](const FactorInput& factor, bool addMode, bool typicalView) {
        return frmAddFactor ? frmAddFactor->Edit(factor, addMode, typicalView) : std::nullopt;
    });
    return frmAddFactor;
}

}  // namespace velm
