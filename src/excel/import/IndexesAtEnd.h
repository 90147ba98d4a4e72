#pragma once
// A table's indexes dropped while a load appends to it and made again at its end, inside the
// load's transaction: building an index once from the whole table costs less than keeping it in
// step row by row. A savepoint spans the whole, so the table is never left without them: should
// they fail to be made again, everything since they were dropped is undone.
#include "platform/db/Connection.h"
#include <QStringList>

namespace velm::excel {

class IndexesAtEnd {
public:
    // Drops the indexes of `table` (an open transaction is required).
    IndexesAtEnd(db::Connection& c, const QString& table);
    // Not made yet (an error ends the load): they are made now, or everything since undone.
    ~IndexesAtEnd();
    IndexesAtEnd(const IndexesAtEnd&) = delete;
    IndexesAtEnd& operator=(const IndexesAtEnd&) = delete;

    // Makes them again. On an error everything since they were dropped is undone and the error
    // goes on to the caller.
    void make();

private:
    db::Connection& db_;
    QStringList definitions_;
    bool done_ = false;
};

}  // namespace velm::excel
