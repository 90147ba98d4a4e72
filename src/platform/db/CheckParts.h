#pragma once
// SQLite's structural check of a whole file (PRAGMA quick_check) split into parts that run side
// by side, each on a read-only connection of its own: what it reads is the same, what one thread
// has to do is not the whole file.
#include <QString>
#include <QStringList>
#include <vector>

namespace velm::db {

class Connection;
class PageUse;

struct CheckPart {
    enum class Kind {
        Table,     // PRAGMA quick_check of a table with its indexes; of the schema's table, with the freelist
        Tree,      // PRAGMA quick_check of one b-tree alone, through a table laid on its root page
        NotNull,   // the NOT NULL columns of a table whose trees are checked apart, row by row
        Pages,     // the pages of one b-tree, marked in use
        Freelist,  // the pages of the freelist, marked in use
    };
    Kind kind = Kind::Table;
    QString name;         // the table, index or tree
    int root = 0;         // Tree: the root page
    int keyFields = 0;    // Tree: the fields of an index's records; 0 for a table's rows
    QStringList columns;  // NotNull: the columns declared NOT NULL
    double weight = 0;    // the work it takes, roughly: heavier parts go first
};

// The parts that together find what PRAGMA quick_check of the whole file finds, heaviest first,
// planned on a connection inside the read transaction the parts will share. Empty when the file
// cannot be checked in parts (a pointer map of auto-vacuum, whose checks only the whole check
// makes) or a name of its schema cannot be written in SQL.
std::vector<CheckPart> PlanCheckParts(const Connection& c);

// Runs one part on a connection of its own inside the shared read transaction; returns the first
// finding, empty when there is none. Damage SQLite stops at is thrown as its error.
QString RunCheckPart(const Connection& c, const CheckPart& part, PageUse& use);

}  // namespace velm::db
