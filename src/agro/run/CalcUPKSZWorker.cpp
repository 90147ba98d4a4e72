/*
 * Runs a specific-value calculation on its own thread and posts a done event to the dialog when it
 * ends. Given a work object, it reads, values and writes through RunSpecificValue, on a second
 * connection to the project file when there is one. Given a prepared run, it only values that run.
 */
#include "CalcUPKSZWorker.h"

#include "platform/AppEvents.h"

#include <QCoreApplication>

namespace velm::agro {

TThreadCalcUPKSZ::TThreadCalcUPKSZ(SpecificValueRun& run, int threads, SolverLibrary* library)
    : run_(run), threads_(threads), library_(library) {}

TThreadCalcUPKSZ::TThreadCalcUPKSZ(SpecificValueWork& work, SpecificValueRequest request, db::Connection& shared,
                                   int threads, SolverLibrary* library)
    : run_(work.run), work_(&work), request_(std::move(request)), shared_(&shared), threads_(threads),
      library_(library) {}

TThreadCalcUPKSZ::~TThreadCalcUPKSZ() {
    // Destroying the worker blocks until run() has returned. The cancel flag set first keeps that
    // wait short.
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
    if (work_) {
        const QString path = shared_->path();
        db::Connection own;
        db::Connection* c = shared_;
        try {
            // A second connection can only be opened to a file. Otherwise the shared connection is
            // used and `own` stays closed.
            if (!path.isEmpty() && path != QLatin1String(":memory:")) {
                own.open(path, db::Connection::Mode::ReadWrite, db::Connection::Threads::OneThread);
                c = &own;
            }
            RunSpecificValue(*c, request_, [&options](SpecificValueRun& r) { r.compute(options); }, *work_, &cancel_);
        } catch (const std::exception&) {
            // The project could not be opened again: reported as a failed read.
            work_->dbError = std::current_exception();
            work_->read = false;
            work_->stage.store(SpecificValueWork::Ended);
        }
    } else {
        run_.compute(options);  // catches its own errors into the run's error text
    }
    done_.store(true);
    // done_ is already true when the event is posted. The QPointer is null once the dialog is
    // destroyed, so no event goes to a dead receiver.
    if (QObject* receiver = receiver_.data())
        QCoreApplication::postEvent(receiver, new WorkerDoneEvent(0));
}

}  // namespace velm::agro
