#pragma once
// SQLite's structural check of a whole file (PRAGMA quick_check) split into parts that run side
// by side, each on a read-only connection of its own: what it reads is the same, what one thread
// has to do is not the whole file.
#include <QString>
#include <QStringList>
#include <vector>

namespace velm::db {

class Connection;
class TreeLinks;

struct CheckPart {
    enum class Kind {
        Table,     // PRAGMA quick_check of a table with its indexes; of the schema's table, with the freelist
        Tree,      // PRAGMA quick_check of one b-tree alone, through a table laid on its root page
        NotNull,   // the NOT NULL columns of a table whose trees are checked apart, row by row
        Links,     // a range of the file's pages read for the links between them
    };
    Kind kind = Kind::Table;
    QString name;         // the table, index or tree
    int root = 0;         // Tree: the root page
    int keyFields = 0;    // Tree: the fields of an index's records; 0 for a table's rows
    QStringList columns;  // NotNull: the columns declared NOT NULL
    double weight = 0;    // the work it takes, roughly: heavier parts go first
    int range = 0;        // Links: the range, and its first and last page
    quint32 firstPage = 0, lastPage = 0;
};

// The parts that, with the walk of the trees' links they read (TreeLinks), find what PRAGMA
// quick_check of the whole file finds, heaviest first, planned on a connection inside the read
// transaction the parts will share; the file's `pages` are read for links in `ranges` ranges.
// Empty when the file cannot be checked in parts (a pointer map of auto-vacuum, whose checks only
// the whole check makes) or a name of its schema cannot be written in SQL.
std::vector<CheckPart> PlanCheckParts(const Connection& c, quint32 pages, int ranges);

// Runs one part on a connection of its own inside the shared read transaction; returns the first
// finding, empty when there is none. Damage SQLite stops at is thrown as its error.
QString RunCheckPart(const Connection& c, const CheckPart& part, TreeLinks& links);

}  // namespace velm::db
