/*
 * Builds the progress dialog and ties its life to a worker. Showing it clears Cancelled,
 * re-enables the button and starts the lock-wait watch, and hiding it ends that watch. The button
 * only sets Cancelled for the worker to read. Escape and the close box go to stopWhileWaiting
 * instead of closing. Only the posted WM_WORKER_DONE closes the dialog, as Accepted.
 */
#include "formProgress.h"
#include "WorkersLockWait.h"
#include "platform/AppEvents.h"
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace velm {

TfrmProgress* frmProgress = nullptr;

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
    lockWait_ = std::make_unique<WorkersLockWait>(this, Label, bt, &Cancelled);
}

TfrmProgress::~TfrmProgress() = default;

void TfrmProgress::showEvent(QShowEvent* e) {
    // Reset on every show because one dialog serves every run, and a cancel left from the last run
    // would stop the next worker at its first poll.
    Cancelled = false;
    bt->setEnabled(true);
    QDialog::showEvent(e);
    lockWait_->begin();
}

void TfrmProgress::hideEvent(QHideEvent* e) {
    lockWait_->end();
    QDialog::hideEvent(e);
}

void TfrmProgress::reject() { lockWait_->stopWhileWaiting(); }

bool TfrmProgress::event(QEvent* e) {
    if (e->type() == QEvent::Type(WM_WORKER_DONE)) {
        pb->setValue(0);
        done(QDialog::Accepted);
        return true;
    }
    return QDialog::event(e);
}

}  // namespace velm
