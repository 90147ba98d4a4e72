#pragma once
// A large b-tree is checked as the subtrees under its root page, side by side, each by SQLite's
// check of a single tree. What that leaves out is the root page itself and what ties the
// subtrees together: the root's layout (cells inside the page, none over another or over a free
// block, its count of fragment bytes), the order of a table's rowids across the subtrees, and the
// same depth under every child. This checks those, the way SQLite's check of the whole tree does.
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace velm::db {

struct InteriorPage {
    bool table = false;             // a table's page (its keys are rowids), else an index's
    std::vector<quint32> children;  // the cells' children in order, then the right child
    std::vector<qint64> rowids;     // a table page's keys, one per cell
};

// The page as an interior b-tree page; nothing when it is none or its cells do not parse.
std::optional<InteriorPage> ReadInteriorPage(const QByteArray& page, quint32 pageNumber, quint32 usable);

// The rowids found under one child of a table's root, when there are any.
struct RowidRange {
    bool any = false;
    qint64 min = 0, max = 0;
};

// The first finding of the root page's own check; `read` gives a page's bytes, `rowids` the
// rowids under each child in order (a table's tree; empty for an index's).
QString CheckTreeRoot(quint32 root, quint32 usable, const std::function<QByteArray(quint32)>& read,
                      const std::vector<RowidRange>& rowids);

}  // namespace velm::db
