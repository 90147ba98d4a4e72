#pragma once
#include <QString>
#include <atomic>
#include <functional>

namespace velm::registers {

// How a long run reports and is stopped: `progress(done, total, label)` is called before each
// unit of work (from the thread that runs it); the run stops after the unit in hand when
// `cancel` becomes true.
struct RunControl {
    std::function<void(int done, int total, const QString& label)> progress;
    const std::atomic<bool>* cancel = nullptr;

    bool cancelled() const { return cancel && cancel->load(); }
    void report(int done, int total, const QString& label = {}) const {
        if (progress) progress(done, total, label);
    }
};

}  // namespace velm::registers
