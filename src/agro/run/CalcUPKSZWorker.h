// The worker that values the soil rows of a prepared run off the interface thread. It reports its
// end by posting WM_WORKER_DONE to its receiver (the progress dialog); the cancel request is an
// atomic flag polled before each soil row.
#pragma once

#include "SpecificValueRun.h"

#include <QPointer>
#include <QThread>

#include <atomic>

namespace velm::agro {

class TThreadCalcUPKSZ : public QThread {
public:
    // Values a prepared run, which must outlive the worker; threads = 0 uses every core.
    TThreadCalcUPKSZ(SpecificValueRun& run, int threads = 0, SolverLibrary* library = nullptr);
    // Runs every step of a calculation (reading, valuing, writing) on a connection of its own to
    // `databasePath`, so that the window stays responsive from the start; `work` must outlive it.
    // An empty or in-memory path (a project that no other connection can open) is worked on
    // through `shared`, which the interface thread leaves alone while the dialog is shown.
    TThreadCalcUPKSZ(SpecificValueWork& work, SpecificValueRequest request, db::Connection& shared, int threads = 0,
                     SolverLibrary* library = nullptr);
    ~TThreadCalcUPKSZ() override;

    void setReceiver(QObject* receiver) { receiver_ = receiver; }
    void requestCancel() { cancel_.store(true); }
    bool cancelRequested() const { return cancel_.load(); }
    bool done() const { return done_.load(); }
    // Empty after a good or cancelled run; the reason otherwise.
    QString errorText() const { return done() ? run_.error() : QString(); }

    SpecificValueRun& specificValueRun() { return run_; }
    // The step under way (SpecificValueWork::Stage); a prepared run is always past its reading.
    int stage() const { return work_ ? work_->stage.load() : int(SpecificValueWork::Computing); }
    // Rows of the batches done before the current one; the row being valued is this plus
    // CalcUPKSZProgress.
    std::atomic<int> rowsBefore{0};

protected:
    void run() override;

private:
    SpecificValueRun& run_;
    SpecificValueWork* const work_ = nullptr;
    const SpecificValueRequest request_;
    db::Connection* const shared_ = nullptr;
    const int threads_;
    SolverLibrary* const library_;
    QPointer<QObject> receiver_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> done_{false};
};

}  // namespace velm::agro
