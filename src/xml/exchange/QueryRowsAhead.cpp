/*
 * A reading thread fills a fixed pool of runs from the Source while the caller drains them: Next
 * takes filled runs in query order, and GiveBack returns each run to be filled again, so only
 * kRuns runs ever exist. m_free holds empty runs and m_ready holds filled ones, both guarded by
 * one mutex and signalled through one condition variable along with m_done, m_stop and m_error.
 * The destructor sets m_stop so that a reader waiting for a free run gives up and the thread can
 * be joined. An error on the reading side is stored and rethrown by Next only after the runs read
 * before it.
 */
#include "xml/exchange/QueryRowsAhead.h"

#include "platform/db/SqlFunctions.h"

namespace velm::xml::exchange {

QueryRowsAhead::QueryRowsAhead(Source& source, bool onRow) : m_source(source), m_onRow(onRow)
{
    for (int i = 0; i < kRuns; ++i) {
        m_free.push_back(std::make_unique<Run>());
        // Reserving the full run up front keeps the rows vector from reallocating while it is
        // filled.
        m_free.back()->rows.reserve(kRowsPerRun);
    }
    // The thread starts only after m_free is filled, because ReadAll takes its first run from it
    // at once.
    m_thread = std::thread([this] { ReadAll(); });
}

QueryRowsAhead::~QueryRowsAhead()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

std::unique_ptr<QueryRowsAhead::Run> QueryRowsAhead::Next()
{
    std::unique_lock lock(m_mutex);
    // Ready runs are handed out before m_done is looked at, so the end or the error comes only
    // after every run.
    m_changed.wait(lock, [this] { return !m_ready.empty() || m_done; });
    if (!m_ready.empty()) {
        std::unique_ptr<Run> run = std::move(m_ready.front());
        m_ready.pop_front();
        return run;
    }
    if (m_error)
        std::rethrow_exception(std::exchange(m_error, nullptr));
    return nullptr;
}

void QueryRowsAhead::GiveBack(std::unique_ptr<Run> run)
{
    // Clearing keeps the capacity, so refilling the run allocates little.
    run->rows.clear();
    run->bytes.clear();
    {
        std::lock_guard lock(m_mutex);
        m_free.push_back(std::move(run));
    }
    m_changed.notify_all();
}

std::unique_ptr<QueryRowsAhead::Run> QueryRowsAhead::FreeRun()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_free.empty() || m_stop; });
    // The stop is checked first, so it wins even while free runs remain.
    if (m_stop)
        return nullptr;
    std::unique_ptr<Run> run = std::move(m_free.back());
    m_free.pop_back();
    return run;
}

void QueryRowsAhead::Hand(std::unique_ptr<Run> run)
{
    {
        std::lock_guard lock(m_mutex);
        m_ready.push_back(std::move(run));
    }
    m_changed.notify_all();
}

void QueryRowsAhead::ReadAll()
{
    std::unique_ptr<Run> run;
    std::exception_ptr error;
    try {
        // Without a row in hand the loop never runs, and the thread ends at once with m_done set.
        bool more = m_onRow;
        while (more && (run = FreeRun())) {
            while (more && run->rows.size() < kRowsPerRun) {
                // The row in hand is copied before stepping, so the last row is appended even
                // though Step then returns false.
                m_source.Append(*run);
                more = m_source.Step();
            }
            Hand(std::move(run));
        }
    } catch (...) {
        // The rows read before the error are written before it is told.
        error = std::current_exception();
        // A run is handed over only if it holds rows, so Next never returns an empty run.
        if (run && !run->rows.empty())
            Hand(std::move(run));
    }
    {
        std::lock_guard lock(m_mutex);
        m_error = error;
        // m_done is set after the last Hand, under the lock, so Next cannot see it before the
        // final run is queued.
        m_done = true;
    }
    m_changed.notify_all();
}

}  // namespace velm::xml::exchange
