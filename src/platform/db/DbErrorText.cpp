#include "DbErrorText.h"
#include "DbError.h"
#include <sqlite3.h>

namespace velm::db {

namespace {
QString engineText(int code) {
    switch (code & 0xff) {
    case SQLITE_READONLY: return QStringLiteral("файл проекта доступен только для чтения, изменения не сохранены");
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return QStringLiteral("файл проекта занят другой программой, повторите позже");
    case SQLITE_FULL: return QStringLiteral("на диске нет места, изменения не сохранены");
    case SQLITE_IOERR: return QStringLiteral("ошибка чтения или записи файла проекта");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return QStringLiteral("проект изменён другой программой или повреждён");
    case SQLITE_CANTOPEN: return QStringLiteral("файл проекта не удаётся открыть");
    case SQLITE_PERM: return QStringLiteral("нет прав на запись в файл проекта");
    case SQLITE_CONSTRAINT: return QStringLiteral("значение нарушает ограничение таблицы");
    default: return {};
    }
}
}  // namespace

QString UserErrorText(const std::exception& e) {
    if (const auto* dbError = dynamic_cast<const DbError*>(&e)) {
        const QString text = engineText(dbError->code());
        if (!text.isEmpty()) return QStringLiteral("Ошибка базы данных: ") + text + QLatin1Char('.');
    }
    return QString::fromUtf8(e.what());
}

}  // namespace velm::db
