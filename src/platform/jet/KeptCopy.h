#pragma once
#include <QString>
#include <QStringList>

namespace velm::db {
class Connection;
}

namespace velm::jet {

// CopyTables into an empty in-memory `dst`, keeping the copy in the file `keptFile`, marked with
// the source's path and FileStamp (device, inode, size, modification and status-change times),
// the tables and a checksum of the copy. While the source stays as it was, a later call takes
// the kept copy and does not read the source again (reading a country's classifier through the
// reader program is the larger part of start-up). A kept copy that does not match in every
// mark, or that cannot be read, is ignored and written anew; failing to write it costs only the
// next start-up's time. A kept copy taken lies in memory the connection holds until SQLite lets
// it go; it cannot grow past that memory (its last large page), so it is for reading.
// Throws as CopyTables does.
void CopyTablesKept(const QString& path, const QStringList& tables, db::Connection& dst, const QString& keptFile);

// The CRC-32 of a kept copy's image (zlib's), its parts summed on several cores when it is large.
unsigned long KeptCopyChecksum(const unsigned char* bytes, long long size);

}  // namespace velm::jet
