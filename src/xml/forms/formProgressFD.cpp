/*
 * Runs a data-fund export on a QThread once the window is shown, then reports how it went. The
 * worker calls ExportDataFund with a copy of Request and a WindowObserver. The observer queues
 * each progress count back to the window's thread and passes the atomic Cancelled flag to the
 * export. When the thread finishes, RunEnded shows either the error or the counts and log, passes
 * the operation to LogOperation, and turns the cancel button into a close button. While m_running
 * is set, showEvent starts no second run, the button only cancels, and reject ignores Escape and
 * the close box.
 */
#include "xml/forms/formProgressFD.h"
#include "platform/db/DbErrorText.h"

#include "core/ChangeHistory.h"
#include "core/DataMode.h"
#include "core/shell/FileDialogs.h"
#include "platform/AppMessageBox.h"
#include "platform/CountWords.h"
#include "platform/WorkFile.h"

#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace velm {

// The destructor clears this pointer only while it still points at the instance being destroyed.
TfrmProgressFD* frmProgressFD = nullptr;

namespace {

const QString kCancel = QStringLiteral("Отмена");
const QString kClose = QStringLiteral("Закрыть");

// Hands the worker's progress to the window (queued, at most once per change) and its cancel
// flag to the worker.
class WindowObserver : public xml::exchange::ExportObserver {
public:
    WindowObserver(TfrmProgressFD* window, std::function<void(int)> show) : m_window(window), m_show(std::move(show)) {}
    void Progress(int done, int) override
    {
        // Runs on the worker thread; the queued call moves the display to the window's thread. The
        // second argument, the total, is not used because the bar's maximum is set elsewhere.
        QMetaObject::invokeMethod(m_window, [show = m_show, done] { show(done); }, Qt::QueuedConnection);
    }
    // The export polls this flag; btClick and the destructor are the code that sets it.
    bool Cancelled() override { return m_window->Cancelled.load(); }

private:
    TfrmProgressFD* m_window;
    std::function<void(int)> m_show;
};

}  // namespace

TfrmProgressFD::TfrmProgressFD(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmProgressFD"));
    setWindowTitle(QStringLiteral("Выгрузка в FD XML"));
    setModal(true);
    resize(520, 360);
    pb = new QProgressBar(this);
    pb->setObjectName(QStringLiteral("pb"));
    Label = new QLabel(this);
    Label->setObjectName(QStringLiteral("Label"));
    Label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Memo = new ProtocolView(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    bt = new QPushButton(kCancel, this);
    bt->setObjectName(QStringLiteral("bt"));
    btSave = new QPushButton(QStringLiteral("Сохранить"), this);
    btSave->setObjectName(QStringLiteral("btSave"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btSave);
    buttons->addWidget(bt);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pb);
    layout->addWidget(Label);
    layout->addWidget(Memo, 1);
    layout->addLayout(buttons);
    connect(bt, &QPushButton::clicked, this, [this] { btClick(); });
    connect(btSave, &QPushButton::clicked, this, [this] { btSaveClick(); });
}

TfrmProgressFD::~TfrmProgressFD()
{
    // The flag is raised before waiting so the export can stop early and wait() returns. The
    // thread lambda captures this, so the window must not be freed while the thread runs.
    Cancelled = true;
    if (m_thread)
        m_thread->wait();
    if (frmProgressFD == this)
        frmProgressFD = nullptr;
}

void TfrmProgressFD::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_running)
        return;
    // Each new showing resets the flag, the log and both buttons; a show during a run keeps them
    // as they are.
    Cancelled = false;
    Memo->clearLines();
    btSave->setEnabled(false);
    bt->setText(kCancel);
    bt->setEnabled(true);
    ShowWritten(0);
    // Started from the event loop, so that the window is on screen before the work begins.
    m_running = true;
    QTimer::singleShot(0, this, [this] { StartRun(); });
}

