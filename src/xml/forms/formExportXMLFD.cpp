/*
 * Edits the settings of the data fund export and starts that export. Each time the dialog is
 * shown, it first sets default dates. LoadFields then fills the edits, the executor choice, the
 * dates that parse and the appraiser grid from the FdFields table, keyed by each widget's object
 * name. On hiding, SaveFields writes back the changes that IsChanged detects, and only for the
 * administrator. The appraiser grid sgO has two states, kept in AppraisersEditable, which
 * SetAppraiserRows and the add, delete and paste handlers switch between. Export checks the fields
 * with FieldRefusal, asks for a folder, packs Settings and the subgroup conditions into a request
 * and hands it to the progress dialog.
 */
#include "xml/forms/formExportXMLFD.h"
#include "platform/db/DbErrorText.h"

#include "xml/forms/DialogControls.h"
#include "xml/forms/formProgressFD.h"

#include "core/DataMode.h"
#include "core/DataModuleFunctions.h"
#include "core/ProjectVars.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/formLogin.h"
#include "platform/AppMessageBox.h"
#include "platform/db/Connection.h"
#include "xml/exchange/DataFundModel.h"

#include <QClipboard>
#include <QDateEdit>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace velm {

// Global instance; the destructor resets it only when it is the dialog being destroyed.
TfrmExportXMLFD* frmExportXMLFD = nullptr;

namespace {

// An OGRN is 13 digits: this is both the length limit of the two OGRN edits and, in the
// constructor, the sign that gives them the narrower width.
constexpr int kOgrnLength = 13;
constexpr int kValueLength = 255;  // FdFields.Value
const QString kDateFormat = QStringLiteral("dd.MM.yyyy");

// Passes the length limit on to NamedEdit; the constructor later reads maxLength() back to size
// the fields.
QLineEdit* Edit(QWidget* parent, const char* name, int maxLength = kValueLength)
{
    return NamedEdit(parent, name, maxLength);
}

QTableWidgetItem* Cell(const QString& text, bool editable)
{
    auto* item = new QTableWidgetItem(text);
    // Adds or strips ItemIsEditable from the default flags, so a read-only cell can still be
    // selected.
    item->setFlags(editable ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
    return item;
}

QString CellText(const QTableWidget* grid, int row, int column)
{
    const QTableWidgetItem* item = grid->item(row, column);
    // A cell that was never given an item yields an empty string instead of a null dereference;
    // btAddOClick relies on this for the row it has just added.
    return item ? item->text() : QString();
}

// "d.m.yyyy" as stored; an invalid date when the text is not three numbers.
QDate StoredDate(const QString& text)
{
    // Text like "a.b" or "a.b.c.d" has the wrong number of parts and gives an invalid date at
    // once.
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 3)
        return {};
    bool d = false, m = false, y = false;
    // QDate takes year, month, day, so the parts go in the reverse of their written order; a value
    // out of range, such as month 13, gives an invalid date that callers reject with isValid().
    const QDate date(parts[2].toInt(&y), parts[1].toInt(&m), parts[0].toInt(&d));
    // A part that is not a number makes toInt fail, and the date is then invalid even if the
    // values would form one.
    return d && m && y ? date : QDate();
}

}  // namespace

