/*
 * Shows an error protocol in a dialog with a save button. bbSaveClick writes the protocol's plain
 * text, ending in a newline, to a file chosen in the save dialog. The proposed name is SaveName or
 * a default. ShowErrorProtocol makes a fresh non-modal window on each call, and each window
 * deletes itself when closed, so several protocols can be open at once.
 */
#include "formMsgLog.h"
#include "FileDialogs.h"
#include "platform/AppMessageBox.h"
#include "platform/WorkFile.h"
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace velm {

TfrmMsgLog* frmMsgLog = nullptr;

TfrmMsgLog::TfrmMsgLog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmMsgLog"));
    setWindowTitle(QStringLiteral("Протоколирование ошибок"));
    mLog = new ProtocolView(this);
    mLog->setObjectName(QStringLiteral("mLog"));
    BitBtn1 = new QPushButton(QStringLiteral("Закрыть"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    bbSave = new QPushButton(QStringLiteral("Сохранить..."), this);
    bbSave->setObjectName(QStringLiteral("bbSave"));
    // Shown modally it ends the modal loop; shown alone it just hides.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { isModal() ? reject() : hide(); });
    connect(bbSave, &QPushButton::clicked, this, [this] { bbSaveClick(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbSave);
    buttons->addWidget(BitBtn1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mLog);
    layout->addLayout(buttons);
    resize(640, 420);
}

QString TfrmMsgLog::ProposedSaveName() const {
    // An empty SaveName gives "Ошибки в параметрах почв.txt", while "Отчёт" gives "Отчёт.txt".
    return (SaveName.isEmpty() ? QStringLiteral("Ошибки в параметрах почв") : SaveName) + QStringLiteral(".txt");
}

bool TfrmMsgLog::bbSaveClick() {
    const QString file =
        ChooseSaveFile(this, ProposedSaveName(), QStringLiteral("Текстовые файлы (*.txt)"), QStringLiteral("txt"));
    if (file.isEmpty()) return false;
    QString text = mLog->toPlainText();
    // The newline is added only when missing, so the file never ends with two.
    if (!text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
    const QString failed = WriteWholeFile(file, text.toUtf8());
    if (failed.isEmpty()) return true;
    AppMessageBox(failed, MB_ERROR);
    return false;
}

TfrmMsgLog* ShowErrorProtocol(QWidget* owner, const QString& text, const QString& saveName) {
    if (text.isEmpty()) return nullptr;
    auto* log = new TfrmMsgLog(owner);
    log->setObjectName(QStringLiteral("frmErrorProtocol"));
    // Closing deletes the window, so the returned pointer must not be used after the user closes
    // it.
    log->setAttribute(Qt::WA_DeleteOnClose);
    // Non-modal, so the owner keeps taking input while the protocol is open.
    log->setWindowModality(Qt::NonModal);
    log->SaveName = saveName;
    log->mLog->setPlainText(text);
    log->show();
    log->raise();
    // raise and activateWindow bring the new window in front of its owner.
    log->activateWindow();
    return log;
}

}  // namespace velm
