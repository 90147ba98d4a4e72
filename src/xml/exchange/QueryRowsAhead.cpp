#include "xml/exchange/QueryRowsAhead.h"

#include <sqlite3.h>

namespace velm::xml::exchange {

QueryRowsAhead::QueryRowsAhead(db::Statement& query, bool onRow) : m_query(query), m_onRow(onRow)
{
    for (int i = 0; i < kRuns; ++i) {
        m_free.push_back(std::make_unique<Run>());
        m_free.back()->rows.reserve(kRowsPerRun);
    }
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
    run->rows.clear();
    run->bytes.clear();
    {
        std::lock_guard lock(m_mutex);
        m_free.push_back(std::move(run));
    }
    m_changed.notify_all();
}

// The columns are read as SQLite holds them and copied once, into the run.
void QueryRowsAhead::Append(Run& run) const
{
    sqlite3_stmt* const st = m_query.handle();
    const auto text = [&](int column, std::uint32_t& at, std::uint32_t& size) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
        at = std::uint32_t(run.bytes.size());
        size = p ? std::uint32_t(sqlite3_column_bytes(st, column)) : 0;
        run.bytes.append(p ? p : "", size);
    };
    const auto number = [st](int column) {
        return sqlite3_column_type(st, column) == SQLITE_NULL ? std::nullopt
                                                              : std::optional<double>(sqlite3_column_double(st, column));
    };
    Row& row = run.rows.emplace_back();
    text(0, row.number, row.numberBytes);
    text(1, row.received, row.receivedBytes);
    row.area = number(2);
    row.cost = number(3);
    row.specificCost = number(4);
}

std::unique_ptr<QueryRowsAhead::Run> QueryRowsAhead::FreeRun()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_free.empty() || m_stop; });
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
        bool more = m_onRow;
        while (more && (run = FreeRun())) {
            while (more && run->rows.size() < kRowsPerRun) {
                Append(*run);
                more = m_query.step();
            }
            Hand(std::move(run));
        }
    } catch (...) {
        // The rows read before the error are written before it is told.
        error = std::current_exception();
        if (run && !run->rows.empty())
            Hand(std::move(run));
    }
    {
        std::lock_guard lock(m_mutex);
        m_error = error;
        m_done = true;
    }
    m_changed.notify_all();
}

}  // namespace velm::xml::exchange
