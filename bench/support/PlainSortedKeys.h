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

// `source` is the list's SELECT (no ORDER BY) with every parameter already inlined or bound by
// `bind`; `keyColumn` its integer key, `orderColumn` the numeric column it is sorted by.
template <typename Bind>
PlainSortedKeys PlainSortedKeysAndFirstScreen(sqlite3* db, const QString& source, const QString& keyColumn,
                                              const QString& orderColumn, bool descending, int screenRows,
                                              Bind bind) {
    struct Pair {
        long long key;
        double value;
        bool null;
    };
    auto prepare = [&](const QString& sql) {
        sqlite3_stmt* st = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        bind(st);
        return st;
    };
    const QString from = QStringLiteral(" FROM (") + source + QStringLiteral("\n)");
    sqlite3_stmt* st = prepare(QStringLiteral("SELECT \"%1\", \"%2\"").arg(keyColumn, orderColumn) + from);
    std::vector<Pair> pairs;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const bool null = sqlite3_column_type(st, 1) == SQLITE_NULL;
        pairs.push_back({sqlite3_column_int64(st, 0), null ? 0.0 : sqlite3_column_double(st, 1), null});
    }
    sqlite3_finalize(st);
    std::sort(pairs.begin(), pairs.end(), [descending](const Pair& a, const Pair& b) {
        if (a.null != b.null) return descending ? b.null : a.null;
        if (!a.null && a.value != b.value) return descending ? a.value > b.value : a.value < b.value;
        return a.key < b.key;
    });
    PlainSortedKeys out;
    out.keys.reserve(pairs.size());
    for (const Pair& p : pairs) out.keys.push_back(p.key);

    // The first screen: every column of its rows, read by key.
    const int n = std::min<int>(screenRows, int(out.keys.size()));
    if (n > 0) {
        QString marks;
        for (int i = 0; i < n; ++i) marks += i ? QStringLiteral(",?") : QStringLiteral("?");
        sqlite3_stmt* rows = prepare(QStringLiteral("SELECT \"%1\", *").arg(keyColumn) + from +
                                     QStringLiteral(" WHERE \"%1\" IN (%2)").arg(keyColumn, marks));
        const int first = sqlite3_bind_parameter_count(rows) - n + 1;
        for (int i = 0; i < n; ++i) sqlite3_bind_int64(rows, first + i, out.keys[size_t(i)]);
        while (sqlite3_step(rows) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(rows); ++c) sqlite3_column_value(rows, c);
            out.firstRows.push_back(sqlite3_column_int64(rows, 0));
        }
        sqlite3_finalize(rows);
    }
    return out;
}