TfrmExportXMLFD::TfrmExportXMLFD(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmExportXMLFD"));
    setWindowTitle(QStringLiteral("Выгрузка в Фонд данных ГКО"));
    setModal(true);

    dtpDateValuation = NamedDatePicker(this, "dtpDateValuation");
    dtpDateDoc = NamedDatePicker(this, "dtpDateDoc");
    dtpStarted = NamedDatePicker(this, "dtpStarted");
    dtpStopped = NamedDatePicker(this, "dtpStopped");
    dtpReportDate = NamedDatePicker(this, "dtpReportDate");
    edNDoc = Edit(this, "edNDoc");
    edNameDoc = Edit(this, "edNameDoc");
    edCustomerName = Edit(this, "edCustomerName");
    edCustomerCodeOGRN = Edit(this, "edCustomerCodeOGRN", kOgrnLength);
    edCustomerAddress = Edit(this, "edCustomerAddress");
    rbJuridic = new QRadioButton(QStringLiteral("Юридическое лицо"), this);
    rbJuridic->setObjectName(QStringLiteral("rbJuridic"));
    rbIndividual = new QRadioButton(QStringLiteral("Индивидуальный предприниматель"), this);
    rbIndividual->setObjectName(QStringLiteral("rbIndividual"));
    rbJuridic->setChecked(true);
    gbUr = new QGroupBox(this);
    gbUr->setObjectName(QStringLiteral("gbUr"));
    gbInd = new QGroupBox(this);
    gbInd->setObjectName(QStringLiteral("gbInd"));
    edJuridicName = Edit(gbUr, "edJuridicName");
    edJuridicCodeOGRN = Edit(gbUr, "edJuridicCodeOGRN", kOgrnLength);
    edJuridicAddress = Edit(gbUr, "edJuridicAddress");
    edIndividualSurname = Edit(gbInd, "edIndividualSurname");
    edIndividualFirst = Edit(gbInd, "edIndividualFirst");
    edIndividualPatronymic = Edit(gbInd, "edIndividualPatronymic");
    edIndividualAddress = Edit(gbInd, "edIndividualAddress");
    edReportNumber = Edit(this, "edReportNumber");

    // Created with one row; SetAppraiserRows below fills it with items, since a new table has
    // none.
    sgO = new QTableWidget(1, 5, this);
    sgO->setObjectName(QStringLiteral("sgO"));
    sgO->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Фамилия *"), QStringLiteral("Имя *"),
                                    QStringLiteral("Отчество"), QStringLiteral("Наименование ГБУ *")});
    sgO->verticalHeader()->hide();
    // The number column fits its digits; the name columns share the rest, the institution twice.
    sgO->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    for (int c = 1; c < 5; ++c)
        sgO->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Stretch);
    sgO->setMinimumSize(520, 110);
    // Lets eventFilter catch the paste shortcut on the table.
    sgO->installEventFilter(this);
    // Starts in the no-appraiser state: one blank, read-only row with no number.
    SetAppraiserRows(1, false);
    btAddO = new QPushButton(QStringLiteral("+"), this);
    btAddO->setObjectName(QStringLiteral("btAddO"));
    btDelO = new QPushButton(QStringLiteral("-"), this);
    btDelO->setObjectName(QStringLiteral("btDelO"));
    btExport = new QPushButton(QStringLiteral("Выгрузить в XML"), this);
    btExport->setObjectName(QStringLiteral("btExport"));

    // Layout.
    auto* act = new QGroupBox(QStringLiteral("Сведения об акте о проведении ГКО"), this);
    auto* actForm = new QFormLayout(act);
    actForm->addRow(QStringLiteral("Дата принятия Акта  *"), dtpDateDoc);
    actForm->addRow(QStringLiteral("Номер Акта *"), edNDoc);
    actForm->addRow(QStringLiteral("Наименование Акта"), edNameDoc);
    actForm->addRow(QStringLiteral("Дата начала (01.01.Год проведения работ)"), dtpStarted);
    actForm->addRow(QStringLiteral("Дата завершения (31.12.Год проведения работ)"), dtpStopped);
    auto* procedure = new QGroupBox(QStringLiteral("Сведения о процедуре ГКО"), this);
    (new QVBoxLayout(procedure))->addWidget(act);

    auto* customer = new QGroupBox(QStringLiteral("Заказчик"), this);
    auto* customerForm = new QFormLayout(customer);
    customerForm->addRow(QStringLiteral("Полное наименование *"), edCustomerName);
    customerForm->addRow(QStringLiteral("Код ОГРН *"), edCustomerCodeOGRN);
    customerForm->addRow(QStringLiteral("Местонахождение (адрес) *"), edCustomerAddress);

    auto* urForm = new QFormLayout(gbUr);
    urForm->addRow(new QLabel(QStringLiteral("Полное наименование *"), gbUr), edJuridicName);
    urForm->addRow(new QLabel(QStringLiteral("Код ОГРН *"), gbUr), edJuridicCodeOGRN);
    urForm->addRow(new QLabel(QStringLiteral("Местонахождение (адрес) *"), gbUr), edJuridicAddress);
    auto* indForm = new QFormLayout(gbInd);
    indForm->addRow(new QLabel(QStringLiteral("Фамилия *"), gbInd), edIndividualSurname);
    indForm->addRow(new QLabel(QStringLiteral("Имя *"), gbInd), edIndividualFirst);
    indForm->addRow(new QLabel(QStringLiteral("Отчество"), gbInd), edIndividualPatronymic);
    indForm->addRow(new QLabel(QStringLiteral("Местонахождение (адрес) *"), gbInd), edIndividualAddress);
    auto* executor = new QGroupBox(QStringLiteral("Исполнитель"), this);
    auto* executorLayout = new QVBoxLayout(executor);
    executorLayout->addWidget(rbJuridic);
    executorLayout->addWidget(gbUr);
    executorLayout->addWidget(rbIndividual);
    executorLayout->addWidget(gbInd);

    auto* staff = new QGroupBox(QStringLiteral("Сотрудники ГБУ"), this);
    auto* staffLayout = new QHBoxLayout(staff);
    auto* staffButtons = new QVBoxLayout;
    staffButtons->addWidget(btAddO);
    staffButtons->addWidget(btDelO);
    staffButtons->addStretch();
    staffLayout->addWidget(sgO, 1);
    staffLayout->addLayout(staffButtons);
    auto* report = new QGroupBox(QStringLiteral("Реквизиты отчета"), this);
    auto* reportLayout = new QVBoxLayout(report);
    auto* reportForm = new QFormLayout;
    reportForm->addRow(QStringLiteral("Дата создания отчета  *"), dtpReportDate);
    reportForm->addRow(QStringLiteral("Номер отчета *"), edReportNumber);
    reportLayout->addLayout(reportForm);
    reportLayout->addWidget(staff);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Дата, на которую определена кадастровая стоимость ОН *"), this));
    top->addWidget(dtpDateValuation);
    top->addStretch();
    auto* left = new QVBoxLayout;
    left->addWidget(procedure);
    left->addWidget(customer);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(executor);
    right->addWidget(report);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btExport);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(columns);
    layout->addLayout(bottom);

    // The executor choice counts as a change for IsChanged; edits need no connection here because
    // their own modified flag tracks them.
    for (QRadioButton* rb : {rbJuridic, rbIndividual})
        connect(rb, &QRadioButton::clicked, this, [this] {
            Changed = true;
            UpdateExecutorControls();
        });
    // Date changes mark the form changed; the defaults set in showEvent fire this too, and
    // LoadFields clears it again.
    for (QDateEdit* d : Dates())
        connect(d, &QDateEdit::dateChanged, this, [this] { Changed = true; });
    connect(btAddO, &QPushButton::clicked, this, [this] { btAddOClick(); });
    connect(btDelO, &QPushButton::clicked, this, [this] { btDelOClick(); });
    connect(btExport, &QPushButton::clicked, this, [this] { btExportClick(); });
    // Texts get room to be read: every form lets its edits grow, and a long label puts its
    // field below it, so that the dialog fits a 1280 x 800 screen.
    for (QFormLayout* form : findChildren<QFormLayout*>()) {
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    }
    for (QLineEdit* e : Edits())
        e->setMinimumWidth(e->maxLength() == kOgrnLength ? 140 : 240);
    // Enables only the group of the checked executor kind, the legal entity at first.
    UpdateExecutorControls();
}

