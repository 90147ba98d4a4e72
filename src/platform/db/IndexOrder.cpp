#include "IndexOrder.h"
#include "CheckSideBySide.h"
#include "Connection.h"
#include "SqlFunctions.h"
#include "PageBytes.h"
#include "Statement.h"
#include "TreeRoot.h"
#include "platform/FileStamp.h"
#include "platform/SideBySide.h"
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>
#include <algorithm>
#include <atomic>
#include <optional>
#include <system_error>
#include <thread>
#include <cstring>
#include <string>
#include <vector>

namespace velm::db {

namespace {
enum class Collation { Binary, NoCase, RTrim, Other };

Collation collationOf(const QString& name) {
    if (name.compare(QLatin1String("BINARY"), Qt::CaseInsensitive) == 0) return Collation::Binary;
    if (name.compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) == 0) return Collation::NoCase;
    if (name.compare(QLatin1String("RTRIM"), Qt::CaseInsensitive) == 0) return Collation::RTrim;
    return Collation::Other;
}

struct KeyColumn {
    QString name;  // the table's column; "rowid" for the row's key
    Collation collation;
    bool descending;
};

// A value of an entry, kept while the next entry is read.
struct Value {
    int type = SQLITE_NULL;
    double number = 0;
    sqlite3_int64 integer = 0;
    std::string bytes;
};

// Read into `v`, whose bytes keep their room from one entry to the next.
void readValue(sqlite3_stmt* st, int column, Value& v) {
    v.type = sqlite3_column_type(st, column);
    if (v.type == SQLITE_INTEGER) v.integer = sqlite3_column_int64(st, column);
    if (v.type == SQLITE_FLOAT) v.number = sqlite3_column_double(st, column);
    if (v.type == SQLITE_TEXT || v.type == SQLITE_BLOB) {
        const void* data = v.type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(st, column))
                                                 : sqlite3_column_blob(st, column);
        v.bytes.assign(static_cast<const char*>(data), size_t(sqlite3_column_bytes(st, column)));
    }
}

int sign(long double d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

int compareBytes(const std::string& a, const std::string& b) {
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    return c != 0 ? c : sign((long double)a.size() - (long double)b.size());
}

// SQLite's order of values: NULL, numbers, texts (by the collation), blobs.
int compareValues(const Value& a, const Value& b, Collation collation) {
    const auto rank = [](int type) {
        return type == SQLITE_NULL ? 0 : type == SQLITE_TEXT ? 2 : type == SQLITE_BLOB ? 3 : 1;
    };
    if (rank(a.type) != rank(b.type)) return rank(a.type) - rank(b.type);
    switch (rank(a.type)) {
    case 0: return 0;
    case 1: {
        if (a.type == SQLITE_INTEGER && b.type == SQLITE_INTEGER)
            return a.integer < b.integer ? -1 : a.integer > b.integer;
        const long double x = a.type == SQLITE_INTEGER ? (long double)a.integer : a.number;
        const long double y = b.type == SQLITE_INTEGER ? (long double)b.integer : b.number;
        return sign(x - y);
    }
    case 2:
        if (collation == Collation::NoCase)
            return compareNoCase(a.bytes.data(), int(a.bytes.size()), b.bytes.data(), int(b.bytes.size()));
        if (collation == Collation::RTrim) {
            const auto trimmed = [](const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); };
            return compareBytes(trimmed(a.bytes), trimmed(b.bytes));
        }
        return compareBytes(a.bytes, b.bytes);
    default: return compareBytes(a.bytes, b.bytes);
    }
}

// The key columns of an index that can be read in its order and compared here; empty when it
// cannot (an expression, a collation of another program's) or compares no text under NOCASE.
std::vector<KeyColumn> readableKey(const Connection& c, const QString& index, bool* usesNoCase) {
    std::vector<KeyColumn> key;
    bool readable = true;
    *usesNoCase = false;
    Statement info =
        c.prepare(QStringLiteral("SELECT cid, name, \"desc\", coll FROM pragma_index_xinfo(?1) WHERE key"));
    info.bind(1, index);
    while (info.step()) {
        const int cid = info.value(0).toInt();
        const Collation collation = collationOf(info.value(3).toString());
        *usesNoCase = *usesNoCase || collation == Collation::NoCase;
        if (cid == -2 || collation == Collation::Other) readable = false;
        key.push_back(
            {cid == -1 ? QStringLiteral("rowid") : info.value(1).toString(), collation, info.value(2).toInt() != 0});
    }
    if (!readable) key.clear();
    return key;
}

