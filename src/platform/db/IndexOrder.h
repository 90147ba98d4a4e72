#pragma once
#include <QStringList>
#include <memory>

namespace velm::db {

class Connection;

// The indexes of the connection's main database that compare text under NOCASE and whose entries
// are not in the order of the program's NOCASE (an SQLite tool wrote them under its own, which
// folds Latin letters only), each rebuilt: a read of every such index in its order, comparing each
// entry with the one before under the program's collation, and a rebuild (REINDEX) of those alone
// whose order disagrees. An index that cannot be read so (one over an expression, a partial one,
// one under a collation of another program's) is rebuilt all the same. Returns the names rebuilt;
// a rebuild that fails throws, as the statement's failure.
//
// With `ahead`, a read of the same file begun before `c` opened: what it found in order is not
// read again, as long as the file is as it was when that read began. `readHere`, when given, is
// told how many indexes were read here.
class IndexOrderReadAhead;
QStringList RepairTextIndexOrder(const Connection& c, IndexOrderReadAhead* ahead = nullptr, int* readHere = nullptr);

// The read of RepairTextIndexOrder begun early, on a thread and read-only connections of its own,
// while the caller does something else with the file (the open's check of it), before the
// connection that may rebuild opens. Begun only on a file with no log or journal beside it, read as
// it lies. Gone, or stopped, it has stopped where it was and its threads have ended: nothing of it
// holds the file.
class IndexOrderReadAhead {
public:
    explicit IndexOrderReadAhead(const QString& path);
    ~IndexOrderReadAhead();
    IndexOrderReadAhead(const IndexOrderReadAhead&) = delete;
    IndexOrderReadAhead& operator=(const IndexOrderReadAhead&) = delete;
    // Stops the read where it is, and waits for its end: nothing it found counts.
    void stop();
    // Waits for the read to end.
    void wait();

private:
    friend QStringList RepairTextIndexOrder(const Connection&, IndexOrderReadAhead*, int*);
    struct Read;
    std::unique_ptr<Read> read_;
};

}  // namespace velm::db