TfrmExportXMLFD::~TfrmExportXMLFD()
{
    // Clears the global only while it still points here, so a newer instance stays registered.
    if (frmExportXMLFD == this)
        frmExportXMLFD = nullptr;
}

// Each object name is the key of its value in FdFields, so renaming an edit loses its stored
// value; LoadFields, SaveFields and IsChanged all walk this list.
std::vector<QLineEdit*> TfrmExportXMLFD::Edits() const
{
    return {edNDoc, edNameDoc, edCustomerName, edCustomerCodeOGRN, edCustomerAddress, edJuridicName, edJuridicCodeOGRN,
            edJuridicAddress, edIndividualSurname, edIndividualFirst, edIndividualPatronymic, edIndividualAddress,
            edReportNumber};
}

// As with Edits, the object names are the FdFields keys of the stored dates.
std::vector<QDateEdit*> TfrmExportXMLFD::Dates() const
{
    return {dtpDateValuation, dtpDateDoc, dtpStarted, dtpStopped, dtpReportDate};
}

// Rebuilds every cell. The text of rows that existed before is kept only when the new state is
// editable, so switching to read-only clears the grid. The count never drops below one. Example:
// two filled rows and SetAppraiserRows(4, true) keep both and add empty rows numbered 3 and 4.
void TfrmExportXMLFD::SetAppraiserRows(int rows, bool editable)
{
    AppraisersEditable = editable;
    const int old = sgO->rowCount();
    sgO->setRowCount(std::max(rows, 1));
    for (int r = 0; r < sgO->rowCount(); ++r)
        for (int c = 0; c < 5; ++c) {
            const QString text = r < old && editable ? CellText(sgO, r, c) : QString();
            sgO->setItem(r, c, Cell(text, editable && c > 0));
        }
    if (editable)
        NumberAppraisers();
}

