#pragma once
// The plainest code that does what a lazy list does when it is sorted by a numeric column: step
// the keys with their order values unsorted through the SQLite C API, sort the pairs with
// std::sort ("ORDER BY value [DESC], key": nulls first ascending, last descending), then read
// the rows of the first screen by key. A list sorted by SQLite's own ORDER BY does other work
// (its sorter spills to temporary files) and so is no floor for the program's way.
#include <sqlite3.h>
#include <QString>
#include <QVariantMap>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

// Binds the named parameters ("name" for ":name") that the statement uses, by their type.
inline void BindNamedParams(sqlite3_stmt* st, const QVariantMap& params) {
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        const int i = sqlite3_bind_parameter_index(st, (QStringLiteral(":") + it.key()).toUtf8().constData());
        if (i <= 0) continue;
        const QVariant& v = it.value();
        if (v.isNull()) {
            sqlite3_bind_null(st, i);
        } else if (v.typeId() == QMetaType::Double) {
            sqlite3_bind_double(st, i, v.toDouble());
        } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
            sqlite3_bind_int64(st, i, v.toLongLong());
        } else {
            const QByteArray text = v.toString().toUtf8();
            sqlite3_bind_text(st, i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
    }
}

struct PlainSortedKeys {
    std::vector<long long> keys;      // every key, in list order
    std::vector<long long> firstRows; // the keys of the rows read for the first screen
};

// A key with its order value, and their sort: "ORDER BY value [DESC], key" (nulls first
// ascending, last descending).
struct PlainKeyValue {
    long long key;
    double value;
    bool null;
};

inline std::vector<long long> PlainSortKeys(std::vector<PlainKeyValue>& pairs, bool descending) {
    std::sort(pairs.begin(), pairs.end(), [descending](const PlainKeyValue& a, const PlainKeyValue& b) {
        if (a.null != b.null) return descending ? b.null : a.null;
        if (!a.null && a.value != b.value) return descending ? a.value > b.value : a.value < b.value;
        return a.key < b.key;
    });
    std::vector<long long> keys;
    keys.reserve(pairs.size());
    for (const PlainKeyValue& p : pairs) keys.push_back(p.key);
    return keys;
}

template <typename Bind>
sqlite3_stmt* PlainPrepare(sqlite3* db, const QString& sql, Bind bind) {
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    bind(st);
    return st;
}

// The first screen: every column of the list's first `screenRows` rows, read by key from
// `source` (the list's SELECT); returns the keys of the rows read.
template <typename Bind>
std::vector<long long> PlainFirstScreen(sqlite3* db, const QString& source, const QString& keyColumn,
                                        const std::vector<long long>& keys, int screenRows, Bind bind) {
    std::vector<long long> read;
    const int n = std::min<int>(screenRows, int(keys.size()));
    if (n <= 0) return read;
    QString marks;
    for (int i = 0; i < n; ++i) marks += i ? QStringLiteral(",?") : QStringLiteral("?");
    sqlite3_stmt* rows = PlainPrepare(db, QStringLiteral("SELECT \"%1\", * FROM (").arg(keyColumn) + source +
                                              QStringLiteral("\n) WHERE \"%1\" IN (%2)").arg(keyColumn, marks),
                                      bind);
    const int first = sqlite3_bind_parameter_count(rows) - n + 1;
    for (int i = 0; i < n; ++i) sqlite3_bind_int64(rows, first + i, keys[size_t(i)]);
    while (sqlite3_step(rows) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(rows); ++c) sqlite3_column_value(rows, c);
        read.push_back(sqlite3_column_int64(rows, 0));
    }
    sqlite3_finalize(rows);
    return read;
}

// `source` is the list's SELECT (no ORDER BY) with every parameter already inlined or bound by
// `bind`; `keyColumn` its integer key, `orderColumn` the numeric column it is sorted by.
template <typename Bind>
PlainSortedKeys PlainSortedKeysAndFirstScreen(sqlite3* db, const QString& source, const QString& keyColumn,
                                              const QString& orderColumn, bool descending, int screenRows,
                                              Bind bind) {
    sqlite3_stmt* st = PlainPrepare(db, QStringLiteral("SELECT \"%1\", \"%2\" FROM (").arg(keyColumn, orderColumn) +
                                            source + QStringLiteral("\n)"),
                                    bind);
    std::vector<PlainKeyValue> pairs;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const bool null = sqlite3_column_type(st, 1) == SQLITE_NULL;
        pairs.push_back({sqlite3_column_int64(st, 0), null ? 0.0 : sqlite3_column_double(st, 1), null});
    }
    sqlite3_finalize(st);
    PlainSortedKeys out;
    out.keys = PlainSortKeys(pairs, descending);
    out.firstRows = PlainFirstScreen(db, source, keyColumn, out.keys, screenRows, bind);
    return out;
}
