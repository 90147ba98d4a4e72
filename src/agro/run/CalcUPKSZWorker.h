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
    // The run must outlive the worker; threads = 0 uses every core.
    TThreadCalcUPKSZ(SpecificValueRun& run, int threads = 0, SolverLibrary* library = nullptr);
    ~TThreadCalcUPKSZ() override;

    void setReceiver(QObject* receiver) { receiver_ = receiver; }
    void requestCancel() { cancel_.store(true); }
    bool cancelRequested() const { return cancel_.load(); }
    bool done() const { return done_.load(); }
    // Empty after a good or cancelled run; the reason otherwise.
    QString errorText() const { return done() ? run_.error() : QString(); }

    SpecificValueRun& specificValueRun() { return run_; }
    // Rows of the batches done before the current one; the row being valued is this plus
    // CalcUPKSZProgress.
    std::atomic<int> rowsBefore{0};

protected:
    void run() override;

private:
    SpecificValueRun& run_;
    const int threads_;
    SolverLibrary* const library_;
    QPointer<QObject> receiver_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> done_{false};
};

}  // namespace velm::agro
