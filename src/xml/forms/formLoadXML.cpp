/*
 * Loads XML list files into the current project, either one chosen file or every *.xml file in
 * that file's folder, and keeps a protocol of what became of each. For each file, StartLoad
 * detects its kind and runs LoadListFile on an XmlWorker thread while the modal progress window is
 * shown. It then waits for the thread, adds the file's counts to the run totals and logs the
 * operation. LoadReport passes the loader's lines straight to the protocol view and its progress
 * to the worker, and ContextOfProject gives the loader the project region and the KLADR tree
 * codes. A folder run of more than one file ends with a summary line and one log entry for the
 * whole run.
 */
#include "xml/forms/formLoadXML.h"

#include "xml/forms/XmlWorker.h"

#include "core/ChangeHistory.h"
#include "core/DataMode.h"
#include "core/ProjectVars.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/formProgress.h"
#include "core/shell/formTreeKLADR.h"
#include "platform/AppEvents.h"
#include "platform/AppMessageBox.h"
#include "platform/WorkFile.h"
#include "xml/exchange/ListLoader.h"
#include "xml/exchange/XmlFileKind.h"
#include "platform/CountWords.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace velm {

// Global instance; the destructor resets it when it refers to the dialog destroyed.
TfrmLoadXML* frmLoadXML = nullptr;

namespace {

using namespace xml::exchange;

// The loader's lines go straight to the protocol, which takes them from any thread in their
// order (a call queued to the interface thread for each of a hundred thousand refused plots kept
// it busy long after the file was read); its progress goes to the interface thread.
class LoadReport : public ListLoadObserver {
public:
    LoadReport(XmlWorker& worker, ProtocolView* protocol) : m_worker(worker), m_protocol(protocol) {}
    void ProtocolLine(const QString& line) override { m_protocol->add(line); }
    void Progress(int loaded, qint64 bytesRead, qint64 fileSize) override
    {
        // The bar follows the file read; the label counts the stored plots.
        const int total = 1000;
        // Progress is reported in thousandths of the file read: 250 of 1000 bytes read gives 250
        // of 1000, and a zero or negative size shows the bar full.
        const int done = fileSize > 0 ? int(bytesRead * total / fileSize) : total;
        m_worker.ShowProgress(done, total, QStringLiteral("Всего загружено: %1"), loaded);
    }
    // Lets the loader stop once the worker reports cancellation.
    bool Cancelled() override { return m_worker.Cancelled(); }

private:
    XmlWorker& m_worker;
    ProtocolView* m_protocol;  // the dialog waits for the worker before it lets go of its protocol
};

ListLoadContext ContextOfProject()
{
    ListLoadContext context;
    // The region is the first two characters of the project's KLADR variable; an empty variable
    // gives an empty region.
    context.projectRegion = GetProjectVar(QStringLiteral("KLADR")).left(2);
    // Without the KLADR tree form the code set stays empty.
    if (frmTreeKLADR)
        for (const QString& code : frmTreeKLADR->CodeList)
            context.kladrCodes.insert(code);
    return context;
}

}  // namespace

