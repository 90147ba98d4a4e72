#include "CalcUPKSZWorker.h"

#include "platform/AppEvents.h"

#include <QCoreApplication>

namespace velm::agro {

TThreadCalcUPKSZ::TThreadCalcUPKSZ(SpecificValueRun& run, int threads, SolverLibrary* library)
    : run_(run), threads_(threads), library_(library) {}

TThreadCalcUPKSZ::~TThreadCalcUPKSZ() {
    requestCancel();
    wait();
}

void TThreadCalcUPKSZ::run() {
    done_.store(false);
    ComputeOptions options;
    options.threads = threads_;
    options.cancel = &cancel_;
    options.rowProgress = &CalcUPKSZProgress;
    options.rowsBefore = &rowsBefore;
    options.library = library_;
    run_.compute(options);  // catches its own errors into the run's error text
    done_.store(true);
    if (QObject* receiver = receiver_.data())
        QCoreApplication::postEvent(receiver, new WorkerDoneEvent(0));
}

}  // namespace velm::agro
