#pragma once
// The ordered key list of a result sorted by one column, ordered in memory.
//
// A long list ordered by a computed column is the slow case of SQLite's ORDER BY: its sorter
// keeps only a few megabytes in memory and merges the rest through temporary files. Reading
// the keys with their order values unsorted and sorting the pairs here gives the same order
// in a fraction of the time, as long as the values are numbers or nulls; a text or blob value
// leaves the ordering to SQLite (its collations stay the database's).
#include <optional>
#include <vector>
#include <QtGlobal>

struct sqlite3_stmt;

namespace velm::db {

// Steps `st`, whose column 0 is the integer key and column 1 the order value, to its end and
// returns the keys ordered as "ORDER BY value [DESC], key" orders them (nulls before every
// number ascending, after them descending; equal values by ascending key). Returns nothing
// when a key is not an integer or a value is a text or a blob (the statement is then left
// part-way). Throws DbError when a step fails.
std::optional<std::vector<qint64>> KeysOrderedByValue(sqlite3_stmt* st, bool descending);

}  // namespace velm::db
