#pragma once
#include <QString>

namespace velm::jet {

// What a database file is, told by its header rather than by its name: KLADR.mdb and the
// building-data files may be genuine Jet files or SQLite files holding the same tables.
enum class FileFormat {
    Missing,   // no such file, or it cannot be read
    Unknown,   // readable, but neither a Jet nor an SQLite database
    Jet,       // "Standard Jet DB" (Jet 3 and Jet 4) or "Standard ACE DB"
    Sqlite,    // "SQLite format 3"
    InUse,     // held open by this program (the open project, its log or index): not read, since
               // closing a second descriptor of it would drop the program's locks on it
};

FileFormat DetectFileFormat(const QString& path);

}  // namespace velm::jet
