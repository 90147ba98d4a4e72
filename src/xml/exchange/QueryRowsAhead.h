#pragma once
// The plots of the valuation results read and valued on a thread of their own while the export
// writes the plots before them: the export then takes about as long as the reading alone (the
// index walk and the look-up of each plot by its ID, the longer half), and on a busy machine
// each half gets a share of the processors of its own.
//
// Rows are copied out of SQLite's buffers in runs; a few runs go round between the threads, so
// that the memory held does not grow with the project. The reading thread rounds to nearest.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velm::xml::exchange {

class QueryRowsAhead {
public:
    // One plot: its two numbers (texts in the run's bytes), its area and its final values.
    struct Row {
        std::uint32_t number = 0, numberBytes = 0;      // normal form
        std::uint32_t received = 0, receivedBytes = 0;  // as received
        std::optional<double> area, cost, specificCost;
        bool fits = true;  // false: its value was computed but is no figure in range (left out)
    };
    struct Run {
        std::string bytes;
        std::vector<Row> rows;
        std::string_view number(const Row& r) const { return {bytes.data() + r.number, r.numberBytes}; }
        std::string_view received(const Row& r) const { return {bytes.data() + r.received, r.receivedBytes}; }
    };

    // Where the rows come from: a plot in hand, copied into a run, and the step to the next.
    class Source {
    public:
        virtual ~Source() = default;
        virtual void Append(Run& run) = 0;
        virtual bool Step() = 0;  // false after the last plot
    };

    // Steps `source` from its row in hand (when `onRow`) to its end. The source is the reading
    // thread's alone until this object is gone.
    QueryRowsAhead(Source& source, bool onRow);
    // Stops the reading (a cancel or an error on this side) and waits for its thread.
    ~QueryRowsAhead();
    QueryRowsAhead(const QueryRowsAhead&) = delete;
    QueryRowsAhead& operator=(const QueryRowsAhead&) = delete;

    // The next run of rows, in the query's order; null after the last. The query's error is
    // thrown here once the rows before it were taken.
    std::unique_ptr<Run> Next();
    // A run taken and written, to be filled again.
    void GiveBack(std::unique_ptr<Run> run);

    static constexpr std::size_t kRowsPerRun = 4096;
    static constexpr int kRuns = 4;

private:
    void ReadAll();
    std::unique_ptr<Run> FreeRun();
    void Hand(std::unique_ptr<Run> run);

    Source& m_source;
    const bool m_onRow;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<Run>> m_free;
    std::deque<std::unique_ptr<Run>> m_ready;
    std::exception_ptr m_error;
    bool m_done = false;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace velm::xml::exchange
