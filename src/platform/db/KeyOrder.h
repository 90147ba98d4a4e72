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

// The sort key of a text under NOCASE: its bytes compare (memcmp, shorter first) as the
// collation compares the texts.
QByteArray NoCaseSortKey(const char* utf8, int bytes);

}  // namespace velm::db
