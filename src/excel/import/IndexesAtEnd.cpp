#include "IndexesAtEnd.h"
#include "platform/db/DbError.h"
#include <sqlite3.h>
#include <algorithm>

namespace velm::excel {

namespace {
const QString kSavepoint = QStringLiteral("indexes_at_end");

// With temporary storage kept in memory, SQLite sorts an index's keys as one allocation each,
// placed wherever the load's own allocations left room in the thread's heap; the sort's
// comparisons then wander over all of it, which made each index two to three times slower
// after a large load than on a fresh heap. With temporary files it gathers the keys in one
// block of the page cache's size and merges runs of them, whatever the heap looks like. Runs of
// 4 MB (the page cache made that small meanwhile) sort in about nine tenths of the time runs of
// 16 MB take at a million plots: each run sorts within the processor's caches, and the table's
// pages read for each index pass through a smaller cache. A database of up to twice the page
// cache the connection had (a load of some 10^5 plots) is held whole instead: each index reads
// the whole table, and through a smaller cache every index after the first read it again from
// the write-ahead log, page by page; its keys then fit one run. The setting can change only while
// no temporary table is open; where it cannot, or where no temporary file can be written, the
// keys are sorted in memory as before.
class KeysSortedInRuns {
public:
    explicit KeysSortedInRuns(db::Connection& c) : db_(c) {
        try {
            const int before = db_.scalar(QStringLiteral("PRAGMA temp_store")).toInt();
            if (before != kInMemory) return;
            cacheBefore_ = db_.scalar(QStringLiteral("PRAGMA cache_size")).toLongLong();
            const qint64 pageSize = db_.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
            const qint64 databaseKib = db_.scalar(QStringLiteral("PRAGMA page_count")).toLongLong() * pageSize / 1024;
            // A positive size counts pages, a negative one kibibytes.
            const qint64 cacheKib = cacheBefore_ < 0 ? -cacheBefore_ : cacheBefore_ * pageSize / 1024;
            // Room beside the table for the pages of the index being made.
            const qint64 runKib = databaseKib <= kHeldUpToCaches * cacheKib ? std::max<qint64>(kRunKib, databaseKib * 3 / 2)
                                                                             : kRunKib;
            db_.exec(QStringLiteral("PRAGMA temp_store=FILE"));
            inFiles_ = true;
            db_.exec(QStringLiteral("PRAGMA cache_size=-%1").arg(runKib));
        } catch (...) {
            // A temporary table is open: the keys stay in memory.
        }
    }
    ~KeysSortedInRuns() { backToMemory(); }
    KeysSortedInRuns(const KeysSortedInRuns&) = delete;
    KeysSortedInRuns& operator=(const KeysSortedInRuns&) = delete;

    // Runs `sql`, once more with the keys in memory should the temporary files fail (no room or
    // no right to write where the engine keeps them). The failed statement has undone itself.
    void exec(const QString& sql) {
        try {
            db_.exec(sql);
        } catch (const db::DbError& e) {
            if (!inFiles_ || !isFileFailure(e.code())) throw;
            backToMemory();
            db_.exec(sql);
        }
    }

private:
    static bool isFileFailure(int code) {
        const int primary = code & 0xff;
        return primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR || primary == SQLITE_FULL;
    }
    void backToMemory() {
        if (!inFiles_) return;
        inFiles_ = false;
        try {
            db_.exec(QStringLiteral("PRAGMA cache_size=%1").arg(cacheBefore_));
            db_.exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
        } catch (...) {
            // Only where a temporary table was opened meanwhile, which making indexes does not.
        }
    }

    static constexpr int kInMemory = 2;
    static constexpr qint64 kRunKib = 4096;
    static constexpr qint64 kHeldUpToCaches = 2;
    db::Connection& db_;
    bool inFiles_ = false;
    qint64 cacheBefore_ = 0;
};
}  // namespace

IndexesAtEnd::IndexesAtEnd(db::Connection& c, const QString& table) : db_(c) {
    db_.exec(QStringLiteral("SAVEPOINT ") + kSavepoint);
    QStringList names;
    // An index over part of the table (a WHERE) stays: the rows appended are tested against its
    // condition as they come, and only those that meet it go in, where making it again would read
    // the whole table. The plots' one such index takes only plots with a computed value, which a
    // load of plots does not bring.
    db::Statement list = db_.prepare(QStringLiteral(
        "SELECT m.name, m.sql FROM sqlite_master m JOIN pragma_index_list(?1) l ON l.name = m.name "
        "WHERE m.type = 'index' AND m.tbl_name = ?1 AND m.sql IS NOT NULL AND NOT l.partial ORDER BY m.name"));
    list.bind(1, table);
    while (list.step()) {
        names << list.text(0);
        definitions_ << list.text(1);
    }
    for (const QString& name : names) db_.exec(QStringLiteral("DROP INDEX ") + db::quoteIdentifier(name));
}

IndexesAtEnd::~IndexesAtEnd() {
    if (done_) return;
    try {
        make();
    } catch (...) {
        // Undone: the table is as it was, its indexes with it.
    }
}

void IndexesAtEnd::make() {
    done_ = true;
    try {
        {
            KeysSortedInRuns runs(db_);
            for (const QString& sql : definitions_) runs.exec(sql);
        }
        db_.exec(QStringLiteral("RELEASE ") + kSavepoint);
    } catch (...) {
        try {
            db_.exec(QStringLiteral("ROLLBACK TO ") + kSavepoint);
            db_.exec(QStringLiteral("RELEASE ") + kSavepoint);
        } catch (...) {
            // The engine has ended the transaction itself, which undoes the same.
        }
        throw;
    }
}

}  // namespace velm::excel
