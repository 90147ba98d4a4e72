#include "TableColumns.h"
#include "CellValues.h"
#include "platform/db/DbError.h"
#include <QDateTime>
#include <QRegularExpression>
#include <QStringEncoder>
#include <algorithm>

namespace velm::excel {

namespace {
// Compares the declared type case-insensitively: "varchar(40)" gives Text of size 40. Types not
// listed, and a DECIMAL-like type such as "NUMERICAL", keep kind Other with min and max 0, except
// that any type starting with DECIMAL or NUMERIC becomes Money.
ColumnInfo describe(const QString& name, const QString& declared, bool notNull) {
    ColumnInfo c;
    c.name = name;
    c.required = notNull;
    const QString t = declared.toUpper();
    if (t == QLatin1String("INTEGER")) {
        c.kind = ColumnInfo::Integer;
        c.min = -2147483648LL;
        c.max = 2147483647LL;
    } else if (t == QLatin1String("SMALLINT")) {
        c.kind = ColumnInfo::Integer;
        c.min = -32768;
        c.max = 32767;
    } else if (t == QLatin1String("TINYINT")) {
        c.kind = ColumnInfo::Integer;
        c.min = 0;
        c.max = 255;
    } else if (t == QLatin1String("DOUBLE") || t == QLatin1String("REAL") || t == QLatin1String("FLOAT")) {
        c.kind = ColumnInfo::Number;
    } else if (t.startsWith(QLatin1String("DECIMAL")) || t.startsWith(QLatin1String("NUMERIC"))) {
        c.kind = ColumnInfo::Money;
    } else if (t == QLatin1String("BOOLEAN")) {
        c.kind = ColumnInfo::YesNo;
    } else if (t == QLatin1String("DATETIME")) {
        c.kind = ColumnInfo::DateTime;
    } else if (t.startsWith(QLatin1String("VARCHAR"))) {
        c.kind = ColumnInfo::Text;
        static const QRegularExpression size(QStringLiteral("\\((\\d+)\\)"));
        const auto m = size.match(t);
        // A VARCHAR without a "(n)" size is taken as 255 characters.
        c.size = m.hasMatch() ? m.captured(1).toInt() : 255;
    } else if (t == QLatin1String("TEXT")) {
        c.kind = ColumnInfo::Memo;
    }
    return c;
}

// Tries the listed formats in order and keeps the first that parses. Failing all, it reads the
// text as a serial day number, whose fraction is the time of day. The result is an ISO date, with
// the time added only when it is not midnight.
std::optional<QString> readDate(const QString& text) {
    static const char* const formats[] = {"dd.MM.yyyy",          "dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy H:mm:ss",
                                          "dd.MM.yyyy HH:mm",    "dd.MM.yyyy H:mm",     "yyyy-MM-dd",
                                          "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "d.M.yyyy"};
    QDateTime d;
    for (const char* f : formats) {
        d = QDateTime::fromString(text, QLatin1String(f));
        if (d.isValid()) break;
    }
    if (!d.isValid()) {
        // A date the sheet kept as its day number (days since 30.12.1899).
        const auto serial = ParseCellNumber(text);
        // A non-number, or a serial outside 1..2958465, makes the cell unreadable, and nullopt is
        // returned.
        if (!serial || *serial < 1 || *serial > 2958465) return std::nullopt;
        // Works in whole seconds so that a fraction such as .5 lands on 12:00:00 instead of
        // drifting by rounding error.
        const qint64 secs = qRound64((*serial) * 86400.0);
        d = QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addSecs(secs);
    }
    // A date at exactly 00:00:00 loses its time part, so "01.02.2024 00:00" and "01.02.2024" store
    // the same text.
    return d.time() == QTime(0, 0) ? d.toString(QStringLiteral("yyyy-MM-dd"))
                                   : d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
}  // namespace

// Reads one row per column: its name, declared type and NOT NULL flag, with the table name bound
// as a parameter. Each column's range is looked up by table and column name right after it is
// described.
TableColumns::TableColumns(const db::Connection& c, const QString& table) : table_(table) {
    db::Statement st = c.prepare(QStringLiteral("SELECT name, type, \"notnull\" FROM pragma_table_info(?)"));
    st.bind(1, table);
    while (st.step()) {
        columns_.push_back(describe(st.text(0), st.text(1), st.int64(2) != 0));
        // Taken after push_back, so the reference stays valid for this pass only.
        ColumnInfo& c = columns_.back();
        c.range = ColumnRange(table, c.name);
        // A money column without a range of its own takes what its field takes typed.
        if (!c.range && c.kind == ColumnInfo::Money) c.range = &MoneyRange();
    }
    if (columns_.empty()) throw db::DbError("нет таблицы \"" + table.toStdString() + "\"");
}

// Linear, case-sensitive search; the pointer stays valid as long as this TableColumns lives and
// columns_ is not changed.
const ColumnInfo* TableColumns::find(const QString& name) const {
    for (const ColumnInfo& c : columns_)
        if (c.name == name) return &c;
    return nullptr;
}

namespace {
bool isNumeric(const ColumnInfo& column) {
    return column.kind == ColumnInfo::Integer || column.kind == ColumnInfo::Number || column.kind == ColumnInfo::Money;
}

// A number read from a cell into a numeric column.
TypedCell typedNumber(const ColumnInfo& column, std::optional<double> v) {
    // An empty optional means the text did not parse as a number, and the cell is Bad.
    if (!v) return {TypedCell::Bad, {}};
    if (column.kind == ColumnInfo::Integer) {
        // WholeNumber checks the value against the column's declared bounds; for a TINYINT, 256 or
        // -1 is Bad.
        const auto whole = WholeNumber(*v, column.min, column.max);
        if (!whole) return {TypedCell::Bad, {}};
        return {TypedCell::Store, QVariant(*whole)};
    }
    // A money figure of more decimals than its type holds is refused by its range before it is
    // stored (StoreTypedCell); one read for another use is rounded to them.
    const bool rounded = column.kind == ColumnInfo::Money && FigureDecimals(*v) > 4;
    return {TypedCell::Store, QVariant(rounded ? RoundHalfEven(*v, 4) : *v)};
}
}  // namespace

// A number cell in a non-numeric column goes through its text form, so a date column can still
// read a serial day number.
TypedCell ReadTypedNumberCell(const ColumnInfo& column, double shown) {
    return isNumeric(column) ? typedNumber(column, shown) : ReadTypedCell(column, NumberText(shown));
}

// An empty cell stores 0 for numeric and Yes/No columns, stores null for Text, and keeps the
// column as it is for DateTime and Memo.
TypedCell ReadTypedCell(const ColumnInfo& column, const QString& text) {
    TypedCell r;
    switch (column.kind) {
    case ColumnInfo::Integer:
        if (text.isEmpty()) return {TypedCell::Store, QVariant(0)};
        return typedNumber(column, ParseCellNumber(text));
    case ColumnInfo::Number:
    case ColumnInfo::Money:
        if (text.isEmpty()) return {TypedCell::Store, QVariant(0.0)};
        return typedNumber(column, ParseCellNumber(text));
    // Compares after lowering case, so "Да" and "ДА" give 1; every other text, empty included,
    // gives 0.
    case ColumnInfo::YesNo: return {TypedCell::Store, QVariant(text.toLower() == QStringLiteral("да") ? 1 : 0)};
    case ColumnInfo::DateTime: {
        if (text.isEmpty()) return {TypedCell::Keep, {}};
        const auto d = readDate(text);
        if (!d) return {TypedCell::Bad, {}};
        return {TypedCell::Store, QVariant(*d)};
    }
    case ColumnInfo::Text: {
        if (text.isEmpty()) return {TypedCell::Store, QVariant()};
        // size counts UTF-16 units: with size 10, a 12-character text stores its first 10 and sets
        // truncated. A size of 0 means no limit.
        if (column.size > 0 && text.size() > column.size) return {TypedCell::Store, QVariant(text.left(column.size)), true};
        return {TypedCell::Store, QVariant(text)};
    }
    case ColumnInfo::Memo:
        if (text.isEmpty()) return {TypedCell::Keep, {}};
        return {TypedCell::Store, QVariant(text)};
    case ColumnInfo::Other: break;
    }
    // Other columns are left as they are.
    r.status = TypedCell::Keep;
    return r;
}

namespace {
// Column names are shared texts as a rule: the same text is the same name at once.
bool sameName(const QString& a, const QString& b) {
    // A pointer match means the two strings share data, so their contents need no comparison.
    if (a.size() != b.size()) return false;
    return a.constData() == b.constData() ||
           std::equal(a.constData(), a.constData() + a.size(), b.constData());
}
}  // namespace

// Searches only the names of values set in this row, not the leftover names kept from earlier
// rows.
qsizetype RowValues::indexOf(const QString& column) const {
    for (qsizetype i = 0; i < size(); ++i)
        if (sameName(names_.at(i), column)) return i;
    return -1;
}

// Example: the row before set A, B, C and this one sets A, then C. At C the name kept at place 1
// is B, so the search runs over A only, finds nothing, and B's kept name is replaced by C.
RowValues::Value& RowValues::slotFound(const QString& column) {
    // Another column than the row before's next one: from here the row is searched.
    sameOrder_ = false;
    const qsizetype i = indexOf(column);
    if (i >= 0) return values_[static_cast<std::size_t>(i)];
    const qsizetype n = size();
    // names_ is always at least as long as values_, and names_[i] names values_[i]; a name past
    // the end is overwritten only when it differs.
    if (n == names_.size())
        names_ << column;
    else if (!sameName(names_.at(n), column))
        names_[n] = column;
    return values_.emplace_back();
}

// Records where the text will start in bytes_ before appending it, so the offset and size point at
// exactly these bytes.
void RowValues::keepText(Value& v, std::string_view utf8) {
    v.kind = Value::Text;
    v.text = {static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint32_t>(utf8.size())};
    bytes_.append(utf8);
}

void RowValues::set(const QString& column, const QVariant& value) {
    // The figures a cell reading gives go without the general look at their type (a variant of
    // a number's type may still be null: made of the type alone).
    if (const int type = value.typeId(); (type == QMetaType::Double || type == QMetaType::LongLong) && !value.isNull()) {
        if (type == QMetaType::Double) return setReal(column, *static_cast<const double*>(value.constData()));
        return setInt64(column, *static_cast<const qint64*>(value.constData()));
    }
    switch (db::BindKindOf(value)) {
    case db::BindAs::Null: return setNull(column);
    case db::BindAs::Integer: return setInt64(column, value.toLongLong());
    case db::BindAs::Real: return setReal(column, value.toDouble());
    case db::BindAs::Text: return setText(column, *static_cast<const QString*>(value.constData()));
    case db::BindAs::Other: break;
    }
    // Any other type goes to others_ and is bound later as Statement::bind binds it; the value
    // holds only its index there.
    Value& v = slot(column);
    v.kind = Value::Other;
    v.other = static_cast<std::uint32_t>(others_.size());
    others_ << value;
}

void RowValues::setText(const QString& column, const QString& text) {
    Value& v = slot(column);
    // The encoding Statement::bindText uses.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    const std::size_t at = bytes_.size();
    // Grows bytes_ by the encoder's upper bound, encodes in place, then shrinks it to the bytes
    // actually written.
    bytes_.resize(at + static_cast<std::size_t>(encoder.requiredSpace(text.size())));
    const char* end = encoder.appendToBuffer(bytes_.data() + at, text);
    const auto size = static_cast<std::size_t>(end - (bytes_.data() + at));
    bytes_.resize(at + size);
    v.kind = Value::Text;
    v.text = {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(size)};
}

void RowValues::setUtf8(const QString& column, std::string_view utf8) { keepText(slot(column), utf8); }

void RowValues::setInt64(const QString& column, qint64 value) {
    Value& v = slot(column);
    v.kind = Value::Integer;
    v.integer = value;
}

void RowValues::setReal(const QString& column, double value) {
    Value& v = slot(column);
    v.kind = Value::Real;
    v.real = value;
}

void RowValues::setNull(const QString& column) { slot(column).kind = Value::Null; }

bool RowValues::has(const QString& column) const { return indexOf(column) >= 0; }

// An unknown column and a null value both give an empty QVariant.
QVariant RowValues::get(const QString& column) const {
    const qsizetype i = indexOf(column);
    return i >= 0 ? value(i) : QVariant();
}

QVariant RowValues::value(qsizetype i) const {
    const Value& v = values_[static_cast<std::size_t>(i)];
    switch (v.kind) {
    case Value::Integer: return QVariant(v.integer);
    case Value::Real: return QVariant(v.real);
    case Value::Text: return QVariant(QString::fromUtf8(bytes_.data() + v.text.offset, v.text.size));
    case Value::Other: return others_[v.other];
    case Value::Null: break;
    }
    return {};
}

// Rebuilds the buffer ends from the kept values: with text spans (0,3) and (3,5) and an integer,
// truncate(2) keeps 3 bytes of bytes_.
void RowValues::truncate(qsizetype count) {
    if (count >= size()) return;
    values_.resize(static_cast<std::size_t>(count));
    std::size_t bytes = 0;
    qsizetype others = 0;
    for (const Value& v : values_) {
        // Text and other values are appended in set order, but a replaced value leaves its old
        // bytes behind, so the furthest end among the kept ones is taken, not the last one.
        if (v.kind == Value::Text) bytes = std::max<std::size_t>(bytes, std::size_t(v.text.offset) + v.text.size);
        if (v.kind == Value::Other) others = std::max<qsizetype>(others, v.other + 1);
    }
    bytes_.resize(bytes);
    // An empty list would be given room of its own.
    if (others != others_.size()) others_.resize(others);
}

// Offsets in other point into other's buffers, so texts and other values are added again here;
// plain numbers and nulls are copied as they are.
void RowValues::setFrom(const RowValues& other, qsizetype from) {
    for (qsizetype i = from; i < other.size(); ++i) {
        const Value& v = other.values_[static_cast<std::size_t>(i)];
        if (v.kind == Value::Text)
            setUtf8(other.names_[i], std::string_view(other.bytes_).substr(v.text.offset, v.text.size));
        else if (v.kind == Value::Other)
            set(other.names_[i], other.others_[v.other]);
        else
            slot(other.names_[i]) = v;
    }
}

// Touches the value array and the name list, and at most the first 512 text bytes in 64-byte
// steps, so at most 8 cache lines of text.
void RowValues::prefetch() const {
    constexpr std::size_t kLine = 64, kMostBytes = 512;
    __builtin_prefetch(values_.data());
    __builtin_prefetch(names_.constData());
    const std::size_t bytes = std::min(bytes_.size(), kMostBytes);
    for (std::size_t at = 0; at < bytes; at += kLine) __builtin_prefetch(bytes_.data() + at);
}

// Binds values in order to parameters first, first+1, and so on; names play no part, so the SQL
// must list the columns in the same order.
void RowValues::bindTo(db::Statement& st, int first) const {
    int index = first;
    for (const Value& v : values_) {
        switch (v.kind) {
        case Value::Null: st.bindNull(index); break;
        case Value::Integer: st.bindInt64(index, v.integer); break;
        case Value::Real: st.bindReal(index, v.real); break;
        // The statement refers to bytes_ directly, so the row must not be changed or destroyed
        // until its bindings are cleared.
        case Value::Text: st.bindUtf8Unchanged(index, std::string_view(bytes_).substr(v.text.offset, v.text.size)); break;
        case Value::Other: st.bind(index, others_[v.other]); break;
        }
        ++index;
    }
}

namespace {
// Counts must match and each name must match in order, since the cached insert binds by position.
bool sameNames(std::span<const QString> a, const QStringList& b) {
    if (static_cast<qsizetype>(a.size()) != b.size()) return false;
    for (qsizetype i = 0; i < b.size(); ++i)
        if (!sameName(a[static_cast<std::size_t>(i)], b.at(i))) return false;
    return true;
}

// Runs a statement whose texts were bound without a copy, and lets go of them whatever happens.
void execBound(db::Statement& st) {
    // The destructor clears the bindings when exec returns or throws, so no statement keeps a view
    // into a row's bytes.
    struct Clear {
        db::Statement& st;
        ~Clear() { st.clearBindings(); }
    } clear{st};
    st.exec();
}
}  // namespace

// Caches one statement per SQL text; statements live in unique_ptr, so the references handed out
// stay valid when the map grows.
db::Statement& RowWriter::statement(const QString& sql) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) it = cache_.emplace(sql, std::make_unique<db::Statement>(c_.prepare(sql))).first;
    // Resets and clears before each use, so a statement that threw on its last run still starts
    // clean.
    it->second->reset();
    it->second->clearBindings();
    return *it->second;
}

// When the row names the same columns, in order, as the last insert, the SQL is neither built nor
// looked up.
qint64 RowWriter::insert(const RowValues& values) {
    if (lastInsert_ && sameNames(values.names(), lastInsertNames_)) {
        // Left reset and cleared by its last run (execBound), whatever its end: every value is
        // bound anew.
        db::Statement& st = *lastInsert_;
        values.bindTo(st, 1);
        execBound(st);
        return c_.lastInsertRowId();
    }
    QStringList cols, marks;
    for (const QString& n : values.names()) {
        cols << db::quoteIdentifier(n);
        marks << QStringLiteral("?");
    }
    // A row with no values inserts a row of defaults, and no parameters are bound.
    const QString sql = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(db::quoteIdentifier(table_))
                                       : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                             .arg(db::quoteIdentifier(table_), cols.join(QLatin1Char(',')),
                                                  marks.join(QLatin1Char(',')));
    db::Statement& st = statement(sql);
    // Points into cache_, which keeps the statement for the life of the writer.
    lastInsert_ = &st;
    lastInsertNames_ = QStringList(values.names().begin(), values.names().end());
    values.bindTo(st, 1);
    execBound(st);
    return c_.lastInsertRowId();
}

// Wraps the single key into a one-value row and uses the general update.
void RowWriter::update(const RowValues& values, const QString& keyColumn, const QVariant& key) {
    RowValues k;
    k.set(keyColumn, key);
    update(values, k);
}

// With values {a,b} and key {id} the SQL is UPDATE t SET a=?1,b=?2 WHERE id=?3 AND NOT (a IS ?1
// AND b IS ?2). Each numbered parameter is bound once and used twice; IS treats two nulls as
// equal.
void RowWriter::update(const RowValues& values, const RowValues& key) {
    if (values.empty()) return;
    // A row that already holds the values is not written: a load that changes nothing changes
    // nothing (nor makes anything computed from the row stale).
    QStringList sets, where, same;
    int i = 0;
    for (const QString& n : values.names()) {
        const QString column = db::quoteIdentifier(n), mark = QStringLiteral("?%1").arg(++i);
        sets << column + QLatin1Char('=') + mark;
        same << column + QStringLiteral(" IS ") + mark;
    }
    for (const QString& n : key.names()) where << db::quoteIdentifier(n) + QStringLiteral("=?%1").arg(++i);
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 AND NOT (%4)")
                            .arg(db::quoteIdentifier(table_), sets.join(QLatin1Char(',')), where.join(QStringLiteral(" AND ")),
                                 same.join(QStringLiteral(" AND ")));
    db::Statement& st = statement(sql);
    values.bindTo(st, 1);
    // Key values take the numbers after the last value's.
    key.bindTo(st, static_cast<int>(values.size()) + 1);
    execBound(st);
}

// Parameters are bound from 1 in the order given; a stepped row is left pending for the caller to
// read and then reset.
bool CachedQuery::stepFirst(std::initializer_list<QVariant> params) {
    st_.reset();
    st_.clearBindings();
    int i = 1;
    for (const QVariant& p : params) st_.bind(i++, p);
    if (st_.step()) return true;
    st_.reset();
    return false;
}

// Reads every column of the first row into a list before the reset that ends the statement.
std::optional<QVariantList> CachedQuery::first(std::initializer_list<QVariant> params) {
    if (!stepFirst(params)) return std::nullopt;
    QVariantList row;
    for (int c = 0; c < st_.columnCount(); ++c) row << st_.value(c);
    st_.reset();
    return row;
}

int CachedQuery::execWithId(qint64 id) {
    // Every method leaves the statement reset; the one parameter is bound anew.
    st_.bindInt64(1, id);
    return st_.exec();
}

// Unlike execWithId, resets and clears first, so fewer parameters than last time leave none of the
// old ones bound.
int CachedQuery::exec(std::initializer_list<QVariant> params) {
    st_.reset();
    st_.clearBindings();
    int i = 1;
    for (const QVariant& p : params) st_.bind(i++, p);
    return st_.exec();
}

}  // namespace velm::excel
