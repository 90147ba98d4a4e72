#pragma once
// The worker threads of the XML exchange. A worker runs one job off the interface thread, shows
// its progress in the shared progress dialog through queued calls, reads that dialog's cancel
// flag, and at its end posts WM_WORKER_DONE to the progress dialog (which closes) and to the
// dialog that started it.

#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

namespace velm {

class TfrmProgress;

class XmlWorker : public QThread {
public:
    // The job runs on the worker; its exception text becomes ErrorText().
    using Job = std::function<void(XmlWorker& worker)>;
    XmlWorker(Job job, QObject* starter);
    ~XmlWorker() override;

    // Called by the job, as often as each plot: progress (done of total) and the label beside
    // it, `label` with its %1 filled in by `count` plots ("1 участок", "5 участков") only when
    // the bar moves.
    void ShowProgress(int done, int total, const QString& label, qint64 count);
    bool Cancelled() const;
    // Runs f on the interface thread, after everything queued before it.
    void OnInterface(std::function<void()> f);

    QString ErrorText() const { return m_error; }

protected:
    void run() override;

private:
    Job m_job;
    QPointer<QObject> m_starter;
    QPointer<TfrmProgress> m_progress;
    QString m_error;
    int m_lastShown = -1;
};

}  // namespace velm
