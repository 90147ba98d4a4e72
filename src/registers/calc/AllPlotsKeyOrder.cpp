/*
 * Builds the key-order function for the list of every plot. Each call returns the plots' IDs in
 * the list's order, or nullopt to leave the ordering to the list's SQL. The filter is checked
 * first by a small one-pass scanner. The address and filter are then joined into one WHERE over
 * Parcels. Chain columns go to AllPlotsKeysByChain. Plain columns are read by ID directly, or
 * their values are handed to db::KeysOrderedByValue, which walks an index when SQLite's plan needs
 * no sort of its own. expectedRows sizes the buffers from the highest ID.
 */
#include "AllPlotsKeyOrder.h"
#include "RegisterList.h"
#include "RegisterTotals.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/KeyOrder.h"
#include <sqlite3.h>
#include <algorithm>
#include <cstring>

namespace velm::registers {

namespace {

// Only ASCII letters and "_" start a word; a non-ASCII letter reaches no branch of the scanner but
// the last, so it refuses the condition.
bool wordStart(QChar c) { return c == QLatin1Char('_') || (c.unicode() < 0x80 && c.isLetter()); }
bool wordPart(QChar c) { return wordStart(c) || (c.unicode() < 0x80 && c.isDigit()); }

// Room for every plot at once: the sort's buffers are not moved as they grow.
size_t expectedRows(const db::Connection& c) {
    // The clamp bounds the reservation to 0..2^24 rows: a negative maximum reserves nothing, and a
    // maximum of 20,000,000 reserves 16,777,216.
    const qint64 highest = c.scalar(QStringLiteral("SELECT MAX(ID) FROM Parcels")).toLongLong();
    return size_t(std::clamp<qint64>(highest, 0, qint64(1) << 24));
}

db::TextOrder textOrderOf(const db::Connection& c, const QString& column) {
    const char* collation = nullptr;
    // The column's declared collation decides how text compares, so the sort in memory agrees with
    // ORDER BY; if SQLite cannot give the metadata, no text order is passed.
    if (sqlite3_table_column_metadata(c.handle(), nullptr, "Parcels", column.toUtf8().constData(), nullptr, &collation,
                                      nullptr, nullptr, nullptr) != SQLITE_OK)
        return db::TextOrder::None;
    return db::TextOrderOfCollation(QString::fromUtf8(collation));
}

// Whether SQLite's plan for `sql` sorts its rows apart rather than reading them in order.
bool needsSorter(const db::Connection& c, const QString& sql) {
    // Column 3 of each plan row is its description; a step naming a TEMP B-TREE means SQLite would
    // sort the rows rather than read them in index order.
    db::Statement plan = c.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    sqlite3_stmt* h = plan.handle();
    while (sqlite3_step(h) == SQLITE_ROW)
        if (const auto* detail = sqlite3_column_text(h, 3); detail && std::strstr(reinterpret_cast<const char*>(detail), "TEMP B-TREE"))
            return true;
    return false;
}

QString whereClause(const QString& where) { return where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where; }

std::optional<std::vector<qint64>> keysByPlainColumn(const db::Connection& c, const QString& column, bool descending,
                                                     const QString& where, const QVariantMap& params, size_t expected) {
    // ID needs no value sort: the rows come back in ID order, and a descending order is that list
    // reversed.
    if (column.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0) {
        // The table is stored in the order of its keys.
        db::Statement st = c.prepare(QStringLiteral("SELECT ID FROM Parcels") + whereClause(where) +
                                     QStringLiteral(" ORDER BY ID"));
        BindParams(st, params);
        std::vector<qint64> keys;
        keys.reserve(expected);
        sqlite3_stmt* h = st.handle();
        const db::HeldConnection held(c);
        int rc;
        while ((rc = sqlite3_step(h)) == SQLITE_ROW) keys.push_back(sqlite3_column_int64(h, 0));
        // A step that ends in anything but SQLITE_DONE throws with SQLite's message instead of
        // returning a short list.
        if (rc != SQLITE_DONE) throw db::DbError(sqlite3_errmsg(c.handle()), rc);
        if (descending) std::reverse(keys.begin(), keys.end());
        return keys;
    }
    const QString read = QStringLiteral("SELECT ID, ") + db::quoteIdentifier(column) + QStringLiteral(" FROM Parcels");
    // The index walk is only tried without a condition; with one, or when the plan would sort
    // anyway, the rows are read and sorted in memory below.
    if (where.isEmpty()) {
        // Every plot, by a column with an index of its own: the index walked gives the keys in
        // their order, read from its pages alone; the order is then only checked.
        const QString walk = read + QStringLiteral(" ORDER BY ") + db::quoteIdentifier(column) +
                             (descending ? QStringLiteral(" DESC") : QString());
        if (!needsSorter(c, walk)) {
            db::Statement st = c.prepare(walk);
            return db::KeysOrderedByValue(st.handle(), descending, textOrderOf(c, column), expected, true);
        }
    }
    // The rows are read in whatever order SQLite gives, with the condition's parameters bound, and
    // KeysOrderedByValue sorts them.
    db::Statement st = c.prepare(read + whereClause(where));
    BindParams(st, params);
    return db::KeysOrderedByValue(st.handle(), descending, textOrderOf(c, column), expected);
}

}  // namespace

// Accepts only blanks, literals, quoted plain columns, parameters, numbers, listed keywords,
// functions or plain columns, and the operator characters below; anything else returns false at
// once. "Area > :min AND lower(Name) LIKE 'a%'" passes when area and name are plain, while
// "Parcels.Area > 1" fails at "Parcels" (or at the ".").
bool ReadsOnlyPlainColumns(const QString& condition, const QSet<QString>& plainColumns) {
    static const QSet<QString> keywords = {
        QStringLiteral("and"),    QStringLiteral("or"),      QStringLiteral("not"),     QStringLiteral("is"),
        QStringLiteral("null"),   QStringLiteral("like"),    QStringLiteral("glob"),    QStringLiteral("escape"),
        QStringLiteral("collate"), QStringLiteral("nocase"), QStringLiteral("binary"),  QStringLiteral("between"),
        QStringLiteral("in"),     QStringLiteral("true"),    QStringLiteral("false"),
    };
    static const QSet<QString> functions = {
        QStringLiteral("date"),  QStringLiteral("lower"),  QStringLiteral("upper"), QStringLiteral("length"),
        QStringLiteral("abs"),   QStringLiteral("round"),  QStringLiteral("substr"), QStringLiteral("trim"),
        QStringLiteral("ifnull"), QStringLiteral("coalesce"),
    };
    const QString& s = condition;
    const qsizetype n = s.size();
    qsizetype i = 0;
    // Past the end at() gives a null QChar, so a look-ahead from the last character matches
    // nothing instead of reading beyond the string.
    const auto at = [&](qsizetype k) { return k < n ? s.at(k) : QChar(); };
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A literal, or a quoted name; the quote doubled stands for itself.
            QString text;
            // A doubled quote is one quote character, so 'it''s' reads as it's; a string that
            // reaches the end unclosed refuses the condition.
            for (++i;; ++i) {
                if (i >= n) return false;
                if (s.at(i) == c) {
                    if (at(i + 1) != c) break;
                    ++i;
                }
                text += s.at(i);
            }
            ++i;
            // Single-quoted text is a literal and always allowed; double-quoted text is a name and
            // must be a plain column, compared in lower case.
            if (c == QLatin1Char('"') && !plainColumns.contains(text.toLower())) return false;
        } else if (c == QLatin1Char(':') || c == QLatin1Char('@') || c == QLatin1Char('$') || c == QLatin1Char('?')) {
            // A parameter needs a name after its sign: "?1" passes because digits are word parts,
            // while a bare "?" is refused.
            const qsizetype from = ++i;
            while (i < n && wordPart(s.at(i))) ++i;
            if (i == from) return false;
        } else if (c.unicode() < 0x80 && (c.isDigit() || (c == QLatin1Char('.') && at(i + 1).isDigit()))) {
            while (i < n && (s.at(i).isDigit() || s.at(i) == QLatin1Char('.'))) ++i;
            // A number is digits and dots with an optional signed exponent, as in "1.5e-3"; a word
            // character right after it, as in "0x1F", refuses the condition.
            if (at(i) == QLatin1Char('e') || at(i) == QLatin1Char('E')) {
                ++i;
                if (at(i) == QLatin1Char('+') || at(i) == QLatin1Char('-')) ++i;
                while (i < n && s.at(i).isDigit()) ++i;
            }
            if (i < n && wordPart(s.at(i))) return false;
        } else if (wordStart(c)) {
            const qsizetype from = i;
            while (i < n && wordPart(s.at(i))) ++i;
            const QString word = s.mid(from, i - from).toLower();
            qsizetype next = i;
            while (next < n && s.at(next).isSpace()) ++next;
            // A keyword before "(" ("AND (", "IN (") opens a group or a list, not a call.
            const bool call = at(next) == QLatin1Char('(');
            // A word passes as a keyword, as a listed function when "(" follows, or as a plain
            // column when it does not; "lower" alone passes only if it is a plain column.
            if (!keywords.contains(word) && !(call ? functions.contains(word) : plainColumns.contains(word))) return false;
        } else if (QStringLiteral("=<>!+*%(),|").contains(c)) {
            ++i;
        } else if (c == QLatin1Char('-') || c == QLatin1Char('/')) {
            // Not the start of a comment.
            if (at(i + 1) == (c == QLatin1Char('-') ? QLatin1Char('-') : QLatin1Char('*'))) return false;
            ++i;
        } else {
            return false;  // a qualified name, a statement's end, another kind of quote
        }
    }
    return true;
}

