/*
 * The export dialog for the results and the cost dictionary. Showing it fills the controls from
 * project variables, and hiding it, as well as starting an export, stores them, though only for
 * the administrator. The export button settles the kind and the date mask, Check validates the
 * fields and asks about missing values, a folder and the first free numbered file name are found,
 * and RunExport runs an XmlWorker under the modal progress dialog and waits for it. ReportEnd then
 * shows the counts and the protocol. A date change posts a WM_WORKER_DONE event to the dialog
 * itself, and event() handles it by moving the valuation date to the first of January.
 */
#include "xml/forms/formExportXML.h"

#include "xml/forms/DialogControls.h"
#include "xml/forms/ExportJobs.h"
#include "xml/forms/XmlWorker.h"

#include "core/ChangeHistory.h"
#include "core/DataMode.h"
#include "core/ProjectVars.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/formLogin.h"
#include "core/shell/formMsgLog.h"
#include "core/shell/formProgress.h"
#include "core/shell/formUpdateData.h"
#include "core/shell/pages/PageExchangeHooks.h"
#include "platform/AppEvents.h"
#include "excel/export/ExportLeftovers.h"
#include "platform/AppMessageBox.h"
#include "xml/exchange/ExportText.h"
#include "xml/exchange/ResultsQuery.h"
#include "platform/db/DbError.h"
#include "platform/CountWords.h"
#include "platform/WorkFile.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velm {

// Set by RegisterXmlExchange, cleared by the destructor.
TfrmExportXML* frmExportXML = nullptr;

namespace {

// The schema limits of the header texts: longer texts would make the file invalid.
constexpr int kNameLength = 255;
constexpr int kAppointmentLength = 50;
constexpr int kFioLength = 100;
constexpr int kEMailLength = 60;
constexpr int kTelephoneLength = 50;
// Also the exact length Check demands of the recipient code.
constexpr int kCodeLength = 12;
constexpr int kDocumentNoLength = 45;
constexpr int kDocumentNameLength = 100;


// Plots of the given calculation type whose SCCost is null or 0; Check calls it for types 1 and 3.
int CountOfPlotsWithoutValue(int calcNo)
{
    return dm->ADOConnection
        .scalar(QStringLiteral("SELECT COUNT(ID) AS CalcData FROM Parcels WHERE CalcNo = ?1 AND (SCCost IS NULL OR SCCost = 0)"),
                {calcNo})
        .toInt();
}

// The plots the export would write with 0, by its own query; none when the query cannot be made
// (the export then refuses with the reason).
int ResultsWithoutValue()
{
    try {
        return xml::exchange::CountResultsWithoutValue(dm->ADOConnection, ResultsSettingsFromProject());
    } catch (const db::DbError&) {
        return 0;
    }
}

}  // namespace

