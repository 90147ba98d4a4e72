#include "ProjectFileCheck.h"
#include "CleanClose.h"
#include "core/schema/SchemaCheck.h"
#include "platform/FileErrorText.h"
#include "platform/db/CompanionFiles.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseCheck.h"
#include "platform/db/DatabaseFileSwap.h"
#include "platform/db/DbError.h"
#include "platform/db/LockWait.h"
#include "platform/db/DbErrorText.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace velm {

namespace {
// Has the engine roll back the journal of a transaction cut short, on a connection that may write.
bool rollBackHotJournal(const QString& path) {
    sqlite3* db = nullptr;
    bool done = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (done) {
        db::WaitForLocks(db);
        done = sqlite3_exec(db, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3_close(db);
    return done;
}

// 0 when the effective user may write `path`, otherwise the reason's error number.
int writeAccess(const QString& path) {
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

QString readAsProject(const QString& path);

}  // namespace

QString ProjectWriteProblem(const QString& path, int fileAccess, int folderAccess) {
    if (fileAccess == EROFS || folderAccess == EROFS) return QStringLiteral("диск доступен только для чтения");
    // Only a refusal is "read-only": a file another program removed or renamed meanwhile, or a
    // disk that failed to answer, is told as what it is.
    const auto refused = [](int error) { return error == EACCES || error == EPERM; };
    if (refused(fileAccess)) return QStringLiteral("файл доступен только для чтения");
    if (fileAccess == ENOENT) return QStringLiteral("файл не найден");
    if (fileAccess != 0) return SystemErrorReason(fileAccess);
    if (refused(folderAccess))
        return QStringLiteral("нет прав на запись в папку %1")
            .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
    if (folderAccess != 0) return SystemErrorReason(folderAccess);
    return {};
}

QString ProjectFileProblem(const QString& path) {
    // Nothing beside the file is rolled back, read or written unless it is the engine's own.
    if (QFileInfo(path).isFile())
        if (const QString problem = db::CompanionFileProblem(path); !problem.isEmpty()) return problem;
    // A transaction cut short in a file in rollback-journal mode (a copy into it killed halfway)
    // leaves a journal that a connection that only reads may not roll back, and the file's own
    // pages half written: the engine rolls it back first, as any program that opens the file to
    // write does before it reads.
    if (QFileInfo(path).isFile() && QFileInfo(path + QStringLiteral("-journal")).size() > 0 &&
        writeAccess(path) == 0 && writeAccess(QFileInfo(path).absolutePath()) == 0)
        rollBackHotJournal(path);
    const QFileInfo info(path);
    if (!info.exists()) return QStringLiteral("файл не найден");
    if (!info.isFile()) return QStringLiteral("это не файл");
    if (!info.isReadable()) return QStringLiteral("нет прав на чтение файла");
    if (info.size() == 0 && !db::HasLiveJournal(path)) return QStringLiteral("файл пуст");
    // Asked before the file is read: the engine cannot read a project in write-ahead mode where it
    // may not make its journal files, and would call a sound project damaged.
    if (const QString problem = ProjectWriteProblem(path, writeAccess(path), writeAccess(info.absolutePath()));
        !problem.isEmpty())
        return problem;
    // The engine writes its files beside the project too: one the user may not write (the index
    // another user made before the project was opened to the group) is named as what it is.
    if (const QString problem = db::CompanionWriteProblem(path); !problem.isEmpty()) return problem;
    // Reading a database in write-ahead mode makes the engine create its journal files beside it
    // when they are missing. They stay: the engine removes them when the last connection closes,
    // and another program (a second copy of this one) may have opened the file meanwhile and be
    // using them; removed by name under it, its index would split the writers and lose rows.
    return readAsProject(path);
}

namespace {
// What one read of a file as a project found.
struct ProjectRead {
    QString problem;      // empty: a whole project
    bool damage = false;  // the engine found the file damaged, or a table or column of a project missing
};

const QString kDamaged = QStringLiteral("файл повреждён или не является базой данных проекта");

ProjectRead readOnce(const QString& path, db::Connection::Mode mode) {
    try {
        // The file may be the project the program has open: its first bytes are read through the
        // engine, since closing a descriptor of our own would drop the open connection's locks.
        db::Connection c(path, mode);
        const QByteArray start = db::ReadFileStart(c, 16);
        // A file with nothing yet written into it may have all its pages in its log.
        if (!start.isEmpty() && !db::HasSqliteHeader(start))
            return {QStringLiteral("файл не является базой данных проекта")};
        // Whether the file is whole is the engine's to say, after it has read the file with its
        // log: a log cut short while it was being written back into the file (a kill, a power
        // loss, a full disk) leaves the file shorter than its first page says, and the log holds
        // the rest. The engine's page count reads the first page and the log, and refuses a
        // file whose pages are missing from both; the schema, the tables and the plots follow.
        // The whole file's quick check is the open's.
        c.scalar(QStringLiteral("PRAGMA page_count"));
        // A file as a clean close left it had its tables looked at by the open before that close.
        if (!TablesWholeSinceCleanClose(path))
            if (const QString missing = ProjectSchemaProblem(c); !missing.isEmpty()) return {missing, true};
        c.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels"));
        db::FileStepDone("project file read");
    } catch (const std::exception& e) {
        const auto* dbError = dynamic_cast<const db::DbError*>(&e);
        const int kind = dbError ? dbError->code() & 0xff : 0;
        // A file whose lock another program kept past the wait is in use, not damaged: a
        // compaction or a long write of that program's.
        if (db::IsHeldFailure(kind)) return {db::HeldDatabaseReason()};
        if (kind == SQLITE_CORRUPT || kind == SQLITE_NOTADB) return {kDamaged, true};
        // Anything else is what the disk or the engine said: a full disk where the engine could
        // not make the log's index, a failing sector. The file may well be whole.
        return {db::CopyFailureReason(e)};
    }
    return {};
}

bool logBeside(const QString& path) {
    for (const char* suffix : {"-wal", "-journal"})
        if (QFileInfo::exists(path + QLatin1String(suffix))) return true;
    return false;
}

QString readAsProject(const QString& path) {
    // With no log or journal beside it the file alone is the project, read first as it lies: the
    // engine would otherwise make a log beside a damaged file or one that is no project, and a
    // log is never removed by name.
    if (logBeside(path)) return readOnce(path, db::Connection::Mode::ReadOnly).problem;
    const ProjectRead alone = readOnce(path, db::Connection::Mode::ReadOnlyFileAlone);
    if (!alone.damage) return alone.problem;
    // That read takes no lock: another program writing the file in place meanwhile (one in
    // rollback-journal mode, or one copying its log back into the file) shows it half changed.
    // The file is called damaged only when the engine finds it so with its locks and its log.
    // A program that has it open in write-ahead mode has its log beside it, which a read-only
    // connection joins (a held one would wait for that program to close). Otherwise the file is
    // read once more held by the connection alone, which waits for a writer's lock, rolls back
    // the journal of a writer gone halfway, and leaves nothing: in rollback mode a reader makes
    // no journal; in write-ahead mode a read-only connection would make a log and an index and
    // leave them beside a file that may be damaged or no project, where a held one keeps the
    // index in memory and the engine removes the log it made when it closes, holding the file.
    const bool logInUse = QFileInfo::exists(path + QStringLiteral("-wal"));
    return readOnce(path, logInUse ? db::Connection::Mode::ReadOnly : db::Connection::Mode::ReadOnlyHeld).problem;
}
}  // namespace

QString ProjectSchemaProblem(const db::Connection& c) {
    const schema::MissingSchemaPart missing = schema::FindMissingSchemaPart(c);
    if (missing.isEmpty()) return {};
    // A file without a table of a project is no project, or one cut short; a project without a
    // column the program uses is a project changed by another program, and told as such.
    const QString text = schema::MissingSchemaPartText(missing);
    return missing.tableMissing() ? kDamaged + QStringLiteral(" (%1)").arg(text) : text;
}

QString ProjectOpenRefusal(const QString& path, const QString& reason) {
    return QStringLiteral("Не удалось открыть проект \"%1\": %2.").arg(QDir::toNativeSeparators(path), reason);
}

}  // namespace velm
