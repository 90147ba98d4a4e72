#include "DbErrorText.h"
#include "DbError.h"
#include "DbSystemError.h"
#include "platform/FileErrorText.h"
#include <sqlite3.h>
#include <cerrno>

namespace velm::db {

namespace {
QString engineText(int code) {
    switch (code & 0xff) {
    case SQLITE_READONLY: return QStringLiteral("файл проекта доступен только для чтения, изменения не сохранены");
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return QStringLiteral("файл проекта занят другой программой, повторите позже");
    case SQLITE_FULL: return SystemErrorReason(ENOSPC) + QStringLiteral(", изменения не сохранены");
    case SQLITE_IOERR: return QStringLiteral("ошибка чтения или записи файла проекта");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return QStringLiteral("проект изменён другой программой или повреждён");
    case SQLITE_CANTOPEN: return QStringLiteral("файл проекта не удаётся открыть");
    case SQLITE_PERM: return QStringLiteral("нет прав на запись в файл проекта");
    case SQLITE_CONSTRAINT: return QStringLiteral("значение нарушает ограничение таблицы");
    default: return {};
    }
}
// The system's reason behind the engine's failure. The engine opens a database's journals (its
// `-journal`, `-wal` and `-shm`) by name without following a link, and its databases are opened
// so too: a link there is the reason, not a number nor a read-only file.
QString systemReason(int systemError) {
    if (systemError == ELOOP) return QStringLiteral("на месте журнала базы данных находится ссылка на другой файл");
    return SystemErrorReason(systemError);
}
}  // namespace

QString EngineErrorReason(int code, int systemError) {
    const int kind = code & 0xff;
    // Where the engine only says that reading or writing failed, the disk's own reason says
    // more (a quota, a read-only disk, a failing sector, a full disk written past the end).
    if (systemError != 0 && (kind == SQLITE_IOERR || kind == SQLITE_CANTOPEN))
        return systemReason(systemError);
    return engineText(code);
}

QString CopyFailureReason(const std::exception& e) {
    if (const auto* dbError = dynamic_cast<const DbError*>(&e)) {
        const int kind = dbError->code() & 0xff;
        if (kind == SQLITE_FULL) return SystemErrorReason(ENOSPC);
        const int systemError = SystemErrorOf(*dbError);
        if (systemError != 0 && (kind == SQLITE_IOERR || kind == SQLITE_CANTOPEN || kind == SQLITE_READONLY ||
                                 kind == SQLITE_PERM))
            return systemReason(systemError);
        const QString text = engineText(dbError->code());
        if (!text.isEmpty()) return text;
    }
    return QString::fromUtf8(e.what());
}

QString UserErrorText(const std::exception& e) {
    if (const auto* dbError = dynamic_cast<const DbError*>(&e)) {
        const QString text = EngineErrorReason(dbError->code(), SystemErrorOf(*dbError));
        if (!text.isEmpty()) return QStringLiteral("Ошибка базы данных: ") + text + QLatin1Char('.');
    }
    return QString::fromUtf8(e.what());
}

}  // namespace velm::db
