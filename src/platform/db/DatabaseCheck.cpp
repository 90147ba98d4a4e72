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
FileCheck failure(const std::exception& e, QString* problem, int* diskError = nullptr) {
    if (problem) *problem = QString::fromUtf8(e.what());
    const auto* dbError = dynamic_cast<const DbError*>(&e);
    // A read the disk refused, as the engine's failure carries it.
    if (diskError && dbError && (dbError->code() == SQLITE_IOERR_READ || dbError->code() == SQLITE_IOERR_SHORT_READ))
        *diskError = SystemErrorOf(*dbError);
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

namespace {
FileCheck quickCheck(const QString& path, Connection::Mode mode, QString* problem, int* diskError) {
    try {
        const Connection c(path, mode);
        QString result;
        bool inParts = false;
        // A connection that holds the file leaves no room for others beside it.
        if (mode != Connection::Mode::ReadOnlyHeld) {
            try {
                inParts = QuickCheckInParts(c, &result, mode);
            } catch (const std::exception&) {
                inParts = false;  // damage the parts ran into: confirmed below
            }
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
        const int disk = DiskReadErrorBehindDamage(c.handle());
        if (disk != 0 && diskError) *diskError = disk;
        return disk != 0 ? FileCheck::Unreadable : FileCheck::Damaged;
    } catch (const std::exception& e) {
        return failure(e, problem, diskError);
    }
}

bool logBeside(const QString& path) {
    for (const char* suffix : {"-wal", "-journal"})
        if (QFileInfo::exists(path + QLatin1String(suffix))) return true;
    return false;
}
}  // namespace

FileCheck QuickCheckFile(const QString& path, QString* problem, int* diskError) {
    int disk = 0;
    if (diskError) *diskError = 0;
    // A log or journal beside the file holds part of it: the file is read with it.
    if (logBeside(path)) {
        const FileCheck check = quickCheck(path, Connection::Mode::ReadOnly, problem, &disk);
        if (diskError && check == FileCheck::Unreadable) *diskError = disk;
        return check;
    }
    // Otherwise the file alone is the project, read as it lies: a read-only connection to a file in
    // write-ahead mode would make a log and its index beside it, and could not remove them, beside
    // a file that may turn out damaged and be refused.
    const FileCheck alone = quickCheck(path, Connection::Mode::ReadOnlyFileAlone, problem, &disk);
    if (alone != FileCheck::Damaged) {
        if (diskError && alone == FileCheck::Unreadable) *diskError = disk;
        return alone;
    }
    // That read takes no lock: a file another program writes in place meanwhile may look half
    // changed. It is called damaged only when the engine finds it so holding the file, with the log
    // of a program that has it open in write-ahead mode, or, with none, on a connection that keeps
    // the log's index in memory and removes the log it made when it closes.
    const bool logInUse = QFileInfo::exists(path + QStringLiteral("-wal"));
    disk = 0;
    const FileCheck held = quickCheck(path, logInUse ? Connection::Mode::ReadOnly : Connection::Mode::ReadOnlyHeld, problem, &disk);
    if (diskError && held == FileCheck::Unreadable) *diskError = disk;
    return held;
}

}  // namespace velm::db
