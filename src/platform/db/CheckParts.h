#pragma once
// SQLite's structural check of a whole file (PRAGMA quick_check) split into parts that run side
// by side, each on a read-only connection of its own: what it reads is the same, what one thread
// has to do is not the whole file.
#include "TreeRoot.h"
#include <QString>
#include <QStringList>
#include <limits>
#include <vector>

namespace velm::db {

class Connection;
class TreeLinks;

struct CheckPart {
    enum class Kind {
        Table,     // PRAGMA quick_check of a table with its indexes; of the schema's table, with the freelist
        Tree,      // PRAGMA quick_check of one b-tree (or subtree) alone, laid as an index on a small host table
        Rows,      // the loop over the rows of a table whose trees are checked apart: its NOT NULL columns
        Links,     // a range of the file's pages read for the links between them
    };
    Kind kind = Kind::Table;
    QString name;         // the table, index or tree
    int root = 0;           // Tree: the root page
    bool indexTree = false;  // Tree: an index's tree, else a table's
    QStringList columns;    // Rows: the columns read, the first `range` of them declared NOT NULL
    double weight = 0;    // the work it takes, roughly: heavier parts go first
    int range = 0;        // Links: the range, and its first and last page; Rows: see columns
    quint32 firstPage = 0, lastPage = 0;
    int host = 0;          // Tree: the root of the host table's tree
    // Tree: the root of the large tree whose subtrees these are, children of that root in order
    // (none: the whole tree at `root`), and for a table's subtrees the rowids the part found.
    quint32 treeRoot = 0;
    std::vector<quint32> subtrees;
    std::vector<RowidRange> rowids;
    // Rows: the rows read, fromRowid < rowid <= toRowid, either end open when it is the least or
    // greatest rowid there is.
    qint64 fromRowid = std::numeric_limits<qint64>::min(), toRowid = std::numeric_limits<qint64>::max();
};

// The parts that, with the walk of the trees' links they read (TreeLinks), find what PRAGMA
// quick_check of the whole file finds, heaviest first, planned on a connection inside the read
// transaction the parts will share; the file's `pages` are read for links in `ranges` ranges.
// Empty when the file cannot be checked in parts (a pointer map of auto-vacuum, whose checks only
// the whole check makes) or a name of its schema cannot be written in SQL.
std::vector<CheckPart> PlanCheckParts(const Connection& c, quint32 pages, int ranges);

// Runs one part on a connection of its own inside the shared read transaction; returns the first
// finding, empty when there is none. Damage SQLite stops at is thrown as its error.
QString RunCheckPart(const Connection& c, CheckPart& part, TreeLinks& links);

// The first finding of the checks of the roots of the large trees the parts checked as subtrees.
QString CheckSplitRoots(const Connection& c, const std::vector<CheckPart>& parts);

}  // namespace velm::db
