/*
 * Wraps one prepared SQLite statement: the constructor prepares it or throws, moves hand the
 * handle over, and the destructor finalizes it. Values are bound through BindKindOf or the typed
 * binds, and every failing call throws through fail(). step() and exec() run the statement, and
 * the column readers turn the current row into Qt types.
 */
#include "Statement.h"
#include "DbError.h"
#include "DbSystemError.h"
#include <QDateTime>
#include <QStringEncoder>

namespace velm::db {

Statement::Statement(sqlite3* db, const QString& sql) : db_(db) {
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt_, nullptr);
    // The message carries the SQL in brackets, as "no such table: x [SELECT * FROM x]", so the
    // failing statement shows in the error.
    if (rc != SQLITE_OK) {
        // A statement is prepared against the schema, which the engine may read from the disk
        // first: its failure keeps the system's reason (a full disk, a failing sector).
        const std::string msg = sqlite3_errmsg(db);
        const EngineFailure failure = EngineFailureOf(db, rc);
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        ThrowEngineFailure(msg + " [" + utf8.toStdString() + "]", failure.code, failure.systemError);
    }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

// The moved-from object keeps a null handle, so its destructor's finalize has nothing to release.
Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
    other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    // Without this check, self-assignment would finalize the handle it then keeps.
    if (this != &other) {
        sqlite3_finalize(stmt_);
        db_ = other.db_;
        stmt_ = other.stmt_;
        other.stmt_ = nullptr;
    }
    return *this;
}

void Statement::fail(int rc) const {
    ThrowEngineFailure(db_, sqlite3_errmsg(db_), rc);
}

// A variant with no value binds NULL, whatever its type. Bool and the char and short types go as
// integers, and Float goes as a real.
BindAs BindKindOf(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return BindAs::Null;
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar: return BindAs::Integer;
    case QMetaType::Double:
    case QMetaType::Float: return BindAs::Real;
    case QMetaType::QString: return BindAs::Text;
    default: return BindAs::Other;
    }
}

