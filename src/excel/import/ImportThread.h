#pragma once
// The import run on a thread of its own. What the run reports reaches the interface thread as
// queued signals, in the order it was reported; finished() comes after the last of them.
#include "ImportRun.h"
#include <QThread>
#include <atomic>

namespace velm::excel {

class ImportThread : public QThread, private ImportObserver {
    Q_OBJECT
public:
    ImportThread(ImportJob job, const std::atomic<bool>& cancel, QObject* parent = nullptr)
        : QThread(parent), job_(std::move(job)), cancel_(cancel) {}
    // Valid once the thread has finished.
    const ImportOutcome& outcome() const { return outcome_; }

signals:
    void lineAdded(const QString& line);
    void linesLeftOutTold(int count);
    void rangeSet(int maximum);
    void progressed(int position, const QString& label);

protected:
    void run() override { outcome_ = RunImport(job_, *this, cancel_); }

private:
    void protocolLine(const QString& line) override { emit lineAdded(line); }
    void linesLeftOut(int count) override { emit linesLeftOutTold(count); }
    void progressRange(int maximum) override { emit rangeSet(maximum); }
    void progress(int position, const QString& label) override { emit progressed(position, label); }

    ImportJob job_;
    const std::atomic<bool>& cancel_;
    ImportOutcome outcome_;
};

}  // namespace velm::excel