// Whether the index's entries, read in its own order on `db`, are in the order of the program's
// collations; false also when it cannot be read so.
bool inOrder(sqlite3* db, const QString& table, const QString& index, const std::vector<KeyColumn>& key) {
    QStringList columns;
    for (const KeyColumn& k : key) columns << quoteIdentifier(k.name);
    const QString sql = QStringLiteral("SELECT %1 FROM main.%2 INDEXED BY %3")
                            .arg(columns.join(QLatin1Char(',')), quoteIdentifier(table), quoteIdentifier(index));
    // Read in the index's order only where the engine walks that index itself, sorting nothing.
    {
        const QByteArray plan = ("EXPLAIN QUERY PLAN " + sql).toUtf8();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, plan.constData(), -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            return false;
        }
        bool walked = false, sorted = false;
        int steps = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++steps;
            const QString detail = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
            walked = walked || detail.endsWith(QStringLiteral("INDEX ") + index);
            sorted = sorted || detail.contains(QLatin1String("TEMP B-TREE"));
        }
        sqlite3_finalize(st);
        if (!walked || sorted || steps != 1) return false;
    }
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return false;
    }
    const int n = int(key.size());
    std::vector<Value> previous(n), current(n);
    bool first = true, ordered = true;
    int rc = SQLITE_ROW;
    while (ordered && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int i = 0; i < n; ++i) readValue(st, i, current[i]);
        if (!first)
            for (int i = 0; i < n; ++i) {
                int order = compareValues(previous[i], current[i], key[i].collation);
                if (key[i].descending) order = -order;
                if (order == 0) continue;
                ordered = order < 0;
                break;
            }
        first = false;
        std::swap(previous, current);
    }
    const int end = ordered ? rc : SQLITE_DONE;
    sqlite3_finalize(st);
    // A read that failed is the engine's to tell: the rebuild below meets it again.
    return ordered && end == SQLITE_DONE;
}

struct Candidate {
    QString index, table;
    std::vector<KeyColumn> key;  // empty: it cannot be read in order, and is rebuilt
    bool ordered = false;
};

bool sameKey(const std::vector<KeyColumn>& a, const std::vector<KeyColumn>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const KeyColumn& x, const KeyColumn& y) {
        return x.name == y.name && x.collation == y.collation && x.descending == y.descending;
    });
}

// The indexes of the connection's main database that compare text under NOCASE.
std::vector<Candidate> listCandidates(const Connection& c) {
    std::vector<Candidate> candidates;
    std::vector<std::pair<QString, QString>> indexes;  // (index, table)
    Statement list = c.prepare(QStringLiteral("SELECT name, tbl_name FROM main.sqlite_schema WHERE type = 'index'"));
    while (list.step()) indexes.emplace_back(list.value(0).toString(), list.value(1).toString());
    for (auto& [index, table] : indexes) {
        bool usesNoCase = false;
        std::vector<KeyColumn> key = readableKey(c, index, &usesNoCase);
        if (usesNoCase) candidates.push_back({index, table, std::move(key)});
    }
    return candidates;
}

// A read-only connection to the file, stopped at its next step once `stop` is set.
void stopWhenAsked(const Connection& c, std::atomic<bool>* stop) {
    if (stop)
        sqlite3_progress_handler(
            c.handle(), 1000, [](void* flag) { return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0; }, stop);
}

// Finds whether each of `readable` is in order. They are read side by side, each part on a
// connection of its own to the file (`mode`, with the program's collation); on `c` alone when it
// is to no file, or to one of many tables. An index a part could not read is left out of order
// (rebuilt, and the rebuild tells why).
void readOrders(const Connection& c, const std::vector<Candidate*>& readable, Connection::Mode mode,
                std::atomic<bool>* stop = nullptr) {
    const QString path = c.path();
    const bool onFile = !path.isEmpty() && path != QLatin1String(":memory:") && readable.size() > 1 &&
                        c.scalar(QStringLiteral("SELECT COUNT(*) FROM main.sqlite_schema WHERE type = 'table'"))
                                .toLongLong() <= kMostTablesSideBySide;
    const int parts =
        onFile ? std::clamp(int(std::thread::hardware_concurrency()), 1, std::max(1, int(readable.size()))) : 1;
    std::atomic<size_t> next{0};
    RunSideBySide(std::min(parts, 8), [&](int) {
        std::optional<Connection> own;
        try {
            if (onFile) {
                own.emplace(path, mode, Connection::Threads::OneThread);
                stopWhenAsked(*own, stop);
            }
        } catch (const std::exception&) {
            return;
        }
        for (size_t i; (!stop || !*stop) && (i = next++) < readable.size();) {
            Candidate& k = *readable[i];
            k.ordered = inOrder(own ? own->handle() : c.handle(), k.table, k.index, k.key);
        }
    });
}