Statement& Statement::bind(int index, const QVariant& value) {
    int rc;
    switch (BindKindOf(value)) {
    case BindAs::Null: rc = sqlite3_bind_null(stmt_, index); break;
    case BindAs::Integer: rc = sqlite3_bind_int64(stmt_, index, value.toLongLong()); break;
    case BindAs::Real: rc = sqlite3_bind_double(stmt_, index, value.toDouble()); break;
    // The QString is read in place through its data, and no converted copy is made.
    case BindAs::Text: return bindText(index, *static_cast<const QString*>(value.constData()));
    case BindAs::Other:
    default:
        switch (value.typeId()) {
        case QMetaType::QByteArray: {
            const QByteArray b = value.toByteArray();
            rc = sqlite3_bind_blob(stmt_, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        // Dates bind as ISO text, and date-times as "yyyy-MM-dd HH:mm:ss" with no zone.
        // SQLITE_TRANSIENT copies the temporary UTF-8 before it is destroyed at the end of the
        // statement.
        case QMetaType::QDate:
            rc = sqlite3_bind_text(stmt_, index,
                                   value.toDate().toString(Qt::ISODate).toUtf8().constData(), -1,
                                   SQLITE_TRANSIENT);
            break;
        case QMetaType::QDateTime:
            rc = sqlite3_bind_text(
                stmt_, index,
                value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8().constData(),
                -1, SQLITE_TRANSIENT);
            break;
        // Any other type binds as the text of QVariant::toString.
        default: {
            const QByteArray t = value.toString().toUtf8();
            rc = sqlite3_bind_text(stmt_, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
        }
    }
    if (rc != SQLITE_OK) fail(rc);
    return *this;
}

// requiredSpace is an upper bound, so the bound length comes from the encoder's end pointer, not
// from the buffer's size.
Statement& Statement::bindText(int index, QStringView text) {
    // SQLite copies the text at once: one buffer per thread serves every bind.
    thread_local QByteArray utf8;
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    utf8.resize(encoder.requiredSpace(text.size()));
    const char* end = encoder.appendToBuffer(utf8.data(), text);
    const int rc = sqlite3_bind_text(stmt_, index, utf8.constData(), int(end - utf8.constData()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) fail(rc);
    return *this;
}

Statement& Statement::bindUtf8Unchanged(int index, std::string_view utf8) {
    // A null pointer would bind NULL: an empty text points at a byte of its own.
    const char* data = utf8.empty() ? "" : utf8.data();
    // SQLITE_STATIC makes SQLite keep the caller's pointer, so the bytes must outlive every step
    // that reads them.
    const int rc = sqlite3_bind_text(stmt_, index, data, static_cast<int>(utf8.size()), SQLITE_STATIC);
    if (rc != SQLITE_OK) fail(rc);
    return *this;
}

Statement& Statement::bindInt64(int index, qint64 value) {
    const int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK) fail(rc);
    return *this;
}

Statement& Statement::bindReal(int index, double value) {
    const int rc = sqlite3_bind_double(stmt_, index, value);
    if (rc != SQLITE_OK) fail(rc);
    return *this;
}

Statement& Statement::bindNull(int index) {
    const int rc = sqlite3_bind_null(stmt_, index);
    if (rc != SQLITE_OK) fail(rc);
    return *this;
}

// The name includes its prefix, as ":name". Index 0 means that the statement has no such
// parameter, and a DbError is thrown.
Statement& Statement::bind(const char* name, const QVariant& value) {
    const int index = sqlite3_bind_parameter_index(stmt_, name);
    if (index == 0) throw DbError(std::string("unknown parameter ") + name);
    return bind(index, value);
}

// The return codes of these two calls are not checked.
void Statement::clearBindings() { sqlite3_clear_bindings(stmt_); }
void Statement::reset() { sqlite3_reset(stmt_); }

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The statement is reset before the throw, so a later step starts afresh. fail() never
    // returns.
    sqlite3_reset(stmt_);
    fail(rc);
}

// Steps until the statement is done, reading no rows. sqlite3_changes counts the connection's last
// completed INSERT, UPDATE or DELETE, so a SELECT returns the count of an earlier statement.
int Statement::exec() {
    while (step()) {
    }
    const int n = sqlite3_changes(db_);
    sqlite3_reset(stmt_);
    return n;
}

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }
QString Statement::columnName(int i) const { return QString::fromUtf8(sqlite3_column_name(stmt_, i)); }
int Statement::columnType(int i) const { return sqlite3_column_type(stmt_, i); }
bool Statement::isNull(int i) const { return columnType(i) == SQLITE_NULL; }
qint64 Statement::int64(int i) const { return sqlite3_column_int64(stmt_, i); }
double Statement::real(int i) const { return sqlite3_column_double(stmt_, i); }

// A NULL column gives a null QString. The length comes from sqlite3_column_bytes, called after the
// text, so a text with a NUL byte keeps its whole length.
QString Statement::text(int i) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(stmt_, i)) : QString();
}

QString Statement::declaredType(int i) const {
    const char* t = sqlite3_column_decltype(stmt_, i);
    return t ? QString::fromUtf8(t) : QString();
}

QString Statement::sql() const { return QString::fromUtf8(sqlite3_sql(stmt_)); }

// The column's storage class picks the type: integers as qint64, reals as double, text as QString
// and blobs as QByteArray. NULL gives an invalid QVariant.
QVariant Statement::value(int i) const {
    switch (columnType(i)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt_, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt_, i));
    case SQLITE_TEXT:
        return QVariant(text(i));
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
        return QVariant(QByteArray(p, sqlite3_column_bytes(stmt_, i)));
    }
    default:
        return QVariant();
    }
}

}  // namespace velm::db
