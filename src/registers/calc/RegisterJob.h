#pragma once
#include "RunControl.h"
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <functional>

namespace velm::db { class Connection; }

namespace velm::registers {

// A long register run (valuation, load, delete) on a thread of its own, over its own
// connection to the project file (opened for that thread alone: the work must not hand it to
// another). It reports progress through an atomic pair the interface
// reads, stops between units when cancel() is called, and posts WM_WORKER_DONE to its
// receiver when it ends, whether it ended well, was cancelled or failed.
class RegisterJob : public QThread {
public:
    using Work = std::function<void(db::Connection& c, const RunControl& control)>;

    RegisterJob(const QString& projectPath, Work work, QObject* receiver = nullptr);
    ~RegisterJob() override;

    void cancel() { cancel_.store(true); }
    bool cancelRequested() const { return cancel_.load(); }
    int done() const { return done_.load(); }
    int total() const { return total_.load(); }
    QString label() const;
    // The failure that ended the run; empty after a good or cancelled run.
    QString errorText() const;

protected:
    void run() override;

private:
    QString path_;
    Work work_;
    QPointer<QObject> receiver_;
    std::atomic<bool> cancel_{false};
    std::atomic<int> done_{0}, total_{0};
    mutable QMutex mutex_;
    QString label_, error_;
};

}  // namespace velm::registers
