/*
 * Loads building data from a chosen .oks file into the plots and shows what happened in a protocol
 * that can be saved. The path button fills the read-only path field and enables the load button.
 * The load reads the file and writes through a connection under RunWithProgress. It then fills the
 * protocol, logs the number of changed plots, and either reopens the plots' data set or leaves it
 * marked for a refresh. The save button writes the protocol lines as UTF-8 text.
 */
#include "formLoadOKS.h"
#include "JobProgress.h"
#include "core/ChangeHistory.h"
#include "core/DataMode.h"
#include "core/shell/FileDialogs.h"
#include "platform/AppMessageBox.h"
#include "platform/WorkFile.h"
#include "registers/calc/BuildingLoad.h"
#include "platform/CountWords.h"
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velm {

// The single shared dialog: the parcels page creates it on first use, and the destructor resets
// it.
TfrmLoadOKS* frmLoadOKS = nullptr;

TfrmLoadOKS::TfrmLoadOKS(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmLoadOKS"));
    setWindowTitle(QStringLiteral("Загрузка данных из базы ОКС"));
    auto* label = new QLabel(QStringLiteral("Файл базы данных"), this);
    edPath = new QLineEdit(this);
    edPath->setObjectName(QStringLiteral("edPath"));
    edPath->setReadOnly(true);
    btGetPath = new QPushButton(QStringLiteral("..."), this);
    btGetPath->setObjectName(QStringLiteral("btGetPath"));
    btGetPath->setFixedWidth(32);
    btFormLoad = new QPushButton(QStringLiteral("Загрузить данные..."), this);
    btFormLoad->setObjectName(QStringLiteral("btFormLoad"));
    // Stays off until btGetPathClick leaves a path in the field.
    btFormLoad->setEnabled(false);
    lbProtocol = new ProtocolView(this);
    lbProtocol->setObjectName(QStringLiteral("lbProtocol"));
    bbClose = new QPushButton(QStringLiteral("Закрыть"), this);
    bbClose->setObjectName(QStringLiteral("bbClose"));
    bbSaveProtocol = new QPushButton(QStringLiteral("Сохранить протокол..."), this);
    bbSaveProtocol->setObjectName(QStringLiteral("bbSaveProtocol"));

    auto* path = new QHBoxLayout;
    path->addWidget(edPath, 1);
    path->addWidget(btGetPath);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bbSaveProtocol);
    buttons->addStretch();
    buttons->addWidget(bbClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(path);
    layout->addWidget(btFormLoad, 0, Qt::AlignLeft);
    layout->addWidget(lbProtocol, 1);
    layout->addLayout(buttons);
    resize(560, 420);

    connect(btGetPath, &QPushButton::clicked, this, [this] { btGetPathClick(); });
    connect(btFormLoad, &QPushButton::clicked, this, [this] { LoadBuildings(); });
    // Close accepts the dialog. The parcels page ignores the result of exec and reads
    // dm->RefreshPending[0] instead.
    connect(bbClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(bbSaveProtocol, &QPushButton::clicked, this, [this] { bbSaveProtocolClick(); });
}

void TfrmLoadOKS::btGetPathClick() {
    const QString path = ChooseOpenFile(this, edPath->text(), QStringLiteral("Файлы баз ОКС (*.oks)"));
    // A cancelled picker keeps the old path, so the button state follows whatever text remains.
    if (!path.isEmpty()) edPath->setText(path);
    btFormLoad->setEnabled(!edPath->text().isEmpty());
}

void TfrmLoadOKS::LoadBuildings() {
    if (!dm || !dm->Connected() || edPath->text().isEmpty()) return;
    // Close, save and load stay disabled for the run, so the dialog cannot be closed or the
    // protocol saved halfway through.
    DisabledWhile closeOff(bbClose), saveOff(bbSaveProtocol), loadOff(btFormLoad);
    lbProtocol->clearLines();
    lbProtocol->add(QStringLiteral("Загрузка данных из файла: ") + QFileInfo(edPath->text()).fileName());
    // Opens the operation record that LogOperation later closes with the count of changed plots.
    CurrentOperation.Begin(QDateTime::currentDateTime());

    const QString file = edPath->text();
    registers::BuildingLoadResult result;
    const JobOutcome outcome =
        RunWithProgress(this, windowTitle(), [&](db::Connection& c, const registers::RunControl& control) {
            QStringList repeated;
            const auto buildings = registers::ReadBuildingFile(file, &repeated);
            result = registers::LoadBuildingData(c, buildings, control);
            // Lines about repeated entries found while reading the file come before the load's own
            // protocol lines.
            result.protocol = repeated + result.protocol;
        });
    lbProtocol->addLines(result.protocol);
    result.protocol.clear();
    // What was written before an error or a cancel stays, and so does its record.
    if (result.plotsChanged > 0) LogOperation(CurrentOperation, QString(), QStringLiteral("frmLoadOKS"), result.plotsChanged);
    // The count line shows when plots changed or the run finished or was cancelled. A failed run
    // that changed nothing shows only the error. With 3 changes, NumberForm picks the form for 3
    // and PlotCountWords the matching noun.
    if (result.plotsChanged > 0 || outcome.ok() || outcome.cancelled)
        lbProtocol->add(NumberForm(result.plotsChanged, "Изменен", "Изменено", "Изменено") + QLatin1Char(' ')
                        + PlotCountWords(result.plotsChanged));
    lbProtocol->finish();
    // The job's own error takes precedence over the one the load reported.
    const QString error = !outcome.error.isEmpty() ? outcome.error : result.error;
    if (!error.isEmpty()) AppMessageBox(error, 16);

    // The flag marks the plots list stale. It is cleared only when the open data set is reopened
    // here; otherwise the parcels page sees it after exec and reopens its list.
    dm->RefreshPending[0] = true;
    if (dm->adsParcels && dm->adsParcels->isActive()) {
        dm->adsParcels->close();
        dm->adsParcels->open();
        dm->RefreshPending[0] = false;
    }
    // Two lines or fewer means only the file line and at most the count line were written, so the
    // dialog closes by itself. Repeated entries or load messages keep it open for reading.
    if (lbProtocol->lineCount() <= 2) accept();
}

void TfrmLoadOKS::bbSaveProtocolClick() {
    const QString path = ChooseSaveFile(this, QString(), QStringLiteral("Текстовые файлы (*.txt)"), QStringLiteral("txt"));
    if (path.isEmpty()) return;
    QByteArray text;
    // Every line, the last included, ends with a newline.
    for (const QString& line : lbProtocol->lines()) text += (line + QLatin1Char('\n')).toUtf8();
    if (const QString failed = WriteWholeFile(path, text); !failed.isEmpty()) AppMessageBox(failed, 16);
}

TfrmLoadOKS::~TfrmLoadOKS() {
    // Clears the global only while it points at this dialog, so the next use builds a new one.
    if (frmLoadOKS == this) frmLoadOKS = nullptr;
}

}  // namespace velm