void TfrmProgressFD::ShowWritten(int written)
{
    // QProgressBar ignores values outside its range, so a count above the maximum is clamped,
    // while the label still shows the real number, e.g. 120 of 100.
    pb->setValue(std::min(written, pb->maximum()));
    Label->setText(NumberForm(written, "Выгружен", "Выгружено", "Выгружено") + QLatin1Char(' ') + PlotCountWords(written)
                   + QStringLiteral(" из %1").arg(pb->maximum()));
}

void TfrmProgressFD::StartRun()
{
    // The thread writes Outcome and Error directly, and RunEnded reads them only after finished,
    // so both are cleared before the start.
    Outcome = {};
    Error.clear();
    CurrentOperation.Begin(QDateTime::currentDateTime());
    // The request is copied so the export works on its own data. The QPointer lets progress calls
    // still queued after the window is destroyed do nothing.
    const xml::exchange::DataFundRequest request = Request;
    QPointer<TfrmProgressFD> self(this);
    m_thread.reset(QThread::create([this, request, self] {
        WindowObserver observer(this, [self](int done) {
            if (self)
                self->ShowWritten(done);
        });
        try {
            // Exceptions must not leave the thread function; they become the text in Error, which
            // RunEnded checks first.
            Outcome = xml::exchange::ExportDataFund(request, observer);
        } catch (const std::exception& e) {
            Error = db::UserErrorText(e);
        } catch (...) {
            Error = QStringLiteral("Неизвестная ошибка!!!");
        }
    }));
    // finished is emitted in the worker thread; with this as the context object, the lambda runs
    // queued in the window's thread.
    connect(m_thread.get(), &QThread::finished, this, [this] { RunEnded(); });
    m_thread->start();
}

void TfrmProgressFD::RunEnded()
{
    // finished comes just before the thread ends, so wait() makes sure it has returned before the
    // next run or the destructor touches m_thread.
    m_thread->wait();
    m_running = false;
    if (!Error.isEmpty()) {
        // Files completed before the failure stay; no counters and no history record.
        Memo->add(QStringLiteral("Выгрузка прервана ошибкой: ") + Error);
        Memo->finish();
        AppMessageBox(Error, MB_ERROR);
    } else {
        ShowWritten(Outcome.counts.parcels);
        // The run is over: the bar is full, whatever share of the project's plots went out (the
        // label says how many); a cancelled run keeps the bar where it stopped.
        if (!Outcome.cancelled)
            pb->setValue(pb->maximum());
        Memo->addLines(Outcome.log);
        Memo->finish();
        // Only a run without an error reaches LogOperation, with the plot count from the outcome.
        LogOperation(CurrentOperation, QStringLiteral("aParcelsTotal"), QStringLiteral("tbSaveFDXML"), Outcome.counts.parcels);
        // The run ends with what it wrote of the project's plots and which groups it left out.
        if (const QString end = xml::exchange::DataFundEndMessage(Outcome); !end.isEmpty())
            AppMessageBox(end, MB_INFO);
    }
    bt->setText(kClose);
    bt->setEnabled(true);
    // Save is offered only when the log has lines.
    btSave->setEnabled(Memo->lineCount() > 0);
}

void TfrmProgressFD::btClick()
{
    if (m_running) {
        // The button stays disabled until RunEnded re-enables it as Close.
        Cancelled = true;
        bt->setEnabled(false);
        return;
    }
    accept();
}

void TfrmProgressFD::reject()
{
    // Escape and the close box do nothing while the thread runs, so the window cannot close over a
    // live worker.
    if (!m_running)
        QDialog::reject();
}

void TfrmProgressFD::btSaveClick()
{
    const QString file = ChooseSaveFile(this, CurrentDBDir, QStringLiteral("Текстовые файлы (*.txt)"), QStringLiteral("txt"));
    // An empty name means the file dialog was cancelled.
    if (file.isEmpty())
        return;
    // The whole log goes out as UTF-8 with a final newline; WriteWholeFile returns an error text,
    // which is empty when the write went through.
    if (const QString failed = WriteWholeFile(file, Memo->toPlainText().toUtf8() + '\n'); !failed.isEmpty())
        AppMessageBox(failed, MB_ERROR);
}

}  // namespace velm
