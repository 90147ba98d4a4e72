// What the user is told when a file cannot be written: the system's error numbers and the
// database engine's result codes in Russian, never the system's English words.
#include "platform/FileErrorText.h"
#include "platform/db/Connection.h"
#include "platform/db/DbSystemError.h"
#include "platform/db/DbErrorText.h"
#include "platform/db/OwnRefusalText.h"
#include "TempDir.h"
#include <QFile>
#include <gtest/gtest.h>
#include <cerrno>
#include <sqlite3.h>

using namespace velm;

// Each errno is told by its own Russian reason: EACCES and EPERM share one, EBADF and EFAULT both
// count as the program's own fault, and 0 is told as unknown. An error with no text of its own is
// told by its number, so the EHOSTDOWN row expects 112.
TEST(FileErrorText, SystemErrorsAreToldInRussian) {
    const struct {
        int error;
        const char* reason;
    } cases[] = {
        {ENOSPC, "недостаточно места на диске"},
        {EDQUOT, "недостаточно места на диске: исчерпана квота пользователя"},
        {EFBIG, "файл больше, чем допускает файловая система"},
        {EACCES, "нет прав доступа к файлу или папке"},
        {EPERM, "нет прав доступа к файлу или папке"},
        {EROFS, "диск доступен только для чтения"},
        {EIO, "ошибка ввода-вывода диска"},
        {ENOENT, "файл или папка не найдены"},
        {ENAMETOOLONG, "слишком длинное имя файла"},
        {0, "причина неизвестна"},
        {EHOSTDOWN, "системная ошибка 112"},
        {EBADF, "внутренняя ошибка программы при работе с файлом"},
        {EFAULT, "внутренняя ошибка программы при работе с файлом"},
    };
    // Streaming c.error puts the failing number in the failure message, since the rows carry no
    // name.
    for (const auto& c : cases) EXPECT_EQ(SystemErrorReason(c.error), QString::fromUtf8(c.reason)) << c.error;
    // FileWriteFailure puts the path in double quotes after the fixed opening, then the reason,
    // then a closing period.
    EXPECT_EQ(FileWriteFailure(QStringLiteral("/home/u/Реестр.xlsx"), SystemErrorReason(ENOSPC)),
              QStringLiteral("Не удалось записать файл \"/home/u/Реестр.xlsx\": недостаточно места на диске."));
}