TfrmLoadXML::TfrmLoadXML(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLoadXML"));
    setWindowTitle(QStringLiteral("Загрузка данных из XML файлов"));

    gbLoad = new QGroupBox(QStringLiteral("Загрузить         "), this);
    gbLoad->setObjectName(QStringLiteral("gbLoad"));
    rbFile = new QRadioButton(QStringLiteral("Один файл"), gbLoad);
    rbFile->setObjectName(QStringLiteral("rbFile"));
    rbFile->setChecked(true);
    RadioButton2 = new QRadioButton(QStringLiteral("Все файлы из папки"), gbLoad);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    Label1 = new QLabel(QStringLiteral("Расположение файлов"), gbLoad);
    Label1->setObjectName(QStringLiteral("Label1"));
    edPath = new QLineEdit(gbLoad);
    edPath->setObjectName(QStringLiteral("edPath"));
    edPath->setReadOnly(true);
    btGetPath = new QPushButton(QStringLiteral("..."), gbLoad);
    btGetPath->setObjectName(QStringLiteral("btGetPath"));
    btGetPath->setFixedWidth(32);
    auto* modes = new QHBoxLayout;
    modes->addWidget(rbFile);
    modes->addWidget(RadioButton2);
    modes->addStretch();
    auto* path = new QHBoxLayout;
    path->addWidget(edPath);
    path->addWidget(btGetPath);
    auto* group = new QVBoxLayout(gbLoad);
    group->addLayout(modes);
    group->addWidget(Label1);
    group->addLayout(path);

    btFormLoad = new QPushButton(QStringLiteral("Загрузить данные..."), this);
    btFormLoad->setObjectName(QStringLiteral("btFormLoad"));
    btFormLoad->setEnabled(false);
    lbProtocol = new ProtocolView(this);
    lbProtocol->setObjectName(QStringLiteral("lbProtocol"));
    bbClose = new QPushButton(QStringLiteral("Закрыть"), this);
    bbClose->setObjectName(QStringLiteral("bbClose"));
    bbSaveProtocol = new QPushButton(QStringLiteral("Сохранить протокол..."), this);
    bbSaveProtocol->setObjectName(QStringLiteral("bbSaveProtocol"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bbSaveProtocol);
    buttons->addStretch();
    buttons->addWidget(bbClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gbLoad);
    layout->addWidget(btFormLoad, 0, Qt::AlignRight);
    layout->addWidget(lbProtocol, 1);
    layout->addLayout(buttons);

    // The load button is enabled exactly while a path is chosen.
    connect(edPath, &QLineEdit::textChanged, this, [this] { btFormLoad->setEnabled(!edPath->text().isEmpty()); });
    connect(btGetPath, &QPushButton::clicked, this, &TfrmLoadXML::btGetPathClick);
    connect(btFormLoad, &QPushButton::clicked, this, &TfrmLoadXML::btFormLoadClick);
    connect(bbSaveProtocol, &QPushButton::clicked, this, &TfrmLoadXML::bbSaveProtocolClick);
    connect(bbClose, &QPushButton::clicked, this, [this] { done(11); });
    resize(557, 150);
    // Starts compact, with the protocol and its save button hidden until a load begins.
    ShowProtocol(false);
}

TfrmLoadXML::~TfrmLoadXML()
{
    if (frmLoadXML == this)
        frmLoadXML = nullptr;
}

void TfrmLoadXML::ShowProtocol(bool shown)
{
    lbProtocol->setVisible(shown);
    bbSaveProtocol->setVisible(shown);
    // The width stays 557; only the height grows to make room for the protocol.
    resize(557, shown ? 440 : 150);
}

void TfrmLoadXML::showEvent(QShowEvent* e)
{
    // Each showing starts afresh: the protocol is cleared and saving stays disabled until a worker
    // is done, while a path kept from the last showing still allows a load.
    btFormLoad->setEnabled(!edPath->text().isEmpty());
    bbSaveProtocol->setEnabled(false);
    lbProtocol->clearLines();
    Loaded = false;
    ShowProtocol(false);
    QDialog::showEvent(e);
}

bool TfrmLoadXML::event(QEvent* e)
{
    // Saving the protocol becomes possible once a WM_WORKER_DONE event has arrived.
    if (e->type() == QEvent::Type(WM_WORKER_DONE)) {
        bbSaveProtocol->setEnabled(true);
        return true;
    }
    return QDialog::event(e);
}

void TfrmLoadXML::btGetPathClick()
{
    // A file is chosen in both modes; in the folder mode btFormLoadClick uses the folder that
    // holds it.
    const QString chosen = ChooseOpenFile(this, edPath->text(), QStringLiteral("Файлы XML (*.xml)"));
    if (!chosen.isEmpty())
        edPath->setText(chosen);
}

void TfrmLoadXML::AddProtocolLine(const QString& line)
{
    lbProtocol->add(line);
}

void TfrmLoadXML::btFormLoadClick()
{
    ShowProtocol(true);
    Loaded = false;
    XmlLoadedTotal = 0;
    XmlParcelTotal = 0;
    BASE_OPERATION run = CurrentOperation;  // the whole run, apart from the record of each file
    // The copy marks the start of the whole run, because StartLoad restarts CurrentOperation for
    // each file.
    run.Begin(QDateTime::currentDateTime());
    int attempts = 0;
    if (rbFile->isChecked()) {
        attempts = 1;
        // A failed single file (empty path or unknown format) ends here, leaving Loaded false and
        // writing no run summary.
        if (!StartLoad(edPath->text(), true, false))
            return;
    } else {
        const QDir folder = QFileInfo(edPath->text()).absoluteDir();
        // Hidden and system files are included; the chosen file is one of those read.
        const QStringList files = folder.entryList({QStringLiteral("*.xml")}, QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& name : files) {
            // Only the first file clears the protocol, so a folder run keeps one protocol for all
            // its files; files of unknown format also count as attempts, since StartLoad returns
            // true for them in a folder.
            if (!StartLoad(folder.filePath(name), attempts == 0, true))
                return;
            ++attempts;
        }
    }
    // The run summary and its log entry are written only when more than one file was attempted,
    // because each file already has its own.
    if (attempts > 1) {
        LogOperation(run, QString(), QStringLiteral("frmLoadXML"), XmlLoadedTotal);
        AddProtocolLine(QStringLiteral("**** Всего ") + NumberForm(XmlLoadedTotal, "загружен", "загружено", "загружено")
                        + QLatin1Char(' ') + PlotCountWords(XmlLoadedTotal) + QStringLiteral(" из %1 ****").arg(XmlParcelTotal));
        lbProtocol->finish();
    }
    Loaded = true;
}

bool TfrmLoadXML::StartLoad(const QString& path, bool clearProtocol, bool inFolder)
{
    // An empty path stops the run without a message.
    if (path.isEmpty())
        return false;
    if (clearProtocol)
        lbProtocol->clearLines();
    const QString name = QFileInfo(path).fileName();
    AddProtocolLine(QStringLiteral("*** Загрузка файла: ") + name);
    // The previous file's worker is destroyed before the next one is made.
    Worker.reset();
    const int kind = DetectXmlKind(path);
    // A negative kind means DetectXmlKind did not recognise the file.
    if (kind < 0) {
        // In a folder run an unknown file is named and the run goes on with the next one.
        if (inFolder) {
            AddProtocolLine(QStringLiteral("!!! Формат загружаемого файла неизвестен, файл пропущен"));
            lbProtocol->finish();
            return true;
        }
        lbProtocol->finish();
        AppMessageBox(QStringLiteral("Формат загружаемого файла неизвестен!!!"), MB_ERROR);
        return false;
    }
    const QString dbPath = CurrentDBPath();
    const ListLoadContext context = ContextOfProject();
    // Shared with the worker's function, which fills it on the worker thread; it is read only
    // after wait() below.
    auto result = std::make_shared<ListLoadResult>();
    // Held as a raw pointer: wait() returns before this function does, so the view outlives the
    // worker's use of it.
    ProtocolView* protocol = lbProtocol;
    Worker = std::make_unique<XmlWorker>(
        [=](XmlWorker& worker) {
            LoadReport report(worker, protocol);
            *result = LoadListFile(dbPath, path, kind, context, report);
        },
        this);
    frmProgress->setWindowTitle(QStringLiteral("Загрузка файла: ") + name);
    // The starting bar, shown until the loader's first progress report.
    frmProgress->pb->setRange(0, 3);
    frmProgress->pb->setValue(0);
    frmProgress->Label->setText(QStringLiteral("Инициализация... Может потребоваться несколько минут."));
    // The per-file operation starts just before the thread, so its log entry covers only this
    // file's load.
    CurrentOperation.Begin(QDateTime::currentDateTime());
    Worker->start();
    frmProgress->exec();
    // Waits for the thread to end even after the progress window has closed, before its error text
    // and result are read.
    Worker->wait();
    if (!Worker->ErrorText().isEmpty())
        AddProtocolLine(QStringLiteral("Загрузка прервана: ") + Worker->ErrorText());
    // Each file's protocol ends with what became of it, after the count of its lines left out.
    lbProtocol->finish();
    // These totals feed the summary of a folder run.
    XmlLoadedTotal += result->loaded;
    XmlParcelTotal += result->parcels;
    LogOperation(CurrentOperation, QString(), QStringLiteral("tbLoadXML"), result->parcels);
    return true;
}

void TfrmLoadXML::bbSaveProtocolClick()
{
    const QString file = ChooseSaveFile(this, QString(), QStringLiteral("Текстовые файлы (*.txt)"), QStringLiteral("txt"));
    if (file.isEmpty())
        return;
    QByteArray text;
    for (const QString& line : lbProtocol->lines())
        text += line.toUtf8() + '\n';
    // WriteWholeFile returns an error text, empty on success.
    if (const QString failed = WriteWholeFile(file, text); !failed.isEmpty())
        AppMessageBox(failed, MB_ERROR);
}

}  // namespace velm
