#pragma once
// The ordered key list of a result sorted by one column, ordered in memory.
//
// A long list ordered by a computed column is the slow case of SQLite's ORDER BY: its sorter
// keeps only a few megabytes in memory and merges the rest through temporary files. Reading
// the keys with their order values unsorted and sorting the pairs here gives the same order
// in a fraction of the time. Numbers and nulls are compared as SQLite compares them; texts only
// under a collation whose order is known here (BINARY, and the NOCASE this program registers),
// each text's sort key worked out once before the sort; a blob, or a text under another
// collation, leaves the ordering to SQLite.
#include <cstring>
#include <optional>
#include <vector>
#include <QString>
#include <QtGlobal>

struct sqlite3_stmt;

namespace velm::db {

// The collation a text order value is compared by.
enum class TextOrder {
    None,    // a text is not ordered here
    Binary,  // bytes, shorter first
    NoCase,  // the program's NOCASE (see SqlFunctions.h)
};

// The order of a collation by its name ("BINARY", "NOCASE"; empty: BINARY); None for others.
TextOrder TextOrderOfCollation(const QString& name);

// Steps `st`, whose column 0 is the integer key and column 1 the order value, to its end and
// returns the keys ordered as "ORDER BY value [DESC], key" orders them (nulls before numbers,
// numbers before texts ascending, the other way descending; equal values by ascending key).
// `expectedRows` sizes the buffers before the first row (0: unknown). Returns nothing when a
// key is not an integer, a value is a blob, or a text that `text` does not order (the statement
// is then left part-way). Throws DbError when a step fails. `readInOrder`: the statement walks an
// index in this order (equal values by key either way), so that the order is only checked in one
// pass and the sort left out where it holds; an index made under another collation's order is
// sorted as any other read.
std::optional<std::vector<qint64>> KeysOrderedByValue(sqlite3_stmt* st, bool descending,
                                                      TextOrder text = TextOrder::None, size_t expectedRows = 0,
                                                      bool readInOrder = false);

// A key with its REAL order value made into one unsigned number that orders as the value does
// (the other way round descending): the pairs are sorted by (rank, key) in one comparison each,
// 16 bytes a row. Equal values, 0.0 and -0.0 among them, have equal ranks.
struct RankedKey {
    quint64 rank;
    qint64 key;
};

// The rank of `value` (not NaN: SQLite holds no NaN value).
inline quint64 RealRank(double value, bool descending) {
    quint64 bits = 0;
    if (value != 0.0) std::memcpy(&bits, &value, sizeof bits);
    // Negative numbers reversed below the positive ones: the bits then order as the values.
    bits = bits >> 63 ? ~bits : bits | (quint64(1) << 63);
    return descending ? ~bits : bits;
}

// Sorts `run` by rank, equal ranks by ascending key: "ORDER BY value [DESC], key".
void SortRankedKeys(std::vector<RankedKey>& run);

// The sort key of a text under NOCASE: its bytes compare (memcmp, shorter first) as the
// collation compares the texts.
QByteArray NoCaseSortKey(const char* utf8, int bytes);

}  // namespace velm::db
