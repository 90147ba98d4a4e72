#include "DatabaseCheck.h"
#include "Connection.h"
#include "DbError.h"
#include "DbSystemError.h"
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>
#include <algorithm>
#include "CheckSideBySide.h"

namespace velm::db {

namespace {
// The engine's open file of the connection's main database; null when there is none.
sqlite3_file* mainFile(sqlite3* db) {
    sqlite3_file* file = nullptr;
    if (!db || sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return nullptr;
    return file;
}
sqlite3_file* mainFile(const Connection& c) { return c.isOpen() ? mainFile(c.handle()) : nullptr; }

sqlite3_int64 sizeOf(sqlite3_file* file) {
    sqlite3_int64 size = 0;
    return file && file->pMethods->xFileSize(file, &size) == SQLITE_OK ? size : 0;
}
}  // namespace

namespace {
QByteArray readAt(sqlite3_file* file, qint64 offset, int bytes) {
    QByteArray read(int(std::clamp<sqlite3_int64>(sizeOf(file) - offset, 0, bytes)), '\0');
    if (!read.isEmpty() && file->pMethods->xRead(file, read.data(), int(read.size()), offset) != SQLITE_OK) return {};
    return read;
}
}  // namespace

QByteArray ReadFileAt(const Connection& c, qint64 offset, int bytes) { return readAt(mainFile(c), offset, bytes); }

QByteArray ReadFileStart(sqlite3* db, int bytes) { return readAt(mainFile(db), 0, bytes); }

QByteArray ReadFileStart(const Connection& c, int bytes) { return ReadFileAt(c, 0, bytes); }

bool ReadFileInto(const Connection& c, qint64 offset, char* into, int bytes) {
    sqlite3_file* file = mainFile(c);
    const int present = int(std::clamp<sqlite3_int64>(sizeOf(file) - offset, 0, bytes));
    std::fill(into + present, into + bytes, '\0');
    return present == 0 || (file && file->pMethods->xRead(file, into, present, offset) == SQLITE_OK);
}

bool HasSqliteHeader(const QByteArray& start) { return start.startsWith(QByteArray("SQLite format 3\0", 16)); }

namespace {
// SQLite tells a damaged database by its result code; any other failure (a full disk, a failing
// sector, a file that is no database) leaves the file unread, for the open to say why.
FileCheck failure(const std::exception& e, QString* problem) {
    if (problem) *problem = QString::fromUtf8(e.what());
    const auto* dbError = dynamic_cast<const DbError*>(&e);
    return dbError && (dbError->code() & 0xff) == SQLITE_CORRUPT ? FileCheck::Damaged : FileCheck::Unreadable;
}
}  // namespace

FileCheck CheckFileStructure(const Connection& c, QString* problem) {
    try {
        const QByteArray header = ReadFileStart(c, 100);
        if (!HasSqliteHeader(header)) {
            if (problem) *problem = QStringLiteral("no database header");
            return FileCheck::Unreadable;
        }
        // The engine reads the first page and the log, and refuses a file whose pages are in
        // neither (one cut off); then it reads and parses the whole schema.
        c.scalar(QStringLiteral("PRAGMA page_count"));
        c.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        return FileCheck::Whole;
    } catch (const std::exception& e) {
        return failure(e, problem);
    }
}

FileCheck QuickCheckFile(const QString& path, QString* problem) {
    try {
        const Connection c(path, Connection::Mode::ReadOnly);
        QString result;
        bool inParts = false;
        try {
            inParts = QuickCheckInParts(c, &result);
        } catch (const std::exception&) {
            inParts = false;  // damage the parts ran into: confirmed below
        }
        // A project is refused only on SQLite's own word: whatever the parts found, or could not
        // tell, is checked again whole on one connection.
        if (!inParts || result != QLatin1String("ok")) {
            // A read transaction, so that the check sees one state of the file.
            c.exec(QStringLiteral("BEGIN"));
            result = c.scalar(QStringLiteral("PRAGMA quick_check(1)")).toString();
            c.exec(QStringLiteral("COMMIT"));
        }
        if (result == QLatin1String("ok")) return FileCheck::Whole;
        if (problem) *problem = result;
        // Pages the disk would not read are no damage of the file: the open says the disk's reason.
        return DiskReadErrorBehindDamage(c.handle()) != 0 ? FileCheck::Unreadable : FileCheck::Damaged;
    } catch (const std::exception& e) {
        return failure(e, problem);
    }
}

}  // namespace velm::db