void TfrmExportXMLFD::NumberAppraisers()
{
    // Rewrites column 0 with 1-based numbers; needed after rows are added, removed or rebuilt.
    for (int r = 0; r < sgO->rowCount(); ++r)
        sgO->setItem(r, 0, Cell(QString::number(r + 1), false));
}

void TfrmExportXMLFD::UpdateExecutorControls()
{
    // Only the chosen executor's fields take input; FieldRefusal likewise checks the executor OGRN
    // only for a legal entity.
    const bool juridic = rbJuridic->isChecked();
    gbUr->setEnabled(juridic);
    gbInd->setEnabled(!juridic);
}

void TfrmExportXMLFD::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Defaults come first, then LoadFields replaces each date that has a valid stored value; with
    // no connection the defaults stay.
    const QDate today = QDate::currentDate();
    dtpDateDoc->setDate(today);
    dtpStarted->setDate(QDate(today.year(), 1, 1));
    dtpStopped->setDate(QDate(today.year(), 12, 31));
    // The results export proposes the same date: the two files handed over agree unless changed.
    dtpDateValuation->setDate(ProjectValuationDate());
    dtpReportDate->setDate(today);
    LoadFields();
}

void TfrmExportXMLFD::hideEvent(QHideEvent* e)
{
    // Saving runs on every way of closing, before the base class hides the dialog; IsChanged is
    // false with no connection, so nothing is written then.
    if (IsChanged())
        SaveFields();
    QDialog::hideEvent(e);
}