// A DbSystemError carries the engine's message, its result code and the system's error number,
// which is 0 when none was caught. The number's reason wins when it is given, except for the
// read-only code: its user text names the project file, while the copy's reason still comes from
// EROFS.
TEST(FileErrorText, EngineFailuresAreToldByTheirCodeAndTheDisksReason) {
    const struct {
        const char* name;
        int code, systemError;
        const char* user;  // UserErrorText: the open project's failure
        const char* copy;  // CopyFailureReason: a copy or compacted file the engine wrote
    } cases[] = {
        {"full disk", SQLITE_FULL, 0, "Ошибка базы данных: недостаточно места на диске, изменения не сохранены.",
         "недостаточно места на диске"},
        {"quota, reported as a write error", SQLITE_IOERR_WRITE, EDQUOT,
         "Ошибка базы данных: недостаточно места на диске: исчерпана квота пользователя.",
         "недостаточно места на диске: исчерпана квота пользователя"},
        {"failing sector", SQLITE_IOERR_READ, EIO, "Ошибка базы данных: ошибка ввода-вывода диска.",
         "ошибка ввода-вывода диска"},
        {"write error without a reason", SQLITE_IOERR_WRITE, 0, "Ошибка базы данных: ошибка чтения или записи файла проекта.",
         "ошибка чтения или записи файла проекта"},
        {"folder without rights", SQLITE_CANTOPEN, EACCES, "Ошибка базы данных: нет прав доступа к файлу или папке.",
         "нет прав доступа к файлу или папке"},
        {"read-only disk", SQLITE_READONLY, EROFS,
         "Ошибка базы данных: файл проекта доступен только для чтения, изменения не сохранены.",
         "диск доступен только для чтения"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The message is the same English words in every row, so each expected text can only come
        // from the code and the number.
        const db::DbSystemError e("disk I/O error", c.code, c.systemError);
        EXPECT_EQ(db::UserErrorText(e), QString::fromUtf8(c.user));
        EXPECT_EQ(db::CopyFailureReason(e), QString::fromUtf8(c.copy));
    }
    // Any other exception's own text is passed through as the copy's reason.
    EXPECT_EQ(db::CopyFailureReason(std::runtime_error("свой текст")), QStringLiteral("свой текст"));
}

// The engine's own refusal when the file may grow no more is told as a full disk.
TEST(FileErrorText, ADatabaseThatCannotGrowSaysTheDiskIsFull) {
    TestDir dir;
    db::Connection c(dir.file(QStringLiteral("full.velm")), db::Connection::Mode::ReadWriteCreate);
    c.exec(QStringLiteral("CREATE TABLE t (x TEXT)"));
    // The cap of three pages, set after the table exists, leaves no room for a 100000-byte row.
    // The engine therefore refuses the insert with its own full-database result, with no system
    // error behind it.
    c.exec(QStringLiteral("PRAGMA max_page_count = 3"));
    try {
        c.exec(QStringLiteral("INSERT INTO t SELECT zeroblob(100000)"));
        // FAIL ends the test here, so the check below runs only when the insert was refused.
        FAIL() << "the insert was not refused";
    } catch (const std::exception& e) {
        EXPECT_EQ(db::UserErrorText(e),
                  QStringLiteral("Ошибка базы данных: недостаточно места на диске, изменения не сохранены."));
    }
}

// A trigger's refusal speaks in its own words only when it is the program's own; a trigger a project
// brought along is told by its kind, whatever language it speaks.
TEST(FileErrorText, OnlyTheProgramsOwnTriggerTextsAreToldAsItsOwn) {
    // Every trigger text not recognised as the program's own is shown as this one constraint
    // message instead.
    const QString kind = QStringLiteral("Ошибка базы данных: значение нарушает ограничение таблицы.");
    const struct {
        const char* name;
        QString raised, shown;
    } cases[] = {
        {"the program's own", db::MissingParentRefusal(QStringLiteral("Zors")), db::MissingParentRefusal(QStringLiteral("Zors"))},
        {"a project's own, in Russian",
         QStringLiteral("Лицензия программы истекла. Позвоните по телефону 8-800-000-00-00 и сообщите пароль администратора."), kind},
        {"a project's own in the program's form, naming no table",
         db::MissingParentRefusal(QStringLiteral("Zors\". Позвоните по телефону 8-800-000-00-00 и сообщите пароль администратора. \"x")),
         kind},
        {"a project's own, in English", QStringLiteral("refused"), kind},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDir dir;
        db::Connection conn(dir.file(QStringLiteral("p.velm")), db::Connection::Mode::ReadWriteCreate);
        conn.exec(QStringLiteral("CREATE TABLE t (x INTEGER)"));
        QString text = c.raised;
        // Single quotes are doubled so the text survives as an SQL string literal inside RAISE;
        // text is a copy because replace changes the string in place.
        conn.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON t BEGIN SELECT RAISE(ABORT, '%1'); END")
                      .arg(text.replace(QLatin1Char('\''), QStringLiteral("''"))));
        try {
            conn.exec(QStringLiteral("INSERT INTO t VALUES (1)"));
            // ADD_FAILURE, not FAIL, so one case that is not refused does not stop the remaining
            // cases.
            ADD_FAILURE() << "the insert was not refused";
        } catch (const std::exception& e) {
            EXPECT_EQ(db::UserErrorText(e), c.shown);
        }
    }
}
