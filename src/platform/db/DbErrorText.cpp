#include "DbErrorText.h"
#include "DbError.h"
#include "DbSystemError.h"
#include "OwnRefusalText.h"
#include "platform/FileErrorText.h"
#include <QDebug>
#include <QRegularExpression>
#include <sqlite3.h>
#include <cerrno>

namespace velm::db {

namespace {
// A statement the engine refused to run. Its English names the table or column it missed, or the
// function a project's schema may not call; the rest of its words are the engine's, for the log.
QString refusedStatementText(const std::string& message) {
    static const QRegularExpression named(
        QStringLiteral("^(no such table|no such column|unsafe use of) ?:? ?([^ \\[]+)"));
    const QRegularExpressionMatch m = named.match(QString::fromUtf8(message.c_str()));
    if (m.hasMatch()) {
        const QString kind = m.captured(1), name = m.captured(2);
        if (kind == QLatin1String("no such table")) return QStringLiteral("в проекте нет таблицы %1").arg(name);
        if (kind == QLatin1String("no such column")) return QStringLiteral("в проекте нет поля %1").arg(name);
        return QStringLiteral(
                   "представление или триггер проекта вызывает функцию %1, которую программа не "
                   "позволяет вызывать из схемы базы данных")
            .arg(QString(name).remove(QStringLiteral("()")));
    }
    // The refusal of the program's LIKE (SqlFunctions.cpp), in the engine's own words: a pattern a
    // project's view, trigger or index holds may be longer than the engine allows.
    if (message.rfind("LIKE or GLOB pattern too complex", 0) == 0)
        return QStringLiteral("шаблон LIKE длиннее, чем допускает база данных");
    return QStringLiteral("база данных не выполнила запрос программы");
}

// Every result code of the engine has its Russian reason; the engine's English is for the log.
QString engineText(int code, const std::string& message = {}) {
    switch (code & 0xff) {
    case SQLITE_ERROR: return refusedStatementText(message);
    case SQLITE_INTERNAL: return QStringLiteral("внутренняя ошибка ядра базы данных");
    case SQLITE_PERM: return QStringLiteral("нет прав на запись в файл проекта");
    case SQLITE_ABORT:
    case SQLITE_INTERRUPT: return QStringLiteral("операция с базой данных прервана");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_PROTOCOL: return QStringLiteral("файл проекта занят другой программой, повторите позже");
    case SQLITE_NOMEM: return QStringLiteral("не хватило памяти для работы с базой данных");
    case SQLITE_READONLY: return QStringLiteral("файл проекта доступен только для чтения, изменения не сохранены");
    case SQLITE_IOERR: return QStringLiteral("ошибка чтения или записи файла проекта");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT: return QStringLiteral("проект изменён другой программой или повреждён");
    case SQLITE_NOTFOUND: return QStringLiteral("ядро базы данных не поддерживает запрошенное действие");
    case SQLITE_FULL: return SystemErrorReason(ENOSPC) + QStringLiteral(", изменения не сохранены");
    case SQLITE_CANTOPEN: return QStringLiteral("файл проекта не удаётся открыть");
    case SQLITE_SCHEMA: return QStringLiteral("схема базы данных изменена другой программой, повторите действие");
    case SQLITE_TOOBIG: return QStringLiteral("значение слишком велико для базы данных");
    case SQLITE_CONSTRAINT: return QStringLiteral("значение нарушает ограничение таблицы");
    case SQLITE_MISMATCH: return QStringLiteral("значение не подходит к типу поля");
    case SQLITE_MISUSE:
    case SQLITE_RANGE: return QStringLiteral("внутренняя ошибка программы при работе с базой данных");
    case SQLITE_NOLFS: return QStringLiteral("файловая система не поддерживает файлы такого размера");
    case SQLITE_AUTH: return QStringLiteral("действие запрещено базой данных");
    case SQLITE_OK: return {};
    default: return QStringLiteral("ядро базы данных сообщило об ошибке (код %1)").arg(code);
    }
}

// The system's reason behind the engine's failure. The engine opens a database's journals (its
// `-journal`, `-wal` and `-shm`) by name without following a link, and its databases are opened
// so too: a link there is the reason, not a number nor a read-only file.
QString systemReason(int systemError) {
    if (systemError == ELOOP) return QStringLiteral("на месте журнала базы данных находится ссылка на другой файл");
    return SystemErrorReason(systemError);
}

// The engine's own words and statement, kept for whoever reads the program's log.
void logEngineText(const std::exception& e) {
    qWarning().noquote() << "database engine:" << QString::fromUtf8(e.what());
}
}  // namespace

namespace {
QString reasonOf(int code, int systemError, const std::string& message) {
    const int kind = code & 0xff;
    // Where the engine only says that reading or writing failed, the disk's own reason says
    // more (a quota, a read-only disk, a failing sector, a full disk written past the end).
    if (systemError != 0 && (kind == SQLITE_IOERR || kind == SQLITE_CANTOPEN))
        return systemReason(systemError);
    return engineText(code, message);
}
}  // namespace

QString EngineErrorReason(int code, int systemError, const std::string& message) {
    return reasonOf(code, systemError, message);
}

QString CopyFailureReason(const std::exception& e) {
    if (const auto* dbError = dynamic_cast<const DbError*>(&e)) {
        const int kind = dbError->code() & 0xff;
        if (kind == SQLITE_FULL) return SystemErrorReason(ENOSPC);
        const int systemError = SystemErrorOf(*dbError);
        if (systemError != 0 && (kind == SQLITE_IOERR || kind == SQLITE_CANTOPEN || kind == SQLITE_READONLY ||
                                 kind == SQLITE_PERM))
            return systemReason(systemError);
        const QString text = engineText(dbError->code(), dbError->what());
        if (!text.isEmpty()) {
            logEngineText(e);
            return text;
        }
    }
    return QString::fromUtf8(e.what());
}

QString MissingParentRefusal(const QString& parentTable) {
    return QStringLiteral("Невозможно добавить или изменить запись: требуется связанная запись в таблице \"%1\".")
        .arg(parentTable);
}

namespace {
// A trigger's refusal is told in its own words only when it is one the program's own schema
// raises (a row without its parent, naming the table); any other, whatever its language, is a
// project's own and is told by its kind.
bool ownTriggerText(const DbError& e) {
    if (e.code() != SQLITE_CONSTRAINT_TRIGGER) return false;
    static const QRegularExpression table(QStringLiteral("\"([A-Za-z_][A-Za-z0-9_]*)\"\\.$"));
    const QString text = QString::fromUtf8(e.what());
    const QRegularExpressionMatch m = table.match(text);
    return m.hasMatch() && text == MissingParentRefusal(m.captured(1));
}
}  // namespace

QString UserErrorText(const std::exception& e) {
    if (const auto* dbError = dynamic_cast<const DbError*>(&e)) {
        if (ownTriggerText(*dbError)) return QString::fromUtf8(e.what());
        const QString text = reasonOf(dbError->code(), SystemErrorOf(*dbError), dbError->what());
        if (!text.isEmpty()) {
            logEngineText(e);
            return QStringLiteral("Ошибка базы данных: ") + text + QLatin1Char('.');
        }
    }
    return QString::fromUtf8(e.what());
}

}  // namespace velm::db