void TfrmExportXMLFD::LoadFields()
{
    // Called before the early return, so the group enabling matches the radio buttons even without
    // a project.
    UpdateExecutorControls();
    if (!dm || !dm->Connected())
        return;
    // All stored pairs are read at once; a missing key yields null from `value`, which differs
    // from a stored empty string.
    std::map<QString, QString> stored;
    db::Statement rows = dm->ADOConnection.prepare(QStringLiteral("SELECT Field, Value FROM FdFields"));
    while (rows.step())
        stored[rows.text(0)] = rows.text(1);
    const auto value = [&stored](const QString& key) -> const QString* {
        const auto it = stored.find(key);
        return it == stored.end() ? nullptr : &it->second;
    };
    for (QLineEdit* e : Edits()) {
        const QString* v = value(e->objectName());
        // An edit with no stored value is emptied, so text from an earlier showing does not
        // survive; setModified(false) makes IsChanged see only later typing.
        e->setText(v ? *v : QString());
        e->setModified(false);
    }
    // With no choice stored the legal entity stays chosen: its fields are the ones enabled.
    const QString* individual = value(rbIndividual->objectName());
    (individual && *individual == QLatin1String("true") ? rbIndividual : rbJuridic)->setChecked(true);
    UpdateExecutorControls();
    // A date is replaced only by a stored value that StoredDate accepts; otherwise the showEvent
    // default stays.
    for (QDateEdit* d : Dates())
        if (const QString* v = value(d->objectName()); v && StoredDate(*v).isValid())
            d->setDate(StoredDate(*v));
    // sgORows holds the row count plus one, and 1 or no value means no appraiser. Example: a value
    // of 3 gives two editable rows, read from keys "sgO 1:1" through "sgO 4:2", column first, row
    // 1-based.
    const QString* count = value(QStringLiteral("sgORows"));
    const int n = count ? count->toInt() : 0;
    if (n < 2) {
        SetAppraiserRows(1, false);
    } else {
        SetAppraiserRows(n - 1, true);
        for (int r = 0; r < n - 1; ++r)
            for (int c = 1; c <= 4; ++c)
                if (const QString* v = value(QStringLiteral("sgO %1:%2").arg(c).arg(r + 1)))
                    sgO->item(r, c)->setText(*v);
    }
    // The setDate calls above fire dateChanged, which sets Changed; clearing it last keeps a plain
    // load from counting as a change.
    Changed = false;
}

void TfrmExportXMLFD::SaveFields()
{
    // The fields are kept in the project, which only the administrator changes: a user's
    // export takes what the dialog shows (Settings) and stores nothing.
    if (!dm || !dm->Connected() || !IsAdmin)
        return;
    // Every value is gathered first, so that the upserts below run in one transaction.
    std::vector<std::pair<QString, QString>> pairs;
    for (QLineEdit* e : Edits())
        pairs.emplace_back(e->objectName(), e->text());
    for (QRadioButton* rb : {rbJuridic, rbIndividual})
        pairs.emplace_back(rb->objectName(), rb->isChecked() ? QStringLiteral("true") : QStringLiteral("false"));
    for (QDateEdit* d : Dates())
        pairs.emplace_back(d->objectName(), d->date().toString(kDateFormat));
    // Count plus one in the editable state, so a single appraiser is stored as 2 and "1" stays
    // free to mean none.
    pairs.emplace_back(QStringLiteral("sgORows"), AppraisersEditable ? QString::number(sgO->rowCount() + 1) : QStringLiteral("1"));
    if (AppraisersEditable)
        for (int r = 0; r < sgO->rowCount(); ++r)
            for (int c = 1; c <= 4; ++c)
                pairs.emplace_back(QStringLiteral("sgO %1:%2").arg(c).arg(r + 1), CellText(sgO, r, c).left(kValueLength));
    db::Connection& c = dm->ADOConnection;
    db::Transaction transaction(c);
    // The upsert overwrites fields already stored and adds missing ones; keys of rows deleted
    // since an earlier save stay in the table, and LoadFields ignores them because it reads only
    // sgORows - 1 rows.
    for (const auto& [field, value] : pairs)
        c.exec(QStringLiteral("INSERT INTO FdFields (Field, Value) VALUES (?1, ?2) "
                              "ON CONFLICT(Field) DO UPDATE SET Value = excluded.Value"),
               {field, value});
    transaction.commit();
    // The modified flags and Changed are cleared only after the commit.
    for (QLineEdit* e : Edits())
        e->setModified(false);
    Changed = false;
}