TfrmExportXML::TfrmExportXML(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmExportXML"));
    setWindowTitle(QStringLiteral("Выгрузка данных в XML"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    // The groups sit in a scroll area so all fields stay reachable in the fixed-size window.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);

    auto* dateGroup = new QGroupBox(QStringLiteral("Дата определения кадастровой стоимости (01.01.20xx) *"), content);
    dtpDocumentDate = NamedDatePicker(dateGroup, "dtpDocumentDate");
    (new QVBoxLayout(dateGroup))->addWidget(dtpDocumentDate);
    column->addWidget(dateGroup);

    auto* documentGroup = new QGroupBox(QStringLiteral("Документ, удостоверяющий кадастровую стоимость"), content);
    auto* document = new QFormLayout(documentGroup);
    // Each edit gets its schema limit from the constants above.
    edDocumentN_doc = NamedEdit(documentGroup, "edDocumentN_doc", kDocumentNoLength);
    edDocumentName_Doc = NamedEdit(documentGroup, "edDocumentName_Doc", kDocumentNameLength);
    dtpDocumentDate_Doc = NamedDatePicker(documentGroup, "dtpDocumentDate_Doc");
    Label6 = new QLabel(QStringLiteral("Дата документа"), documentGroup);
    Label6->setObjectName(QStringLiteral("Label6"));
    document->addRow(QStringLiteral("Номер документа"), edDocumentN_doc);
    document->addRow(QStringLiteral("Наименование документа"), edDocumentName_Doc);
    document->addRow(Label6, dtpDocumentDate_Doc);
    column->addWidget(documentGroup);

    auto* senderGroup = new QGroupBox(QStringLiteral("Отправитель информации"), content);
    auto* sender = new QFormLayout(senderGroup);
    edSenderKod = NamedEdit(senderGroup, "edSenderKod", kCodeLength);
    edSenderName = NamedEdit(senderGroup, "edSenderName", kNameLength);
    edSenderAppointment = NamedEdit(senderGroup, "edSenderAppointment", kAppointmentLength);
    edSenderFIO = NamedEdit(senderGroup, "edSenderFIO", kFioLength);
    edSenderE_Mail = NamedEdit(senderGroup, "edSenderE_Mail", kEMailLength);
    edSenderTelephone = NamedEdit(senderGroup, "edSenderTelephone", kTelephoneLength);
    sender->addRow(QStringLiteral("Код"), edSenderKod);
    sender->addRow(QStringLiteral("Наименование организации *"), edSenderName);
    sender->addRow(QStringLiteral("Должность"), edSenderAppointment);
    sender->addRow(QStringLiteral("Фамилия Имя Отчество"), edSenderFIO);
    sender->addRow(QStringLiteral("Электронная почта"), edSenderE_Mail);
    sender->addRow(QStringLiteral("Телефон"), edSenderTelephone);
    column->addWidget(senderGroup);

    auto* recipientGroup = new QGroupBox(QStringLiteral("Получатель информации"), content);
    auto* recipient = new QFormLayout(recipientGroup);
    edRecipientKod = NamedEdit(recipientGroup, "edRecipientKod", kCodeLength);
    edRecipientName = NamedEdit(recipientGroup, "edRecipientName", kNameLength);
    recipient->addRow(QStringLiteral("Код получателя"), edRecipientKod);
    recipient->addRow(QStringLiteral("Наименование получателя"), edRecipientName);
    column->addWidget(recipientGroup);

    rbDivideBlock = new QRadioButton(QStringLiteral("С разбивкой по кадастровым кварталам"), content);
    rbDivideBlock->setObjectName(QStringLiteral("rbDivideBlock"));
    rbNotDivideBlock = new QRadioButton(QStringLiteral("Без разбивки по кадастровым кварталам"), content);
    rbNotDivideBlock->setObjectName(QStringLiteral("rbNotDivideBlock"));
    cbDivXMLReg = new QCheckBox(QStringLiteral("Выгружать кадастровые округа в разные файлы"), content);
    cbDivXMLReg->setObjectName(QStringLiteral("cbDivXMLReg"));
    column->addWidget(rbDivideBlock);
    column->addWidget(rbNotDivideBlock);
    column->addWidget(cbDivXMLReg);
    column->addStretch();

    // The button lies outside the scroll area, so it stays visible however the content is
    // scrolled.
    bbExport = new QPushButton(QStringLiteral("Выгрузить в XML"), this);
    bbExport->setObjectName(QStringLiteral("bbExport"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll);
    layout->addWidget(bbExport, 0, Qt::AlignRight);
    resize(560, 720);

    connect(bbExport, &QPushButton::clicked, this, &TfrmExportXML::bbExportClick);
    // The document date counts only when a number or a name is typed; see UpdateDocumentDate.
    connect(edDocumentN_doc, &QLineEdit::textChanged, this, &TfrmExportXML::UpdateDocumentDate);
    connect(edDocumentName_Doc, &QLineEdit::textChanged, this, &TfrmExportXML::UpdateDocumentDate);
    // clicked is sent only on user action, not by setChecked in LoadFields, so loading never
    // writes the variable back; a user who is not the administrator changes nothing.
    connect(cbDivXMLReg, &QCheckBox::clicked, this, [this](bool checked) {
        if (isVisible() && IsAdmin)
            SetProjectVar(QStringLiteral("DivideXMLReg"), checked ? QStringLiteral("1") : QStringLiteral("0"));
    });
    // The valuation date is always the first of January: a change of either date moves it there.
    for (QDateEdit* picker : {dtpDocumentDate, dtpDocumentDate_Doc})
        connect(picker, &QDateEdit::dateChanged, this, [this] {
            // The date is moved later, by a posted event, rather than inside this dateChanged
            // handler. Whichever picker changed, the event moves dtpDocumentDate only: 15.03.2024
            // becomes 01.01.2024. Loading stops the setDate calls in LoadFields and
            // MoveDatesToFirstOfJanuary from posting again.
            if (isVisible() && !Loading)
                QCoreApplication::postEvent(this, new WorkerDoneEvent(0));
        });
}

TfrmExportXML::~TfrmExportXML()
{
    // Clears the global only when it points to this dialog.
    if (frmExportXML == this)
        frmExportXML = nullptr;
}

void TfrmExportXML::UpdateDocumentDate()
{
    // Text made only of spaces counts as empty.
    const bool any = !edDocumentN_doc->text().trimmed().isEmpty() || !edDocumentName_Doc->text().trimmed().isEmpty();
    dtpDocumentDate_Doc->setEnabled(any);
    Label6->setEnabled(any);
}

void TfrmExportXML::MoveDatesToFirstOfJanuary()
{
    // Without Loading, this setDate would post another event and the date would be moved again and
    // again.
    Loading = true;
    dtpDocumentDate->setDate(QDate(dtpDocumentDate->date().year(), 1, 1));
    Loading = false;
}

bool TfrmExportXML::event(QEvent* e)
{
    // The worker also posts this event to the dialog that started it, so the end of an export
    // moves the date as well.
    if (e->type() == QEvent::Type(WM_WORKER_DONE)) {
        MoveDatesToFirstOfJanuary();
        return true;
    }
    return QDialog::event(e);
}

void TfrmExportXML::showEvent(QShowEvent* e)
{
    // The ribbon offers the dialog only with a project open; without one it shows empty fields.
    if (dm && dm->ADOConnection.isOpen())
        LoadFields();
    QDialog::showEvent(e);
}

void TfrmExportXML::hideEvent(QHideEvent* e)
{
    if (dm && dm->ADOConnection.isOpen()) {
        // Closing the dialog without exporting also stores the fields, for the administrator.
        SaveFields();
        if (frmUpdateData)
            frmUpdateData->hide();
    }
    QDialog::hideEvent(e);
}

std::vector<std::pair<QLineEdit*, const char*>> TfrmExportXML::TextFields() const
{
    // LoadFields and SaveFields both walk this list, so a pair added here is both loaded and
    // stored under that variable name.
    return {{edSenderKod, "SenderKod"},       {edSenderName, "SenderName"}, {edSenderAppointment, "SenderAppointment"},
            {edSenderFIO, "SenderFIO"},       {edSenderE_Mail, "SenderE_Mail"}, {edSenderTelephone, "SenderTelephone"},
            {edRecipientKod, "RecipientKod"}, {edRecipientName, "RecipientName"}};
}

void TfrmExportXML::LoadFields()
{
    Loading = true;
    dtpDocumentDate->setDate(ProjectValuationDate());
    edDocumentN_doc->setText(GetProjectVar(QStringLiteral("DocumentN_doc")));
    edDocumentName_Doc->setText(GetProjectVar(QStringLiteral("DocumentName_Doc")));
    dtpDocumentDate_Doc->setDate(ProjectDateVar(QStringLiteral("DocumentDate_Doc"), QDate::currentDate()));
    for (const auto& [edit, name] : TextFields())
        edit->setText(GetProjectVar(QLatin1String(name)));
    UpdateDocumentDate();
    // Counts the distinct first two characters of the cadastral numbers: plots starting "77:" and
    // "50:" give 2 and enable the split by districts.
    const int regions = dm->ADOConnection.scalar(QStringLiteral("SELECT COUNT(DISTINCT substr(CadastralNo, 1, 2)) FROM Parcels")).toInt();
    cbDivXMLReg->setEnabled(regions > 1);
    cbDivXMLReg->setChecked(GetProjectVar(QStringLiteral("DivideXMLReg")) == QLatin1String("1"));
    // The split into files is hidden for the cost dictionary; the radio buttons follow the kind
    // the dialog was opened with.
    cbDivXMLReg->setVisible(ExportKind != CostDictionary);
    rbDivideBlock->setChecked(ExportKind == ByBlocks);
    rbNotDivideBlock->setChecked(ExportKind != ByBlocks);
    Loading = false;
}

void TfrmExportXML::SaveFields()
{
    // The fields are kept in the project, which only the administrator changes: a user's
    // export takes what is typed in the dialog (see ExportJobs) and stores nothing.
    if (!IsAdmin)
        return;
    // Dates are stored in ISO form, yyyy-MM-dd.
    SetProjectVar(QStringLiteral("DocumentDate"), dtpDocumentDate->date().toString(Qt::ISODate));
    SetProjectVar(QStringLiteral("DocumentN_doc"), edDocumentN_doc->text().trimmed());
    SetProjectVar(QStringLiteral("DocumentName_Doc"), edDocumentName_Doc->text().trimmed());
    SetProjectVar(QStringLiteral("DocumentDate_Doc"), dtpDocumentDate_Doc->date().toString(Qt::ISODate));
    for (const auto& [edit, name] : TextFields())
        SetProjectVar(QLatin1String(name), edit->text().trimmed());
    SetProjectVar(QStringLiteral("DivideXMLBlock"), rbDivideBlock->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    // With a single region the box is disabled, and the stored choice is kept as it was;
    // isVisibleTo tests the box against the dialog, not the screen.
    if (cbDivXMLReg->isVisibleTo(this) && cbDivXMLReg->isEnabled())
        SetProjectVar(QStringLiteral("DivideXMLReg"), cbDivXMLReg->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TfrmExportXML::Check()
{
    // refuse always returns false, so "return refuse(...)" ends Check with the message shown and
    // the field focused.
    const auto refuse = [](const QString& message, QWidget* focus) {
        AppMessageBox(message, MB_ERROR);
        if (focus)
            focus->setFocus();
        return false;
    };
    // The fields are checked before anything is asked, every one missing said at once, so that
    // the questions are answered once, for an export that can go ahead.
    QStringList faults;
    QWidget* first = nullptr;
    const auto fault = [&](const char* message, QWidget* field) {
        faults << QString::fromUtf8(message);
        if (!first)
            first = field;
    };
    // A date before 2000 is treated as not entered.
    if (dtpDocumentDate->date() < QDate(2000, 1, 1))
        fault("Введите дату определения кадастровой стоимости.", dtpDocumentDate);
    if (edSenderName->text().trimmed().isEmpty())
        fault("Введите наименовние организации отправителя.", edSenderName);
    // The code is trimmed and must then be exactly kCodeLength characters: 11 characters give the
    // second message, not the first.
    if (edRecipientKod->text().trimmed().isEmpty())
        fault("Введите код организации получателя.", edRecipientKod);
    else if (edRecipientKod->text().trimmed().size() != kCodeLength)
        fault("Введите правильно код организации получателя (12 знаков).", edRecipientKod);
    // Every fault is listed, one per line, and the focus goes to the first faulty field in the
    // order checked.
    if (!faults.isEmpty())
        return refuse(faults.join(QLatin1Char('\n')), first);
    // What would make a file the receiving system refuses, or figures that no longer hold.
    if (ExportKind == CostDictionary) {
        const QString refusal = CostDictionaryRefusalNow();
        if (!refusal.isEmpty())
            return refuse(refusal, nullptr);
    } else if (dm->ADOConnection.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels")).toInt() == 0) {
        return refuse(QStringLiteral("В базе данных нет участков для выгрузки."), nullptr);
    }
    // Then the missing values are asked about. The results file has a value for every plot: the
    // question says how many go with 0.
    int asked = 0;
    // Types 1 and 3 are asked about in turn; a "No" to either ends Check. asked sums the missing
    // plots of both for the next question.
    for (const int calcNo : {1, 3}) {
        const int missing = CountOfPlotsWithoutValue(calcNo);
        asked += missing;
        if (missing > 0
            && AppMessageBox(ExportKind == CostDictionary
                                 ? QStringLiteral("Не расчитаны УПКС по %1 ВР. Продолжить выполнение команды?").arg(calcNo)
                                 : QStringLiteral("Не расчитаны УПКС по %1 ВР: %2 %3 со значением 0. "
                                                  "Продолжить выполнение команды?")
                                       .arg(QString::number(calcNo), PlotCountWords(missing),
                                            NumberForm(missing, "будет выгружен", "будут выгружены", "будут выгружены")),
                             MB_ERROR_YESNO) != ID_YES)
            return false;
    }
    // Plots of the other types and plots without a type go with 0 as well; the end message counts
    // them all, so the question says so before the file is written.
    if (ExportKind != CostDictionary)
        if (const int zero = ResultsWithoutValue(); zero > asked
            && AppMessageBox(QStringLiteral("Всего %1 %2 со значением 0 (стоимость не рассчитана), "
                                            "в том числе участки других видов расчета или без вида расчета. "
                                            "Продолжить выполнение команды?")
                                 .arg(PlotCountWords(zero),
                                      NumberForm(zero, "будет выгружен", "будут выгружены", "будут выгружены")),
                             MB_ERROR_YESNO) != ID_YES)
            return false;
    // The mask is turned into a Qt format; only "yyyy-MM-dd" passes without a question.
    if (xml::exchange::QtDateFormat(DateMaskToFormat(DateMask)) != QLatin1String("yyyy-MM-dd")
        && AppMessageBox(QStringLiteral("Формат даты для XML (\"%1\") отличается от ГГГГ-ММ-ДД: получатель не примет "
                                        "такой файл. Продолжить выполнение команды?")
                             .arg(DateMask),
                         MB_QUESTION) != ID_YES)
        return false;
    return true;
}

void TfrmExportXML::bbExportClick()
{
    // For results the radio buttons decide the kind, over what the ribbon set; the cost dictionary
    // keeps its kind.
    if (ExportKind != CostDictionary)
        ExportKind = rbDivideBlock->isChecked() ? ByBlocks : ByDistricts;
    // A blank XMLDateFmt falls back to the year-month-day mask.
    DateMask = GetProjectVar(QStringLiteral("XMLDateFmt"));
    if (DateMask.trimmed().isEmpty())
        DateMask = QStringLiteral("ГГГГ-ММ-ДД");
    if (!Check())
        return;
    // Stored once the checks pass, before the folder is asked for, so cancelling the folder still
    // keeps what was typed.
    SaveFields();

    const QDate today = QDate::currentDate();
    // The results name is built from the sender name, the recipient code, the first two characters
    // of the KLADR variable and today's date.
    const QString base = ExportKind == CostDictionary
                             ? xml::exchange::CostDictionaryBaseName(edSenderName->text(), today)
                             : xml::exchange::ResultsBaseName(edSenderName->text(), edRecipientKod->text(),
                                                              GetProjectVar(QStringLiteral("KLADR")).left(2), today);
    // The receiving side expects the files under their official names: only the folder is asked
    // for, and the dialog says which names the files get.
    const QString chosen = ChooseFolder(this,
                                        QStringLiteral("Папка для файлов XML (имена файлов - по установленному образцу: %1)")
                                            .arg(base + QStringLiteral("_0001.xml")),
                                        CurrentDBDir);
    // Cancelling the folder ends the export with nothing written.
    if (chosen.isEmpty())
        return;
    const QString folder = QFileInfo(chosen).absoluteFilePath();
    // The export takes the first number whose name is free or a file of the user's (something
    // else there is passed over, never written through): only such a file is replaced, after
    // the question.
    int number = 1;
    const QString first = FirstMadeName(
        [&](int n) { return folder + QLatin1Char('/') + base + QStringLiteral("_%1.xml").arg(n, 4, 10, QLatin1Char('0')); },
        number, true);
    // Only a file of the user's at the first name brings the question; "No" ends without writing
    // anything.
    if (MadeNameAt(first) == MadeName::OwnFile
        && AppMessageBox(QStringLiteral("Файл \"%1\" уже существует. Заменить?").arg(QFileInfo(first).fileName()),
                         MB_QUESTION) != ID_YES)
        return;
    // RunExport gets the folder and base name without number or extension; the job adds those.
    RunExport(folder + QLatin1Char('/') + base);
}

void TfrmExportXML::RunExport(const QString& baseName)
{
    // The job is put together here on the interface thread from the dialog, so the worker reads
    // nothing of the dialog.
    ExportJob job = ExportKind == CostDictionary ? CostDictionaryJob(*this, baseName) : ResultsJob(*this, baseName);
    frmProgress->setWindowTitle(QStringLiteral("Выгрузка в файл: ") + QFileInfo(baseName + QStringLiteral("_0001.xml")).fileName());
    // The bar starts at 1 of 10 until the first progress call sets it to 0..1000.
    frmProgress->pb->setRange(1, 10);
    frmProgress->pb->setValue(1);
    frmProgress->Label->clear();
    // The previous worker is destroyed first; its destructor waits for its thread.
    Worker.reset();
    excel::RemoveExportLeftovers(QFileInfo(baseName).absolutePath());
    CurrentOperation.Begin(QDateTime::currentDateTime());
    Worker = std::make_unique<XmlWorker>(job.work, this);
    // Cleared before the start so the new job does not see the cancel of an earlier run.
    frmProgress->Cancelled = false;
    Worker->start();
    // exec returns when the done event closes the progress dialog; the wait then makes sure run
    // has returned, so the outcome shared with the job is complete.
    frmProgress->exec();
    Worker->wait();

    WrittenFiles = job.outcome->files;
    LastError = Worker->ErrorText();
    // The change history is written only when there was no error, a cancelled run included, with
    // the count from the outcome.
    if (LastError.isEmpty())
        LogOperation(CurrentOperation, QStringLiteral("aParcelsTotal"),
                     ExportKind == CostDictionary ? QStringLiteral("tbSaveSCXML") : QStringLiteral("tbSaveXML"),
                     job.outcome->count);
    ZeroValued = job.outcome->zeroValued;
    LeftOut = job.outcome->leftOut;
    ReportEnd(job.outcome->lines, job.outcome->cancelled);
}

void TfrmExportXML::ReportEnd(const QStringList& lines, bool cancelled)
{
    // After an error only the error message comes up: no counts and no protocol.
    if (!LastError.isEmpty()) {
        AppMessageBox(QStringLiteral("Выгрузка не выполнена: ") + LastError, MB_ERROR);
        return;
    }
    QStringList written;
    // Export work files are left out of the list shown to the user.
    for (const QString& f : WrittenFiles)
        if (!excel::IsExportWorkName(QFileInfo(f).fileName()))
            written << f;
    QString text = WrittenFilesMessage(written, cancelled);
    if (ZeroValued > 0)
        text += QStringLiteral("\nУчастков со значением 0 (стоимость не рассчитана): %1").arg(ZeroValued);
    if (LeftOut > 0)
        text += (ExportKind == CostDictionary
                     ? QStringLiteral("\nНе выгружено районов, показатели которых не укладываются в допустимые пределы "
                                      "(см. протокол): %1")
                     : QStringLiteral("\nНе выгружено участков, стоимость которых не вычисляется в допустимых пределах "
                                      "(см. протокол): %1"))
                    .arg(LeftOut);
    AppMessageBox(text, MB_INFO);
    // The protocol comes up over the dialog, which stays open: read and saved there.
    ShowErrorProtocol(this, lines.join(QLatin1Char('\n')), QStringLiteral("Протокол выгрузки XML"));
}

}  // namespace velm
