#pragma once
// The columns of a target table as the database declares them, and writing a row of values
// into it. Column names come from the database itself, so only names the table really has ever
// reach SQL text, quoted; every value is a bound parameter.
#include "platform/ValueRanges.h"
#include "platform/db/Connection.h"
#include <QString>
#include <QVariant>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velm::excel {

struct ColumnInfo {
    enum Kind { Integer, Number, Money, YesNo, DateTime, Text, Memo, Other };
    QString name;
    Kind kind = Other;
    qint64 min = 0, max = 0;  // range of an integer column
    int size = 0;             // characters of a text column
    bool required = false;    // NOT NULL
    // The figures the column takes (ColumnRange; a money column without one: MoneyRange), null: any.
    const ValueRange* range = nullptr;
};

class TableColumns {
public:
    TableColumns(const db::Connection& c, const QString& table);
    const QString& table() const { return table_; }
    // The column of exactly that name, or null.
    const ColumnInfo* find(const QString& name) const;

private:
    QString table_;
    std::vector<ColumnInfo> columns_;
};

// A cell read for its column.
struct TypedCell {
    enum Status { Store, Keep, Bad } status = Store;  // Keep: leave the column as it is
    QVariant value;                                    // null clears the column
    bool truncated = false;                            // a text cut to the column's size
};

// The typed reading of a cell: whole numbers and numbers strictly (an empty cell gives 0; any
// other text that is not wholly a number in the column's range is Bad); dates as dd.MM.yyyy
// [hh:mm[:ss]], yyyy-MM-dd or a sheet date number (an empty cell keeps the column); texts cut
// to the column's size (empty clears it); long texts kept when empty; Yes/No true for "да".
TypedCell ReadTypedCell(const ColumnInfo& column, const QString& text);
// The same for a number cell, from the number it shows (ShownNumber), without its text.
TypedCell ReadTypedNumberCell(const ColumnInfo& column, double shown);

// The values of one row, by column, in the order first set; a later value of the same column
// replaces the earlier one. Each value is kept as it is bound: texts as their UTF-8 bytes, held
// by the row, numbers as numbers. A row made ready on one thread is bound on another as it is:
// the storing thread neither converts nor copies a value.
class RowValues {
public:
    // Takes the value as Statement::bind would bind it.
    void set(const QString& column, const QVariant& value);
    void setText(const QString& column, const QString& text);
    // A text given as its UTF-8 bytes (valid UTF-8).
    void setUtf8(const QString& column, std::string_view utf8);
    void setInt64(const QString& column, qint64 value);
    void setReal(const QString& column, double value);
    void setNull(const QString& column);
    bool has(const QString& column) const;
    QVariant get(const QString& column) const;
    bool empty() const { return values_.empty(); }
    // Emptied; the names stay at hand for the next row, which names the same columns as a rule.
    void clear() {
        previous_ = values_.size();
        sameOrder_ = true;
        values_.clear();
        bytes_.clear();
        others_.clear();
    }
    qsizetype size() const { return static_cast<qsizetype>(values_.size()); }
    // Keeps the first `count` values only.
    void truncate(qsizetype count);
    std::span<const QString> names() const { return {names_.constData(), values_.size()}; }
    // The value at `i` as a QVariant (a text as a QString).
    QVariant value(qsizetype i) const;
    // Sets the values of `other` from its `from`-th on.
    void setFrom(const RowValues& other, qsizetype from);
    // Brings what binding the row reads (its values, texts and names) towards the cache: a row
    // made ready on another thread is otherwise fetched from there while the store waits.
    void prefetch() const;
    // Binds the values from parameter `first` on. Texts are bound without a copy: the statement
    // must be run, and its bindings cleared, while this row is unchanged.
    void bindTo(db::Statement& st, int first) const;

private:
    struct Value {
        enum Kind : std::uint8_t { Null, Integer, Real, Text, Other } kind = Null;
        union {
            qint64 integer = 0;
            double real;
            struct {
                std::uint32_t offset, size;
            } text;  // in bytes_
            std::uint32_t other;  // in others_
        };
    };
    qsizetype indexOf(const QString& column) const;
    // The value of the column: at the next place while the row names the row before's columns
    // in their order (told by the name's own text, without comparing it), else found or added.
    Value& slot(const QString& column) {
        const std::size_t next = values_.size();
        if (sameOrder_ && next < previous_) {
            const QString& name = names_.at(qsizetype(next));
            if (name.constData() == column.constData() && name.size() == column.size()) return values_.emplace_back();
        }
        return slotFound(column);
    }
    Value& slotFound(const QString& column);
    void keepText(Value& v, std::string_view utf8);
    QStringList names_;  // of the values, then of values let go of
    // The row before named `previous_` columns, each once; while this row names the same ones in
    // the same order (the rule in a sheet), a column is found at its place without a search.
    std::size_t previous_ = 0;
    bool sameOrder_ = false;
    std::vector<Value> values_;
    std::string bytes_;
    QVariantList others_;  // values of any other type, bound as Statement::bind binds them
};

// Inserts and updates rows of one table, keeping a prepared statement per column set.
class RowWriter {
public:
    RowWriter(db::Connection& c, QString table) : c_(c), table_(std::move(table)) {}
    // Inserts the values and returns the new row's id.
    qint64 insert(const RowValues& values);
    // Updates the row whose `keyColumn` equals `key`; nothing when `values` is empty.
    void update(const RowValues& values, const QString& keyColumn, const QVariant& key);
    // Updates the rows whose key columns equal the key's values.
    void update(const RowValues& values, const RowValues& key);

private:
    db::Statement& statement(const QString& sql);
    db::Connection& c_;
    // The insert of the last column set: a sheet pairs the same columns in every row.
    QStringList lastInsertNames_;
    db::Statement* lastInsert_ = nullptr;
    QString table_;
    std::map<QString, std::unique_ptr<db::Statement>> cache_;
};

// A prepared statement reused for every row of a run.
class CachedQuery {
public:
    CachedQuery(const db::Connection& c, const QString& sql) : st_(c.prepare(sql)) {}
    // Binds the parameters and returns the first row's values, or nothing when there is no
    // row. The statement is reset at once, so the table may be written right after.
    std::optional<QVariantList> first(std::initializer_list<QVariant> params);
    // The same for a look-up run for every row: `read` takes the first row's columns straight
    // from the statement (no list of values is made). False when there is no row.
    template <class Read>
    bool readFirst(std::initializer_list<QVariant> params, Read&& read) {
        if (!stepFirst(params)) return false;
        try {
            read(std::as_const(st_));
        } catch (...) {
            st_.reset();
            throw;
        }
        st_.reset();
        return true;
    }
    int exec(std::initializer_list<QVariant> params);
    // The same for a statement of one parameter, a whole number (a row's ID), bound as it is.
    int execWithId(qint64 id);

private:
    // Binds the parameters and steps once; the statement is reset when there is no row.
    bool stepFirst(std::initializer_list<QVariant> params);
    db::Statement st_;
};

}  // namespace velm::excel
