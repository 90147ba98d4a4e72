// Reading a dataset's source: the SQL around the caller's text, the ordered key list, the
// windows of rows behind it, or the whole result when it has no integer key.
#include "DataSet.h"
#include "DbSystemError.h"
#include "KeyOrder.h"
#include <QRegularExpression>
#include <algorithm>

namespace velm::db {

namespace {

// True when no key occurs twice; O(n) with a bitmap when the keys are dense enough.
bool keysUnique(const std::vector<qint64>& keys) {
    // Fewer than two keys cannot repeat.
    if (keys.size() < 2) return true;
    const auto [mn, mx] = std::minmax_element(keys.begin(), keys.end());
    // The span is computed in unsigned arithmetic, so that keys far apart do not overflow a signed
    // difference. For example, keys 5 and 70004 give a range of 70000.
    const quint64 range = quint64(*mx) - quint64(*mn) + 1;
    // A bitmap is used when it needs at most 64 bits per key, or at most 1<<20 bits (128 KiB) in
    // any case. For example, 1000 keys over a range of 70000 fit under the 1<<20 floor, so the
    // bitmap has 1094 words.
    if (range <= std::max<quint64>(quint64(keys.size()) * 64, 1 << 20)) {
        std::vector<quint64> bits(size_t((range + 63) / 64));
        for (const qint64 k : keys) {
            // Each key sets bit o%64 of word o/64, where o is its offset from the minimum. With a
            // minimum of 5, key 135 gives o=130, which is bit 2 of word 2.
            const quint64 o = quint64(k) - quint64(*mn);
            quint64& word = bits[size_t(o / 64)];
            const quint64 bit = quint64(1) << (o % 64);
            if (word & bit) return false;
            word |= bit;
        }
        return true;
    }
    // When the keys are sparse, a sorted copy is searched for a pair of equal neighbours, in O(n
    // log n).
    std::vector<qint64> sorted(keys);
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

// A result column that is a table's column is ordered by that column's collation; the collation
// of an expression is not known here.
TextOrder textOrderOf(const Connection& c, const QString& table, const QString& column) {
    if (table.isEmpty() || column.isEmpty()) return TextOrder::None;
    const char* collation = nullptr;
    // SQLite reports the column's declared collation. An unknown table or column makes the call
    // fail, and then no text order is used.
    if (sqlite3_table_column_metadata(c.handle(), nullptr, table.toUtf8().constData(), column.toUtf8().constData(),
                                      nullptr, &collation, nullptr, nullptr, nullptr) != SQLITE_OK)
        return TextOrder::None;
    return TextOrderOfCollation(QString::fromUtf8(collation));
}

}  // namespace

// ---------------------------------------------------------------- SQL of the source

QString DataSet::sourceSql() const {
    // A table source is read in full from the table itself; only a query source gets its text
    // trimmed of trailing semicolons, so that it can be wrapped as a subquery.
    if (kind_ == Kind::Table) return QStringLiteral("SELECT * FROM ") + quoteIdentifier(table_);
    QString s = sql_.trimmed();
    while (s.endsWith(QLatin1Char(';'))) s = s.chopped(1).trimmed();
    return s;
}

QString DataSet::orderClause() const {
    QStringList parts;
    // Items are separated by ',' or ';'. Each may end in ASC or DESC, in any case. ASC is dropped
    // because it is the default, and each name is resolved to the column's own name; an unknown
    // name throws a FieldError that carries it.
    for (QString item : order_.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts)) {
        item = item.trimmed();
        if (item.isEmpty()) continue;
        bool desc = false;
        const QString upper = item.toUpper();
        if (upper.endsWith(QLatin1String(" DESC"))) {
            desc = true;
            item.chop(5);
        } else if (upper.endsWith(QLatin1String(" ASC"))) {
            item.chop(4);
        }
        item = item.trimmed();
        const int c = columnIndex(item);
        if (c < 0) throw FieldError(QStringLiteral("%1: поле '%2' не найдено").arg(name_, item), item);
        parts << quoteIdentifier(columns_[size_t(c)].name) + (desc ? QStringLiteral(" DESC") : QString());
    }
    return parts.join(QStringLiteral(", "));
}

QString DataSet::selectSql(bool withFilter, bool withOrder) const {
    // A filter counts only while filtering is on and its text is not blank.
    const bool useFilter = withFilter && filtered_ && !filter_.trimmed().isEmpty();
    const QString order = withOrder ? orderClause() : QString();
    if (!useFilter && order.isEmpty()) return sourceSql();
    // A query is wrapped so that WHERE and ORDER BY see its result columns; a table takes them
    // directly.
    QString s = kind_ == Kind::Table ? sourceSql() : QStringLiteral("SELECT * FROM (") + sourceSql() + QStringLiteral("\n)");
    if (useFilter) s += QStringLiteral(" WHERE (") + filter_ + QStringLiteral(")");
    if (!order.isEmpty()) s += QStringLiteral(" ORDER BY ") + order;
    return s;
}

QString DataSet::keyExpression() const {
    // For a query, keyColumn_ must already point at a column.
    return kind_ == Kind::Table ? QStringLiteral("rowid") : quoteIdentifier(columns_[size_t(keyColumn_)].name);
}

void DataSet::bindParams(Statement& st) const {
    for (auto it = params_.begin(); it != params_.end(); ++it) {
        // Parameter names are stored without the colon. Only the names this statement uses are
        // bound, so the dataset may hold more parameters than a given text mentions.
        const QByteArray name = ":" + it.key().toUtf8();
        if (sqlite3_bind_parameter_index(st.handle(), name.constData()) > 0) st.bind(name.constData(), it.value());
    }
}

// ---------------------------------------------------------------- loading

QString DataSet::fetchSql(const QString& key) const {
    QStringList marks;
    // All windowSize_ slots are written into the text; fetchRows binds them by index. Column 0 of
    // the result is the key, and the source's columns follow at offset 1.
    for (int i = 0; i < windowSize_; ++i) marks << ownParam(i + 1);
    const QString from = kind_ == Kind::Table ? quoteIdentifier(table_) : QStringLiteral("(") + sourceSql() + QStringLiteral("\n)");
    return QStringLiteral("SELECT ") + key + QStringLiteral(", * FROM ") + from + QStringLiteral(" WHERE ") + key +
           QStringLiteral(" IN (") + marks.join(QLatin1Char(',')) + QStringLiteral(")");
}

void DataSet::readColumns() {
    // A source with a named key is read by windows of that key: the statement of the windows
    // tells the columns as well (after the key), so that a long text is compiled once per open,
    // not twice. Where it cannot be made, the source's own text tells them.
    std::unique_ptr<Statement> fetch;
    // Only a query with a named key tries the window statement. If that statement fails to
    // prepare, the source's own text is used instead.
    if (kind_ == Kind::Query && !keyField_.isEmpty()) {
        try {
            fetch = std::make_unique<Statement>(conn_->prepare(fetchSql(quoteIdentifier(keyField_))));
        } catch (const DbError&) {
        }
    }
    std::optional<Statement> own;
    if (!fetch) own.emplace(conn_->prepare(sourceSql()));
    Statement& st = fetch ? *fetch : *own;
    // The leading key column of the window statement is not one of the dataset's columns.
    const int first = fetch ? 1 : 0;
    sqlite3_stmt* h = st.handle();
    columns_.clear();
    for (int i = first; i < st.columnCount(); ++i) {
        auto str = [](const char* p) { return p ? QString::fromUtf8(p) : QString(); };
        // The origin table and column are empty for expressions. They are used later to find a
        // rowid key and a text collation.
        columns_.push_back({st.columnName(i), st.declaredType(i), str(sqlite3_column_table_name(h, i)),
                            str(sqlite3_column_origin_name(h, i))});
    }
    // load() takes this statement as fetchStmt_, so readColumns must run before load in each open.
    preparedFetch_ = std::move(fetch);
}

bool DataSet::loadKeys() {
    QString sql;
    if (kind_ == Kind::Table) {
        const QString order = orderClause();
        sql = QStringLiteral("SELECT rowid FROM ") + quoteIdentifier(table_);
        if (filtered_ && !filter_.trimmed().isEmpty()) sql += QStringLiteral(" WHERE (") + filter_ + QStringLiteral(")");
        // rowid always ends the order, so rows with equal values come back in a fixed order.
        sql += QStringLiteral(" ORDER BY ") + (order.isEmpty() ? QStringLiteral("rowid") : order + QStringLiteral(", rowid"));
    } else {
        const QString order = orderClause();
        const QString where = filtered_ && !filter_.trimmed().isEmpty() ? QStringLiteral(" WHERE (") + filter_ + QStringLiteral(")")
                                                                        : QString();
        // An order by one column is sorted here while its values are numbers, or texts of a
        // collation known here (see KeyOrder.h); by the key itself, SQLite reads the rows in
        // that order already and sorts nothing.
        if (order.count(QLatin1Char('"')) == 2 && order != keyExpression() && loadKeysOrderedHere(order, where))
            return true;
        // keyOrder_ is tried only when there is no filter and the order is absent or is the key.
        // Its list is taken only when no key repeats.
        if (keyOrder_ && where.isEmpty() && (order.isEmpty() || order == keyExpression())) {
            std::optional<std::vector<qint64>> keys = keyOrder_(*conn_, columns_[size_t(keyColumn_)].name, false, params_);
            if (keys && keysUnique(*keys)) {
                keys_ = std::move(*keys);
                return true;
            }
        }
        sql = QStringLiteral("SELECT ") + keyExpression() + QStringLiteral(" FROM (") + sourceSql() + QStringLiteral("\n)") + where;
        if (!order.isEmpty()) sql += QStringLiteral(" ORDER BY ") + order + QStringLiteral(", ") + keyExpression();
    }
    std::optional<Statement> st;
    try {
        st.emplace(conn_->prepare(sql));
    } catch (const DbError&) {
        // A table without rowid, or a text that cannot stand in a subquery: read it whole
        // (a real error in the text is reported by that reading).
        return false;
    }
    bindParams(*st);
    keys_.clear();
    sqlite3_stmt* h = st->handle();
    int rc;
    while ((rc = sqlite3_step(h)) == SQLITE_ROW) {
        // A NULL, text or real key means rows cannot be fetched by key. The partial list is
        // dropped, and the source is read whole.
        if (sqlite3_column_type(h, 0) != SQLITE_INTEGER) {
            keys_.clear();
            return false;
        }
        keys_.push_back(sqlite3_column_int64(h, 0));
    }
    // Any stop other than SQLITE_DONE is a real failure and is thrown.
    if (rc != SQLITE_DONE) ThrowEngineFailure(conn_->handle(), sqlite3_errmsg(conn_->handle()), rc);
    // fetchRows finds each row by its key, so a repeated key would make two positions ask for one
    // row.
    if (!keysUnique(keys_)) {
        keys_.clear();
        return false;
    }
    return true;
}

bool DataSet::loadKeysOrderedHere(const QString& order, const QString& where) {
    const bool descending = order.endsWith(QLatin1String(" DESC"));
    // For example, the order "Name" DESC gives descending=true and column "Name"; mid(1, size-2)
    // then strips the quotes.
    const QString column = descending ? order.chopped(5) : order;
    // size() > 2 ensures that there is a name between the quotes.
    if (keyOrder_ && where.isEmpty() && column.size() > 2) {
        std::optional<std::vector<qint64>> keys = keyOrder_(*conn_, column.mid(1, column.size() - 2), descending, params_);
        if (keys && keysUnique(*keys)) {
            keys_ = std::move(*keys);
            return true;
        }
    }
    std::optional<Statement> st;
    try {
        // Only the key and the ordering column are read, unordered; KeysOrderedByValue does the
        // sorting.
        st.emplace(conn_->prepare(QStringLiteral("SELECT ") + keyExpression() + QStringLiteral(", ") + column +
                                  QStringLiteral(" FROM (") + sourceSql() + QStringLiteral("\n)") + where));
    } catch (const DbError&) {
        return false;
    }
    bindParams(*st);
    // A list read again is mostly as long as it was (the cleared key list keeps its capacity):
    // the sort's buffers are sized for that at once.
    const int c = columnIndex(column.mid(1, column.size() - 2));
    // A collation is looked up only for a query column taken straight from a table column.
    // Anything else is ordered without a text collation.
    const TextOrder text =
        c < 0 || kind_ != Kind::Query ? TextOrder::None
                                      : textOrderOf(*conn_, columns_[size_t(c)].originTable, columns_[size_t(c)].originColumn);
    // An empty optional or repeated keys sends loadKeys back to ordering in SQL.
    std::optional<std::vector<qint64>> keys = KeysOrderedByValue(st->handle(), descending, text, keys_.capacity());
    if (!keys || !keysUnique(*keys)) return false;
    keys_ = std::move(*keys);
    return true;
}

void DataSet::loadWhole() {
    // Filter and order are applied in SQL here.
    Statement st = conn_->prepare(selectSql(true, true));
    bindParams(st);
    keys_.clear();
    rows_.clear();
    const int n = st.columnCount();
    while (st.step()) {
        Row r(static_cast<size_t>(n));
        for (int c = 0; c < n; ++c) r[size_t(c)] = st.value(c);
        rows_.push_back(std::move(r));
        // Each row gets a synthetic key from a counter that this load does not reset, so keys_
        // stays parallel to rows_.
        keys_.push_back(nextSynthetic_++);
    }
}

std::vector<Row> DataSet::fetchRows(const qint64* keys, int count, bool orPinned) {
    const int ncols = int(columns_.size());
    // There is one slot per requested key; a key the source no longer returns leaves its row
    // empty.
    std::vector<Row> out(static_cast<size_t>(count));
    if (count == 0) return out;
    // The statement is prepared once and reused for every window.
    if (!fetchStmt_) fetchStmt_ = std::make_unique<Statement>(conn_->prepare(fetchSql(keyExpression())));
    Statement& st = *fetchStmt_;
    // If the source's column count differs from the one read at open, rows cannot be mapped and a
    // reopen is demanded.
    if (st.columnCount() != ncols + 1)
        throw DbError((name_ + QStringLiteral(": столбцы источника изменились, набор данных нужно открыть заново")).toStdString());
    QHash<qint64, int> where;
    where.reserve(count);
    // Windows longer than the statement's list are read in several rounds.
    for (int start = 0; start < count; start += windowSize_) {
        const int n = std::min(windowSize_, count - start);
        st.reset();
        // Every slot is always bound; a short last window repeats its last key. For example, with
        // windowSize_ 50 and count 120 there are rounds of 50, 50 and 20, and in the third round
        // slots 21 to 50 all get keys[119].
        for (int i = 0; i < windowSize_; ++i) st.bind(kOwnParams + i + 1, QVariant(keys[start + std::min(i, n - 1)]));
        bindParams(st);
        // The map grows across rounds, and rows of keys not asked for are skipped below.
        for (int i = 0; i < n; ++i) where.insert(keys[start + i], start + i);
        while (st.step()) {
            const auto it = where.constFind(st.int64(0));
            if (it == where.constEnd()) continue;
            Row r(static_cast<size_t>(ncols));
            for (int c = 0; c < ncols; ++c) r[size_t(c)] = st.value(c + 1);
            out[size_t(*it)] = std::move(r);
        }
        st.reset();
    }
    for (int i = 0; i < count; ++i)
        if (out[size_t(i)].empty() && orPinned) out[size_t(i)] = pinned_.value(keys[i], Row(static_cast<size_t>(ncols)));
    return out;
}

const Row& DataSet::rowAt(int index) {
    // An unwindowed dataset holds rows_ parallel to keys_. A windowed one reads through the cache,
    // which calls fetchRows.
    if (!windowed_) return rows_[size_t(index)];
    return cache_.row(keys_, index, [this](const qint64* k, int n) { return fetchRows(k, n); });
}

Row DataSet::blankRow() const { return Row(columns_.size()); }

void DataSet::applyPredicate() {
    if (!filtered_ || !predicate_) return;
    std::vector<qint64> keys;
    std::vector<Row> rows;
    for (int i = 0; i < int(keys_.size()); ++i) {
        // Each row is scored with its calculated fields filled in. active_ points at a temporary
        // buffer so field reads in the predicate see that row, and it is restored even when the
        // predicate throws.
        Buffer b{rowAt(i), {}, i};
        computeCalc(b);
        Buffer* saved = active_;
        active_ = &b;
        bool keep = false;
        try {
            keep = predicate_(*this);
        } catch (...) {
            active_ = saved;
            throw;
        }
        active_ = saved;
        if (!keep) continue;
        keys.push_back(keys_[size_t(i)]);
        // Only an unwindowed dataset keeps its rows in step with the kept keys; windowed rows are
        // fetched again later.
        if (!windowed_) rows.push_back(std::move(b.cols));
    }
    keys_ = std::move(keys);
    if (!windowed_) rows_ = std::move(rows);
    // Positions have shifted, so cached windows no longer match keys_.
    cache_.clear();
}

void DataSet::load() {
    windowed_ = false;
    keyColumn_ = -1;
    keys_.clear();
    rows_.clear();
    cache_.configure(windowSize_, cachedWindows_);
    // The statement made with the columns at this open reads the windows of the named key.
    fetchStmt_ = std::move(preparedFetch_);
    pinned_.clear();
    lookupCache_.clear();
    if (kind_ == Kind::Query) {
        if (!keyField_.isEmpty()) {
            keyColumn_ = columnIndex(keyField_);
            if (keyColumn_ < 0) throw FieldError(QStringLiteral("%1: поле '%2' не найдено").arg(name_, keyField_), keyField_);
        } else {
            // With no key field named, the first column is taken that comes from a table whose key
            // is a rowid alias and whose name occurs once among the result columns, so the
            // subquery can name it without ambiguity.
            for (size_t i = 0; i < columns_.size() && keyColumn_ < 0; ++i) {
                const ColumnInfo& c = columns_[i];
                if (c.originTable.isEmpty()) continue;
                const int sameName = int(std::count_if(columns_.begin(), columns_.end(), [&](const ColumnInfo& o) {
                    return o.name.compare(c.name, Qt::CaseInsensitive) == 0;
                }));
                const TableKey& key = tableKey(c.originTable);
                if (sameName == 1 && key.rowidAlias && key.columns[0].compare(c.originColumn, Qt::CaseInsensitive) == 0)
                    keyColumn_ = int(i);
            }
        }
        // The dataset is windowed only if a key column exists and its key list loaded.
        windowed_ = keyColumn_ >= 0 && loadKeys();
    } else {
        windowed_ = loadKeys();
    }
    if (!windowed_) {
        // Clearing keyColumn_ keeps keyExpression from naming a column that is not used as the
        // key.
        keyColumn_ = -1;
        loadWhole();
    }
    applyPredicate();
}

void DataSet::computeCalc(Buffer& buf) {
    // Calculated values start as nulls before each run of the handler.
    buf.calc.assign(size_t(calcCount_), QVariant());
    if (calcCount_ == 0 || onCalcFields.empty()) return;
    Buffer* savedActive = active_;
    const DataSetState savedState = state_;
    active_ = &buf;
    // The handler sees this buffer as the current record in CalcFields state. A SilentAbort from
    // it just ends the calculation, keeping the values set so far; any other exception restores
    // the state and passes on.
    state_ = DataSetState::CalcFields;
    try {
        onCalcFields(*this);
    } catch (const SilentAbort&) {
    } catch (...) {
        active_ = savedActive;
        state_ = savedState;
        throw;
    }
    active_ = savedActive;
    state_ = savedState;
}

void DataSet::loadCurrent() {
    active_ = &cur_;
    // A position outside keys_ gives a blank record with pos -1.
    if (pos_ >= 0 && pos_ < int(keys_.size())) {
        cur_.cols = rowAt(pos_);
        // A shorter row is padded to the full column count.
        if (cur_.cols.size() < columns_.size()) cur_.cols.resize(columns_.size());
        cur_.pos = pos_;
    } else {
        cur_.cols = blankRow();
        cur_.pos = -1;
    }
    computeCalc(cur_);
}

}  // namespace velm::db
