#pragma once
#include <QString>

namespace velm::db {

enum class FileCheck {
    Whole,       // SQLite's quick check passes
    Damaged,     // an SQLite database whose structure does not hold together
    Unreadable,  // no SQLite database at all, or it cannot be opened
};

// Runs PRAGMA quick_check over the file on a read-only connection of its own, so that nothing
// is written to a file that may be damaged. `problem` receives SQLite's first finding.
FileCheck QuickCheckFile(const QString& path, QString* problem = nullptr);

}  // namespace velm::db