// The filter is checked before the column, so a filter the scanner refuses gives nullopt even for
// a chain column. The filter goes in parentheses so that its OR cannot reach across the AND:
// "Region = :r" and "a=1 OR b=2" give "Region = :r AND (a=1 OR b=2)".
KeyOrderFunction AllPlotsKeyOrder(const RegisterSettings& s, const MinCostRule& rule, const QSet<QString>& plainColumns,
                                  const QString& address, const QString& filter) {
    return [s, rule, plainColumns, address, filter](db::Connection& c, const QString& column, bool descending,
                                                    const QVariantMap& params) -> std::optional<std::vector<qint64>> {
        const bool filtered = !filter.trimmed().isEmpty();
        if (filtered && !ReadsOnlyPlainColumns(filter, plainColumns)) return std::nullopt;
        QString where = address;
        if (filtered)
            where += (where.isEmpty() ? QString() : QStringLiteral(" AND ")) + QStringLiteral("(") + filter +
                     QStringLiteral(")");
        if (ChainColumn(column))
            return AllPlotsKeysByChain(c, s, rule, column, descending, where, params, expectedRows(c));
        // plainColumns holds lower-case names, so the column is looked up in lower case.
        if (!plainColumns.contains(column.toLower())) return std::nullopt;
        return keysByPlainColumn(c, column, descending, where, params, expectedRows(c));
    };
}

}  // namespace velm::registers