bool TfrmExportXMLFD::IsChanged() const
{
    // Without a connected project nothing can be saved, so nothing counts as changed.
    if (!dm || !dm->Connected())
        return false;
    const std::vector<QLineEdit*> edits = Edits();
    return Changed || std::any_of(edits.begin(), edits.end(), [](QLineEdit* e) { return e->isModified(); });
}

void TfrmExportXMLFD::btAddOClick()
{
    // In the read-only state the blank row itself becomes the first appraiser, instead of a second
    // row being added.
    if (AppraisersEditable)
        sgO->setRowCount(sgO->rowCount() + 1);
    // Rebuilding keeps the text of the existing rows; the row just added has no items yet, so it
    // comes out empty and is numbered last.
    SetAppraiserRows(sgO->rowCount(), true);
    Changed = true;
}

void TfrmExportXMLFD::PasteAppraisers(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    // CR LF line ends are reduced to LF ones.
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    // A final newline would otherwise add an empty last line and an extra row.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return;
    // With no current row the paste starts at the top; in the read-only state it always starts on
    // the blank row.
    const int firstRow = AppraisersEditable ? std::max(sgO->currentRow(), 0) : 0;
    // Pasting never writes into the number column: a current column of 0, or none, starts at
    // column 1.
    const int firstColumn = std::clamp(sgO->currentColumn(), 1, 4);
    // Grows the grid to hold every line, keeps existing texts and makes it editable. Example:
    // three lines pasted at row index 1 of a two-row grid give max(2, 1 + 3) = 4 rows.
    SetAppraiserRows(std::max(sgO->rowCount(), firstRow + int(lines.size())), true);
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(QLatin1Char('\t'));
        // Each cell is trimmed and cut to the FdFields value length.
        for (int j = 0; j < cells.size() && firstColumn + j <= 4; ++j)
            sgO->item(firstRow + i, firstColumn + j)->setText(cells[j].trimmed().left(kValueLength));
    }
    Changed = true;
}

