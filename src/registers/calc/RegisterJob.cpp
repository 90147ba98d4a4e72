#include "RegisterJob.h"
#include "platform/ThreadHeap.h"
#include "platform/db/DbErrorText.h"
#include "platform/AppEvents.h"
#include "platform/db/Connection.h"
#include <QCoreApplication>
#include <exception>

namespace velm::registers {

RegisterJob::RegisterJob(const QString& projectPath, Work work, QObject* receiver)
    : path_(projectPath), work_(std::move(work)), receiver_(receiver) {}

RegisterJob::~RegisterJob() {
    cancel();
    wait();
}

QString RegisterJob::label() const {
    QMutexLocker lock(&mutex_);
    return label_;
}

QString RegisterJob::errorText() const {
    QMutexLocker lock(&mutex_);
    return error_;
}

namespace {
// The default page cache of a connection (2,000 KiB) and the statements' own memory.
constexpr std::size_t kJobHeapBytes = std::size_t(4) << 20;
}  // namespace

void RegisterJob::run() {
    RunControl control;
    control.cancel = &cancel_;
    control.progress = [this](int done, int total, const QString& label) {
        done_.store(done);
        total_.store(total);
        if (!label.isEmpty()) {
            QMutexLocker lock(&mutex_);
            label_ = label;
        }
    };
    // The thread's heap grows by the page otherwise, a system call for each page of the
    // database cache a scan fills, each a wait for the other processors under load.
    ReserveThreadHeap(kJobHeapBytes);
    try {
        // The connection is the job's alone, used by its thread only: no mutex of its own to
        // take in each of the millions of calls of a scan.
        db::Connection c(path_, db::Connection::Mode::ReadWrite, db::Connection::Threads::OneThread);
        work_(c, control);
    } catch (const std::exception& e) {
        QMutexLocker lock(&mutex_);
        error_ = db::UserErrorText(e);
    } catch (...) {
        QMutexLocker lock(&mutex_);
        error_ = QStringLiteral("unknown error");
    }
    if (receiver_) QCoreApplication::postEvent(receiver_, new WorkerDoneEvent(done_.load()));
}

}  // namespace velm::registers
