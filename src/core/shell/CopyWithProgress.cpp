/*
 * Runs the work on a QThread while the modal progress dialog runs its own event loop. The two
 * sides share atomics for the pages copied, the total and the refusal, plus the outcome, which is
 * read only after the worker is joined. A 100 ms timer moves the bar, and the worker posts
 * WorkerDoneEvent to end exec().
 */
#include "CopyWithProgress.h"
#include "formProgress.h"
#include "platform/AppEvents.h"
#include "platform/db/DatabaseFileSwap.h"
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <memory>

namespace velm {

CopyRunOutcome RunCopyWithProgress(QWidget* parent, const QString& caption, const QString& after,
                                   std::function<bool(QString* error)> work) {
    TfrmProgress dialog(parent);
    dialog.setWindowTitle(caption);
    dialog.Label->setText(caption);
    // Until the first report the bar stays empty.
    dialog.pb->setRange(0, 1);
    dialog.pb->setValue(0);
    std::atomic<int> copied{0}, total{0};
    std::atomic<bool> refused{false};
    CopyRunOutcome outcome;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        {
            const db::CopyWatch watch([&](int pages, int all) {
                total.store(all);
                copied.store(pages);
                // A cancel counts only while pages remain; once the copy is whole, the work runs
                // on.
                if (pages < all && dialog.Cancelled.load()) refused.store(true);
                return !refused.load();
            });
            outcome.done = work(&outcome.error);
        }
        // The dialog outlives the worker (it is waited for below); the event closes it.
        QCoreApplication::postEvent(&dialog, new WorkerDoneEvent());
    }));
    QTimer poll;
    poll.setInterval(100);
    bool whole = false;
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        const int all = total.load(), pages = copied.load();
        if (all <= 0) return;
        dialog.pb->setRange(0, all);
        dialog.pb->setValue(std::min(pages, all));
        // Once: a wait for a lock met after the copy opens the button again, to stop the wait.
        if (pages >= all && !whole) {
            whole = true;
            dialog.bt->setEnabled(false);
            if (!after.isEmpty()) dialog.Label->setText(after);
        }
    });
    poll.start();
    worker->start();
    dialog.exec();
    poll.stop();
    // The worker writes `outcome`, so it must finish before `outcome` is read.
    worker->wait();
    // A cancel that arrives after the work succeeded is not reported as stopped.
    outcome.stopped = !outcome.done && refused.load();
    if (outcome.stopped) outcome.error.clear();
    return outcome;
}

}  // namespace velm