bool TfrmExportXMLFD::eventFilter(QObject* watched, QEvent* event)
{
    // The table itself has no paste: a block goes into the cells it covers (an open cell editor
    // pastes into its own text).
    if (watched == sgO && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        PasteAppraisers(QGuiApplication::clipboard()->text());
        // Returning true keeps the table from handling the key itself.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmExportXMLFD::btDelOClick()
{
    // There is no appraiser to delete in the read-only state.
    if (!AppraisersEditable)
        return;
    // Deleting the last appraiser returns to the blank read-only row rather than leaving an empty
    // grid.
    if (sgO->rowCount() <= 1)
        SetAppraiserRows(1, false);
    else
        sgO->removeRow(std::max(sgO->currentRow(), 0));
    // Skipped after the switch to read-only, whose row has no number.
    if (AppraisersEditable)
        NumberAppraisers();
    Changed = true;
}

xml::exchange::DataFundSettings TfrmExportXMLFD::Settings() const
{
    xml::exchange::DataFundSettings s;
    s.valuationDate = dtpDateValuation->date();
    s.docDate = dtpDateDoc->date();
    s.started = dtpStarted->date();
    s.stopped = dtpStopped->date();
    s.reportDate = dtpReportDate->date();
    s.docNumber = edNDoc->text();
    s.docName = edNameDoc->text();
    s.customerName = edCustomerName->text();
    s.customerOgrn = edCustomerCodeOGRN->text();
    s.customerAddress = edCustomerAddress->text();
    s.juridic = rbJuridic->isChecked();
    s.juridicName = edJuridicName->text();
    s.juridicOgrn = edJuridicCodeOGRN->text();
    s.juridicAddress = edJuridicAddress->text();
    s.individualSurname = edIndividualSurname->text();
    s.individualFirst = edIndividualFirst->text();
    s.individualPatronymic = edIndividualPatronymic->text();
    s.individualAddress = edIndividualAddress->text();
    s.reportNumber = edReportNumber->text();
    // Every row becomes an appraiser with surname, first name, patronymic and institution; in the
    // read-only state this is one entry of empty strings.
    for (int r = 0; r < sgO->rowCount(); ++r)
        s.appraisers.push_back({CellText(sgO, r, 1), CellText(sgO, r, 2), CellText(sgO, r, 3), CellText(sgO, r, 4)});
    return s;
}

QString TfrmExportXMLFD::FieldRefusal(QWidget*& focus) const
{
    // What the data fund would refuse: a registration number that is not one, dates out of order.
    const auto ogrn = [&focus](QLineEdit* e, const char* whose) -> QString {
        static const QRegularExpression digits(QStringLiteral("^\\d{13}$"));
        const QString text = e->text().trimmed();
        // An empty code passes here; only a non-empty text that is not exactly 13 digits is
        // refused. Example: "12345" gives the message and moves focus to that edit.
        if (text.isEmpty() || digits.match(text).hasMatch())
            return {};
        focus = e;
        return QStringLiteral("Код ОГРН %1 должен состоять из 13 цифр (введено: \"%2\").").arg(QString::fromUtf8(whose), text);
    };
    // Checks stop at the first refusal, so focus points at the field the message names.
    if (QString r = ogrn(edCustomerCodeOGRN, "заказчика"); !r.isEmpty())
        return r;
    if (rbJuridic->isChecked())
        if (QString r = ogrn(edJuridicCodeOGRN, "исполнителя"); !r.isEmpty())
            return r;
    // Equal start and end dates pass.
    if (dtpStarted->date() > dtpStopped->date()) {
        focus = dtpStopped;
        return QStringLiteral("Дата завершения работ (%1) раньше даты их начала (%2).")
            .arg(dtpStopped->date().toString(kDateFormat), dtpStarted->date().toString(kDateFormat));
    }
    return {};
}

void TfrmExportXMLFD::btExportClick()
{
    // Does nothing, and shows no message, when no project is open or the progress dialog does not
    // exist.
    if (!dm || !dm->Connected() || !frmProgressFD)
        return;
    QWidget* focus = nullptr;
    if (const QString refusal = FieldRefusal(focus); !refusal.isEmpty()) {
        AppMessageBox(refusal, MB_ERROR);
        if (focus)
            focus->setFocus();
        return;
    }
    // The run makes a folder of its own, with the files under their official names, inside the
    // folder chosen: only the folder is asked for.
    const QString chosen = ChooseFolder(this,
                                        QStringLiteral("Папка для выгрузки в Фонд данных ГКО (в ней создается папка \"%1\")")
                                            .arg(QFileInfo(CurrentDBPath()).completeBaseName() + QStringLiteral("_FD_GKO")),
                                        CurrentDBDir);
    // A cancelled folder choice ends the export with nothing done.
    if (chosen.isEmpty())
        return;
    xml::exchange::DataFundRequest request;
    request.dbPath = CurrentDBPath();
    request.folder = QFileInfo(chosen).absoluteFilePath();
    request.kladr = GetProjectVar(QStringLiteral("KLADR"));
    // The settings are taken as the dialog shows them, whether or not SaveFields stored them.
    request.settings = Settings();
    try {
        // The plots of each subgroup, from its break ranges (read here, on the interface thread).
        for (const xml::exchange::FdSubgroup& s : xml::exchange::LoadDataFundSubgroups(dm->ADOConnection))
            request.subgroupConditions[s.id] = GroupWhereClause(s.id);
    } catch (const std::exception& e) {
        // A failure while reading the subgroups ends the export before the progress window opens.
        AppMessageBox(db::UserErrorText(e), MB_ERROR);
        return;
    }
    // The bar's range is the project's plot count, read before the run.
    frmProgressFD->pb->setRange(0, dm->ADOConnection.scalar(QStringLiteral("SELECT COUNT(ID) FROM Parcels")).toInt());
    // The request is set before exec, which shows the progress window modally.
    frmProgressFD->Request = request;
    frmProgressFD->exec();
}

}  // namespace velm
