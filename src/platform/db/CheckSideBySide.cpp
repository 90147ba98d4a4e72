#include "CheckSideBySide.h"
#include "CheckParts.h"
#include "Connection.h"
#include "DbError.h"
#include "DatabaseCheck.h"
#include "PageUse.h"
#include "TreeLinks.h"
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include "platform/SideBySide.h"

namespace velm::db {

namespace {
// Connections, each with its own thread.
constexpr int kMostConnections = 8;
// A file of fewer pages (1 MB in pages of 4 KB) is checked whole on one connection in a few
// milliseconds, less than it takes to start the parts.
constexpr qint64 kFewestPages = 256;
// Each connection's page cache, smaller than SQLite's 2 MB: a part reads the pages of its trees
// once each, in tree order, and a larger cache only costs the memory it fills, whose first
// touches, on several threads at once, take as long as the check itself.
const QString kSmallCache = QStringLiteral("PRAGMA cache_size = -100");
// The engine makes the check of one table from a walk over every table of the schema, so a file
// of many tables, each a part of its own, would cost the square of their number (20,000 tables
// of another program's: 20,000 walks of 20,000), and each connection beside the first parses the
// whole schema again. Past this many tables the file is checked whole on one connection, at the
// engine's own cost: far more than any project of the program's holds.
constexpr qint64 kMostTables = kMostTablesSideBySide;

bool logHoldsPages(const QString& path) {
    return QFileInfo(path + QStringLiteral("-wal")).size() > 0 || QFileInfo::exists(path + QStringLiteral("-journal"));
}

// The read transaction of the first connection ends with the check, however it ends.
class ReadTransaction {
public:
    explicit ReadTransaction(const Connection& c) : c_(c) { c_.exec(QStringLiteral("BEGIN")); }
    ~ReadTransaction() {
        try {
            if (c_.inTransaction()) c_.exec(QStringLiteral("ROLLBACK"));
        } catch (const std::exception&) {
            // Closing the connection ends it all the same.
        }
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    const Connection& c_;
};

// What stopped the parts: the first finding, or the first failure of a part.
struct Outcome {
    std::mutex mutex;
    std::atomic<bool> stopped{false};
    QString finding;
    std::string failure;
    int code = 0;
};

bool isDamage(int code, const std::string& message) {
    return (code & 0xff) == SQLITE_CORRUPT || message.find("malformed") != std::string::npos;
}
}  // namespace

bool QuickCheckInParts(const Connection& first, QString* result, Connection::Mode mode) {
    const int connections = std::clamp(int(std::thread::hardware_concurrency()), 1, kMostConnections);
    if (connections < 2 || first.scalar(QStringLiteral("PRAGMA main.page_count")).toLongLong() < kFewestPages) return false;
    if (first.scalar(QStringLiteral("SELECT count(*) FROM main.sqlite_master WHERE type = 'table'")).toLongLong() >
        kMostTables)
        return false;
    // The others begin their read transactions between the first's two reads of the data
    // version: the same version means no commit came between, and all read one state.
    const qint64 version = first.scalar(QStringLiteral("PRAGMA data_version")).toLongLong();
    std::vector<std::unique_ptr<Connection>> others;
    try {
        for (int i = 1; i < connections; ++i) {
            auto other = std::make_unique<Connection>(first.path(), mode, Connection::Threads::OneThread);
            other->exec(kSmallCache);
            other->exec(QStringLiteral("BEGIN"));
            other->scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
            others.push_back(std::move(other));
        }
    } catch (const std::exception&) {
        return false;
    }
    first.exec(kSmallCache);
    const ReadTransaction transaction(first);
    if (first.scalar(QStringLiteral("PRAGMA data_version")).toLongLong() != version || logHoldsPages(first.path()))
        return false;
    std::vector<CheckPart> parts;
    std::vector<quint32> roots{1};
    quint32 pages = 0, pageSize = 0;
    const QByteArray header = ReadFileStart(first, 100);
    try {
        pages = quint32(first.scalar(QStringLiteral("PRAGMA main.page_count")).toLongLong());
        pageSize = quint32(first.scalar(QStringLiteral("PRAGMA main.page_size")).toLongLong());
        parts = PlanCheckParts(first, pages, connections);
        Statement st = first.prepare(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE rootpage > 0"));
        while (st.step()) roots.push_back(quint32(st.int64(0)));
    } catch (const std::exception&) {
        return false;
    }
    if (parts.empty() || header.size() < 100 || pageSize < 512) return false;
    TreeLinks links(pages, pageSize - quint8(header[20]), connections);
    const auto connection = [&](int i) -> const Connection& { return i == 0 ? first : *others[size_t(i - 1)]; };
    std::atomic<size_t> next{0};
    Outcome outcome;
    RunSideBySide(connections, [&](int i) {
        const Connection& c = connection(i);
        for (size_t p = 0; !outcome.stopped && (p = next++) < parts.size();) {
            QString finding;
            std::string failure;
            int code = 0;
            try {
                finding = RunCheckPart(c, parts[p], links);
            } catch (const DbError& e) {
                failure = e.what();
                code = e.code();
            } catch (const std::exception& e) {
                failure = e.what();
            }
            if (finding.isEmpty() && failure.empty()) continue;
            const std::lock_guard lock(outcome.mutex);
            // A part stopped by another's finding fails too: only the first counts.
            if (outcome.stopped.exchange(true)) return;
            outcome.finding = finding;
            outcome.failure = failure;
            outcome.code = code;
            for (int other = 0; other < connections; ++other)
                if (other != i) sqlite3_interrupt(connection(other).handle());
            return;
        }
    });
    if (!outcome.failure.empty()) {
        if (!isDamage(outcome.code, outcome.failure)) return false;
        throw DbError(outcome.failure, outcome.code);
    }
    // Every page of the file in exactly one tree or in the freelist, or the lock-byte page.
    if (outcome.finding.isEmpty()) {
        try {
            PageUse use(pages);
            if (const quint32 lockPage = LockBytePage(pageSize, pages)) use.mark(lockPage);
            outcome.finding = CheckSplitRoots(first, parts);
            if (outcome.finding.isEmpty()) outcome.finding = links.markTrees(roots, use);
            if (outcome.finding.isEmpty())
                outcome.finding = MarkFreelist(use, header, [&](quint32 page) {
                    return ReadFileAt(first, qint64(page - 1) * pageSize, int(pageSize));
                });
            if (outcome.finding.isEmpty())
                if (const quint32 unused = use.firstUnused()) outcome.finding = QStringLiteral("Page %1 is never used").arg(unused);
        } catch (const DbError& e) {
            if (!isDamage(e.code(), e.what())) return false;
            throw;
        }
    }
    *result = outcome.finding.isEmpty() ? QStringLiteral("ok") : outcome.finding;
    return true;
}

}  // namespace velm::db
