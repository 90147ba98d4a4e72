#pragma once
#include "Connection.h"
#include <QString>

namespace velm::db {

// Past this many tables in its schema a file is read on one connection: each connection beside the
// first parses the whole schema again (a file of another program's may hold 20,000 tables).
constexpr qint64 kMostTablesSideBySide = 256;

// PRAGMA quick_check of the whole file open on `first` (read-only, out of any transaction), in
// parts side by side on read-only connections of its own, all in one state of the file. Sets
// `result` to the first finding, or to "ok", and returns true. Returns false, with nothing
// found, when the file is to be checked whole instead: its log or journal holds pages (the parts
// read the freelist from the file itself), a change was committed while the parts began, the
// parts cannot cover it, or a part failed for a reason other than damage. The other connections are
// opened in `mode`, the first's own (read-only, or the file alone as it lies).
bool QuickCheckInParts(const Connection& first, QString* result, Connection::Mode mode = Connection::Mode::ReadOnly);

}  // namespace velm::db
