#pragma once
#include <QString>
#include <QStringView>
#include <QVariant>
#include <sqlite3.h>
#include <string>
#include <string_view>

namespace velm::db {

// How Statement::bind binds a QVariant: as NULL, an integer, a real, a text (a QString), or
// anything else converted its own way.
enum class BindAs { Null, Integer, Real, Text, Other };
BindAs BindKindOf(const QVariant& value);

// A prepared statement. Parameters are bound by 1-based position or by name (":name").
// Values cross as QVariant: null, integers, doubles, text (UTF-8) and byte arrays.
class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, const QString& sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool isValid() const { return stmt_ != nullptr; }
    Statement& bind(int index, const QVariant& value);
    Statement& bind(const char* name, const QVariant& value);
    // Typed binds, for statements run once per row of a long run: no QVariant on the way.
    Statement& bindText(int index, QStringView text);
    Statement& bindInt64(int index, qint64 value);
    Statement& bindReal(int index, double value);
    Statement& bindNull(int index);
    // UTF-8 bytes bound without a copy: they must stay as they are until the statement has run
    // and its bindings were cleared.
    Statement& bindUtf8Unchanged(int index, std::string_view utf8);
    void clearBindings();
    void reset();

    // Steps once: true while a row is available.
    bool step();
    // Runs a statement that returns no rows (or ignores them); returns sqlite3_changes.
    int exec();

    int columnCount() const;
    QString columnName(int i) const;
    QVariant value(int i) const;
    bool isNull(int i) const;
    qint64 int64(int i) const;
    double real(int i) const;
    QString text(int i) const;
    int columnType(int i) const;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL
    QString declaredType(int i) const;
    QString sql() const;
    sqlite3_stmt* handle() const { return stmt_; }

private:
    [[noreturn]] void fail(int rc) const;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace velm::db
