#include "KeyOrder.h"
#include "DbError.h"
#include <sqlite3.h>
#include <algorithm>

namespace velm::db {

namespace {

struct Entry {
    union {
        qint64 i;
        double r;
    };
    qint64 key;
    int type;  // SQLITE_NULL, SQLITE_INTEGER or SQLITE_FLOAT
};

// An integer against a real, exactly (a double cannot hold every 64-bit integer).
int compareIntReal(qint64 i, double r) {
    if (r < -9223372036854775808.0) return 1;
    if (r >= 9223372036854775808.0) return -1;
    const qint64 whole = qint64(r);
    if (i != whole) return i < whole ? -1 : 1;
    const double fraction = r - double(whole);
    return fraction > 0 ? -1 : fraction < 0 ? 1 : 0;
}

// SQLite's order of numbers and nulls.
int compareValues(const Entry& a, const Entry& b) {
    if (a.type == SQLITE_NULL || b.type == SQLITE_NULL) return (a.type != SQLITE_NULL) - (b.type != SQLITE_NULL);
    if (a.type == SQLITE_INTEGER && b.type == SQLITE_INTEGER) return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
    if (a.type == SQLITE_FLOAT && b.type == SQLITE_FLOAT) return a.r < b.r ? -1 : a.r > b.r ? 1 : 0;
    return a.type == SQLITE_INTEGER ? compareIntReal(a.i, b.r) : -compareIntReal(b.i, a.r);
}

}  // namespace

std::optional<std::vector<qint64>> KeysOrderedByValue(sqlite3_stmt* st, bool descending) {
    std::vector<Entry> entries;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (sqlite3_column_type(st, 0) != SQLITE_INTEGER) return std::nullopt;
        Entry e;
        e.key = sqlite3_column_int64(st, 0);
        e.type = sqlite3_column_type(st, 1);
        if (e.type == SQLITE_INTEGER) e.i = sqlite3_column_int64(st, 1);
        else if (e.type == SQLITE_FLOAT) e.r = sqlite3_column_double(st, 1);
        else if (e.type == SQLITE_NULL) e.i = 0;
        else return std::nullopt;
        entries.push_back(e);
    }
    if (rc != SQLITE_DONE) throw DbError(sqlite3_errmsg(sqlite3_db_handle(st)), rc);
    std::sort(entries.begin(), entries.end(), [descending](const Entry& a, const Entry& b) {
        const int c = compareValues(a, b);
        if (c != 0) return descending ? c > 0 : c < 0;
        return a.key < b.key;
    });
    std::vector<qint64> keys;
    keys.reserve(entries.size());
    for (const Entry& e : entries) keys.push_back(e.key);
    return keys;
}

}  // namespace velm::db
