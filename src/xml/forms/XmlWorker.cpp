/*
 * Runs one export job on its own thread and reports back to the interface thread. The constructor
 * keeps a guarded pointer to the shared progress dialog. ShowProgress cuts updates down to
 * thousandths and queues them, Cancelled reads the dialog's flag, and run turns any exception into
 * error text before posting a done event to the progress dialog and to the starter. The destructor
 * waits, so destroying a worker blocks until its job has returned.
 */
#include "xml/forms/XmlWorker.h"
#include "platform/db/DbErrorText.h"

#include "core/shell/formProgress.h"
#include "platform/AppEvents.h"
#include "platform/CountWords.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

namespace velm {

XmlWorker::XmlWorker(Job job, QObject* starter) : m_job(std::move(job)), m_starter(starter), m_progress(frmProgress) {}

XmlWorker::~XmlWorker() { wait(); }

// With the progress dialog gone, the job is never told to cancel.
bool XmlWorker::Cancelled() const { return m_progress && m_progress->Cancelled.load(); }

void XmlWorker::OnInterface(std::function<void()> f)
{
    // Queued calls go to the progress dialog's object, so Qt drops them once that dialog is
    // destroyed; without one they fall back to the application object.
    QObject* context = m_progress ? static_cast<QObject*>(m_progress.data()) : QCoreApplication::instance();
    QMetaObject::invokeMethod(context, std::move(f), Qt::QueuedConnection);
}

void XmlWorker::ShowProgress(int done, int total, const QString& label, qint64 count)
{
    // The bar moves in steps of a thousandth: one queued call per step, not per plot.
    const int step = total > 0 ? int(qint64(done) * 1000 / total) : 0;
    // For total 5000, done 1 shows step 0 (the first call, as m_lastShown starts at -1), done 2 to
    // 4 are skipped, and done 5 shows step 1; the call with done equal to total always goes
    // through.
    if (step == m_lastShown && done != total)
        return;
    m_lastShown = step;
    QPointer<TfrmProgress> progress = m_progress;
    // The label is filled in on the worker thread and captured by value; the progress pointer is
    // captured guarded and checked again when the call runs.
    OnInterface([progress, step, label = label.arg(PlotCountWords(count))] {
        if (!progress)
            return;
        progress->pb->setRange(0, 1000);
        progress->pb->setValue(step);
        progress->Label->setText(label);
    });
}

void XmlWorker::run()
{
    try {
        m_job(*this);
    } catch (const std::exception& e) {
        // Anything the job throws ends the job there and becomes the text ErrorText returns; files
        // already written stay in the outcome.
        m_error = db::UserErrorText(e);
    } catch (...) {
        m_error = QStringLiteral("Неизвестная ошибка");
    }
    // The progress dialog gets the done event first, then the starter; each is skipped if it no
    // longer exists.
    if (m_progress)
        QCoreApplication::postEvent(m_progress, new WorkerDoneEvent(0));
    if (m_starter)
        QCoreApplication::postEvent(m_starter, new WorkerDoneEvent(0));
}

}  // namespace velm
