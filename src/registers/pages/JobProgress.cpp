/*
 * Runs a register job on a worker while a modal progress dialog polls and shows its progress. A
 * scope guard disables a widget meanwhile.
 */
#include "JobProgress.h"
#include "core/DataMode.h"
#include "core/shell/formProgress.h"
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace velm {

JobOutcome RunWithProgress(QWidget* parent, const QString& caption, registers::RegisterJob::Work work) {
    TfrmProgress dialog(parent);
    dialog.setWindowTitle(caption);
    dialog.Label->setText(caption);
    registers::RegisterJob job(CurrentDBPath(), std::move(work), &dialog);
    QTimer poll;
    poll.setInterval(100);
    // The button only asks the job to cancel; the worker decides when it stops.
    QObject::connect(dialog.bt, &QPushButton::clicked, &dialog, [&] { job.cancel(); });
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        const int total = job.total();
        // A range of at least 0..1 keeps a job that has not yet reported a total off an empty 0..0
        // range; the value is clamped to it.
        dialog.pb->setRange(0, std::max(total, 1));
        dialog.pb->setValue(std::min(job.done(), std::max(total, 1)));
        const QString label = job.label();
        if (!label.isEmpty()) dialog.Label->setText(label);
    });
    poll.start();
    job.start();
    dialog.exec();
    poll.stop();
    // The worker is waited for before the job, timer and dialog go out of scope, since the lambdas
    // hold them by reference.
    job.wait();
    return {job.cancelRequested(), job.errorText()};
}

// The former state is restored rather than set to enabled, so a widget already disabled stays
// disabled. A null widget is left alone.
DisabledWhile::DisabledWhile(QWidget* w) : w_(w), was_(w && w->isEnabled()) {
    if (w_) w_->setEnabled(false);
}

DisabledWhile::~DisabledWhile() {
    if (w_) w_->setEnabled(was_);
}

}  // namespace velm
