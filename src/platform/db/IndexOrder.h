#pragma once
#include <QStringList>

namespace velm::db {

class Connection;

// The indexes of the connection's main database that compare text under NOCASE and whose entries
// are not in the order of the program's NOCASE (an SQLite tool wrote them under its own, which
// folds Latin letters only), each rebuilt: a read of every such index in its order, comparing each
// entry with the one before under the program's collation, and a rebuild (REINDEX) of those alone
// whose order disagrees. An index that cannot be read so (one over an expression, a partial one,
// one under a collation of another program's) is rebuilt all the same. Returns the names rebuilt;
// a rebuild that fails throws, as the statement's failure.
QStringList RepairTextIndexOrder(const Connection& c);

}  // namespace velm::db
