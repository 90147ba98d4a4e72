#pragma once
#include <QByteArray>
#include <QString>

struct sqlite3;

namespace velm::db {

enum class FileCheck {
    Whole,       // SQLite's quick check passes
    Damaged,     // an SQLite database whose structure does not hold together
    Unreadable,  // no SQLite database at all, or it cannot be opened
};

class Connection;

// The first `bytes` bytes of the connection's main database file (fewer when the file is
// shorter), read through the engine's own open descriptor of the file. The process's locks on
// a file go with any descriptor of it that is closed, so an open project is never opened a
// second time outside the engine; this read opens nothing.
QByteArray ReadFileStart(const Connection& c, int bytes);
QByteArray ReadFileStart(::sqlite3* db, int bytes);
// `bytes` bytes of the same file from `offset` on, read the same way; fewer past its end.
QByteArray ReadFileAt(const Connection& c, qint64 offset, int bytes);
// The same into `into`, which holds `bytes` bytes; the bytes past the file's end are zeros.
// False when the file cannot be read.
bool ReadFileInto(const Connection& c, qint64 offset, char* into, int bytes);

// Whether the first bytes of a file are an SQLite database header.
bool HasSqliteHeader(const QByteArray& start);

// The cheap check of a file known to be as the program last left it: its header, and its page
// count and schema as the engine reads them with the log, on a connection just opened to it,
// before anything is written. The header is read through the engine's own descriptor. Reads a
// few pages, whatever the size.
FileCheck CheckFileStructure(const Connection& c, QString* problem = nullptr);

// Finds what PRAGMA quick_check of the whole file finds, on read-only connections of its own, so
// that nothing is written to a file that may be damaged; each keeps SQLite's small page cache,
// none holds an image of the file. The check is split into parts that run side by side, all in
// one state of the file; a file whose log holds pages, or one the parts cannot cover, is checked
// whole on one connection. `problem` receives the first finding; `diskError` the system's error
// number when the file is Unreadable because the disk refused to read part of it (a failing
// sector), 0 otherwise.
FileCheck QuickCheckFile(const QString& path, QString* problem = nullptr, int* diskError = nullptr);

}  // namespace velm::db
