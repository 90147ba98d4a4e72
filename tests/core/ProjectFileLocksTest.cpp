// The open project and other programs: the program keeps its lock on the project file whatever
// it does with the file itself, so that another program writing into the project leaves the
// write-ahead log in place, and a failure of the engine reaches the user in Russian.
#include "ProjectFixture.h"
#include "core/ProjectFileCheck.h"
#include "platform/db/DbError.h"
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace velm;

namespace {
// Runs the sqlite3 shell on the file: it writes, then exits, and on its exit it checkpoints and
// deletes the log when it finds no other program holding the file.
void writeAsAnotherProgram(const QString& path, const QString& sql) {
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {path, sql});
    ASSERT_TRUE(shell.waitForFinished(60000)) << "the sqlite3 shell did not run";
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
}

int zorCount() { return dm->ADOConnection.scalar(QStringLiteral("SELECT COUNT(*) FROM Zors")).toInt(); }
}  // namespace

TEST(ProjectFileLocks, AnotherProgramWritingIntoTheOpenProjectLeavesItsLogAndTheProgramWorking) {
    const struct {
        const char* what;
        std::function<void(const QString& path)> programTouches;
    } cases[] = {
        {"the program only has the project open", [](const QString&) {}},
        // Choosing the open project again in the open dialog or the recent list checks it first.
        {"the program checks the open project as a file to open",
         [](const QString& path) { EXPECT_EQ(ProjectFileProblem(path), QString()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectFixture f;
        ASSERT_TRUE(f.open());
        f.db().exec(QStringLiteral("INSERT INTO Zors (ID, Name) VALUES (1, 'СПК Заря')"));
        c.programTouches(f.path());
        writeAsAnotherProgram(f.path(), QStringLiteral("INSERT INTO Zors (ID, Name) VALUES (2, 'СПК Восход');"));
        EXPECT_TRUE(QFileInfo::exists(f.path() + QStringLiteral("-wal"))) << "the log was deleted under the program";
        f.db().exec(QStringLiteral("INSERT INTO Zors (ID, Name) VALUES (3, 'СПК Рассвет')"));
        EXPECT_EQ(zorCount(), 3);
        EXPECT_EQ(f.db().scalar(QStringLiteral("PRAGMA quick_check")).toString(), QStringLiteral("ok"));
    }
}

TEST(ProjectFileLocks, EngineFailuresAreShownInRussian) {
    ProjectFixture f;
    const struct {
        db::DbError error;
        const char* shown;
    } cases[] = {
        {db::DbError("database disk image is malformed", SQLITE_CORRUPT),
         "Ошибка базы данных: проект изменён другой программой или повреждён."},
        {db::DbError("file is not a database", SQLITE_NOTADB),
         "Ошибка базы данных: проект изменён другой программой или повреждён."},
        {db::DbError("NOT NULL constraint failed: AgroZones.No", SQLITE_CONSTRAINT_NOTNULL),
         "Ошибка базы данных: значение нарушает ограничение таблицы. Таблица: Агроклиматические подзоны."},
    };
    for (const auto& c : cases) {
        f.shown.clear();
        dm->ShowDbError(c.error);
        ASSERT_EQ(f.shown.size(), 1u);
        EXPECT_EQ(f.shown[0].toStdString(), std::string(c.shown));
    }
}
