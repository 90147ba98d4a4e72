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
#include <sys/wait.h>
#include <unistd.h>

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

// A project another program keeps locked past the check's wait (a compaction of an older
// version, a program in exclusive locking mode, a long write of a project in rollback mode) is in
// use, not damaged: the check says so, and nothing of that program's is touched.
TEST(ProjectFileLocks, AProjectAnotherProgramKeepsLockedIsCalledInUse) {
    ProjectFixture f;
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(f.path()).constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
                           "INSERT INTO Zors (ID, Name) VALUES (7, 'СПК Нива');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(ProjectFileProblem(f.path()), QStringLiteral("база данных используется другой программой"));
    EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_EQ(ProjectFileProblem(f.path()), QString()) << "once that program lets go";
}

// A project in rollback-journal mode whose write was cut short (a copy into it, a program killed
// halfway through a transaction) has its pages half written and a journal that only a connection
// that may write can roll back: the check has the engine roll it back and finds the project as it
// was, not damaged.
TEST(ProjectFileLocks, AWriteCutShortIsRolledBackNotCalledDamaged) {
    ProjectFixture f;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(f.path()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db,
                               "PRAGMA journal_mode=DELETE; "
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                               "INSERT INTO Zors (ID, Name) SELECT i, 'СПК ' || i FROM n;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(f.path()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // A small cache makes the engine write changed pages into the file before the commit.
        sqlite3_exec(db, "PRAGMA cache_size=2; BEGIN; UPDATE Zors SET Name = Name || ' (изменено)';", nullptr, nullptr, nullptr);
        ::_exit(0);  // killed before the commit
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_GT(QFileInfo(f.path() + QStringLiteral("-journal")).size(), 0) << "no journal left to roll back";
    EXPECT_EQ(ProjectFileProblem(f.path()), QString());
    db::Connection after(f.path(), db::Connection::Mode::ReadOnly);
    EXPECT_EQ(after.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(after.scalar(QStringLiteral("SELECT COUNT(*) FROM Zors WHERE Name LIKE '%изменено%'")).toInt(), 0);
    EXPECT_EQ(after.scalar(QStringLiteral("SELECT COUNT(*) FROM Zors")).toInt(), 3000);
}
