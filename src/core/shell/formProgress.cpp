#include "formProgress.h"
#include "FileDialogs.h"
#include "platform/AppEvents.h"
#include "platform/AppMessageBox.h"
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace velm {

TfrmProgress* frmProgress = nullptr;
TfrmUpdateData* frmUpdateData = nullptr;
TfrmMsgLog* frmMsgLog = nullptr;

TfrmProgress::TfrmProgress(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmProgress"));
    pb = new QProgressBar(this);
    pb->setObjectName(QStringLiteral("pb"));
    Label = new QLabel(this);
    Label->setObjectName(QStringLiteral("Label"));
    Label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bt = new QPushButton(QStringLiteral("Отмена"), this);
    bt->setObjectName(QStringLiteral("bt"));
    connect(bt, &QPushButton::clicked, this, [this] {
        Cancelled = true;
        bt->setEnabled(false);  // a second request is impossible
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pb);
    layout->addWidget(Label);
    layout->addWidget(bt, 0, Qt::AlignHCenter);
    setMinimumWidth(380);
}

void TfrmProgress::showEvent(QShowEvent* e) {
    Cancelled = false;
    bt->setEnabled(true);
    QDialog::showEvent(e);
}

void TfrmProgress::reject() {}

bool TfrmProgress::event(QEvent* e) {
    if (e->type() == QEvent::Type(WM_WORKER_DONE)) {
        pb->setValue(0);
        done(QDialog::Accepted);
        return true;
    }
    return QDialog::event(e);
}

TfrmUpdateData::TfrmUpdateData(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmUpdateData"));
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Sunken);
    Label1 = new QLabel(QStringLiteral("Обновление данных"), frame);
    Label1->setObjectName(QStringLiteral("Label1"));
    pb = new QProgressBar(frame);
    pb->setObjectName(QStringLiteral("pb"));
    auto* inner = new QVBoxLayout(frame);
    inner->addWidget(Label1);
    inner->addWidget(pb);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    resize(360, 70);
}

void TfrmUpdateData::showEvent(QShowEvent* e) {
    pb->setMinimum(0);
    pb->setValue(0);
    if (Area) {
        const QPoint origin = Area->mapToGlobal(QPoint(0, 0));
        move(origin.x() + (Area->width() - width()) / 2, origin.y() + (Area->height() - height()) / 2);
    }
    QWidget::showEvent(e);
}

bool TfrmUpdateData::event(QEvent* e) {
    if (e->type() == QEvent::Type(WM_WORKER_DONE)) {
        pb->setValue(static_cast<WorkerDoneEvent*>(e)->position);
        return true;
    }
    return QWidget::event(e);
}

TfrmMsgLog::TfrmMsgLog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmMsgLog"));
    setWindowTitle(QStringLiteral("Протоколирование ошибок"));
    mLog = new QPlainTextEdit(this);
    mLog->setObjectName(QStringLiteral("mLog"));
    mLog->setLineWrapMode(QPlainTextEdit::NoWrap);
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
    return (SaveName.isEmpty() ? QStringLiteral("Ошибки в параметрах почв") : SaveName) + QStringLiteral(".txt");
}

bool TfrmMsgLog::bbSaveClick() {
    const QString file =
        ChooseSaveFile(this, ProposedSaveName(), QStringLiteral("Текстовые файлы (*.txt)"), QStringLiteral("txt"));
    if (file.isEmpty()) return false;
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly | QIODevice::Text)) {
        out.write(mLog->toPlainText().toUtf8());
        if (!mLog->toPlainText().endsWith(QLatin1Char('\n'))) out.write("\n");
        if (out.commit()) return true;
    }
    AppMessageBox(QStringLiteral("Ошибка при записи файла ") + file, MB_ERROR);
    return false;
}

}  // namespace velm