// Whether the file's schema holds more than `most` entries (tables, indexes, views, triggers),
// counted in its tree's pages as they lie, with no connection: a connection's first statement
// parses the whole schema. Also true when those pages do not read as a schema's tree.
bool schemaHoldsMore(const QString& path, qint64 most) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return true;
    const QByteArray header = file.read(100);
    if (header.size() < 100) return true;
    const auto* h = reinterpret_cast<const unsigned char*>(header.constData());
    const quint32 pageSize = PageBe16(h + 16) == 1 ? 65536 : PageBe16(h + 16);
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return true;
    const quint32 usable = pageSize - h[20];
    std::vector<quint32> pages{1};
    qint64 entries = 0;
    // A tree of more pages than this holds more entries than anyone asks about; so does one that loops.
    for (int left = 4096; !pages.empty(); --left) {
        const quint32 number = pages.back();
        pages.pop_back();
        if (left == 0 || number == 0 || !file.seek(qint64(number - 1) * pageSize)) return true;
        const QByteArray page = file.read(pageSize);
        if (page.size() != int(pageSize)) return true;
        const quint32 at = number == 1 ? 100 : 0;
        const auto* p = reinterpret_cast<const unsigned char*>(page.constData());
        if (p[at] == kTableLeaf) {
            if ((entries += PageBe16(p + at + 3)) > most) return true;
        } else if (const auto interior =
                       p[at] == kTableInterior ? ReadInteriorPage(page, number, usable) : std::nullopt) {
            pages.insert(pages.end(), interior->children.rbegin(), interior->children.rend());
        } else {
            return true;
        }
    }
    return false;
}

// A journal, or a log that holds changes.
bool changesBeside(const QString& path) {
    return QFileInfo::exists(path + QStringLiteral("-journal")) || QFileInfo(path + QStringLiteral("-wal")).size() > 0;
}
}  // namespace

// Past this many entries of its schema a file's order is not read ahead: twice as many as the
// tables the check reads side by side, so that a project of the program's, indexes and all, is.
constexpr qint64 kMostSchemaEntriesReadAhead = 2 * kMostTablesSideBySide;

struct IndexOrderReadAhead::Read {
    QString path;
    QString stamp;  // the file's before the read began
    std::atomic<bool> stop{false};
    bool whole = false;  // every index read to its end
    std::vector<Candidate> candidates;
    std::thread thread;
};

IndexOrderReadAhead::IndexOrderReadAhead(const QString& path) : read_(std::make_unique<Read>()) {
    Read& r = *read_;
    r.path = path;
    // A log or journal beside the file holds part of it, which only a connection that takes locks
    // reads; nor would the file then show every change made after the read began.
    for (const char* suffix : {"-wal", "-journal"})
        if (QFileInfo::exists(path + QLatin1String(suffix))) return;
    r.stamp = FileStamp(path);
    if (r.stamp.isEmpty()) return;
    try {
        r.thread = std::thread([&r] {
            // Each connection to a file of many tables parses its whole schema, at a cost that grows
            // faster than the tables (another program's thousands): such a file has its indexes
            // read after the check, on the connection that may rebuild them, as the check reads it
            // on one connection.
            if (schemaHoldsMore(r.path, kMostSchemaEntriesReadAhead)) return;
            try {
                const Connection lister(r.path, Connection::Mode::ReadOnlyFileAlone, Connection::Threads::OneThread);
                stopWhenAsked(lister, &r.stop);
                r.candidates = listCandidates(lister);
                std::vector<Candidate*> readable;
                for (Candidate& k : r.candidates)
                    if (!k.key.empty()) readable.push_back(&k);
                readOrders(lister, readable, Connection::Mode::ReadOnlyFileAlone, &r.stop);
                r.whole = !r.stop;
            } catch (const std::exception&) {
                // Not a file this can read: the open's own read tells.
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: the open reads after its check, as without this.
    }
}

IndexOrderReadAhead::~IndexOrderReadAhead() { stop(); }

void IndexOrderReadAhead::stop() {
    read_->stop = true;
    wait();
    read_->whole = false;
}

void IndexOrderReadAhead::wait() {
    if (read_->thread.joinable()) read_->thread.join();
}

QStringList RepairTextIndexOrder(const Connection& c, IndexOrderReadAhead* ahead, int* readHere) {
    std::vector<Candidate> candidates = listCandidates(c);
    // What a read begun before this connection opened found in order counts only while the file is
    // as it was then: any write since into the file changes its stamp, and a change of another
    // program's kept in a log is there as the log's frames (this connection writes none before
    // this). A change made while this connection is open is seen as another program's, and the
    // next open reads the order again.
    if (ahead) {
        ahead->wait();
        const auto& r = *ahead->read_;
        if (r.whole && QFileInfo(c.path()) == QFileInfo(r.path) && !changesBeside(r.path) &&
            FileStamp(r.path) == r.stamp)
            for (Candidate& k : candidates)
                for (const Candidate& early : r.candidates)
                    if (early.ordered && early.index == k.index && early.table == k.table && !k.key.empty() &&
                        sameKey(early.key, k.key))
                        k.ordered = true;
    }
    std::vector<Candidate*> readable;
    for (Candidate& k : candidates)
        if (!k.key.empty() && !k.ordered) readable.push_back(&k);
    if (readHere) *readHere = int(readable.size());
    readOrders(c, readable, Connection::Mode::ReadOnly);
    QStringList rebuilt;
    for (const Candidate& k : candidates) {
        if (k.ordered) continue;
        c.exec(QStringLiteral("REINDEX main.%1").arg(quoteIdentifier(k.index)));
        rebuilt << k.index;
    }
    return rebuilt;
}

}  // namespace velm::db
