// Opening a project reads the whole file only when it may have changed since the program last
// closed it cleanly; a damaged file is refused either way.
#include "FaultyDiskVfs.h"
#include "OtherProgramSql.h"
#include "ProjectFixture.h"
#include "core/CleanClose.h"
#include "core/ProjectFileCheck.h"
#include "platform/AppMessageBox.h"
#include "platform/AppSettings.h"
#include "platform/db/OthersChanges.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velm;

TEST(CleanClose, OnlyAFileAsTheProgramLeftItIsTrustedWithoutAFullCheck) {
    const struct {
        const char* what;
        std::function<void(ProjectFixture&)> afterClose;
        bool unchanged;
    } cases[] = {
        {"nothing happened to it", [](ProjectFixture&) {}, true},
        {"another program wrote into it", [](ProjectFixture& f) { f.sql("INSERT INTO Zors (ID, Name) VALUES (9, 'x')"); }, false},
        {"its times were set back after a change",
         [](ProjectFixture& f) {
             struct stat before {};
             ASSERT_EQ(::stat(QFile::encodeName(f.path()).constData(), &before), 0);
             f.sql("INSERT INTO Zors (ID, Name) VALUES (9, 'x')");
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(f.path()).constData(), times, 0), 0);
         },
         false},
        {"a log with changes lies beside it",
         [](ProjectFixture& f) {
             QFile wal(f.path() + "-wal");
             ASSERT_TRUE(wal.open(QIODevice::WriteOnly));
             wal.write(QByteArray(4096, 'w'));
         },
         false},
        {"it was replaced by a copy of itself",
         [](ProjectFixture& f) {
             ASSERT_TRUE(QFile::copy(f.path(), f.path() + ".copy"));
             ASSERT_TRUE(QFile::remove(f.path()));
             ASSERT_TRUE(QFile::rename(f.path() + ".copy", f.path()));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectFixture f;
        EXPECT_FALSE(UnchangedSinceCleanClose(f.path())) << "a file never opened";
        ASSERT_TRUE(f.open());
        EXPECT_FALSE(UnchangedSinceCleanClose(f.path())) << "a file still open";
        dm->CloseDatabase();
        c.afterClose(f);
        EXPECT_EQ(UnchangedSinceCleanClose(f.path()), c.unchanged);
    }
}

// A project the program closed cleanly and that was damaged afterwards is still refused, and a
// project refused once is never trusted without the full check.
TEST(CleanClose, AProjectDamagedAfterACleanCloseIsRefused) {
    ProjectFixture f;
    f.sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
          "INSERT INTO Parcels (CadastralNo, CadastralNo2, CalcNo, Area) SELECT '61:1:' || i, '61:1:' || i, 1, i FROM n");
    ASSERT_TRUE(f.open());
    dm->CloseDatabase();
    ASSERT_TRUE(UnchangedSinceCleanClose(f.path()));
    const int pageSize = db::Connection(f.path(), db::Connection::Mode::ReadOnly).scalar("PRAGMA page_size").toInt();
    {
        QFile file(f.path());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(file.size() - pageSize));
        file.write(QByteArray(pageSize, '\0'));
    }
    EXPECT_FALSE(f.open());
    ASSERT_EQ(f.shown.size(), 1u);
    EXPECT_TRUE(f.shown[0].contains(QStringLiteral("повреждена"))) << f.shown[0].toStdString();
    EXPECT_FALSE(dm->Connected());
    EXPECT_FALSE(UnchangedSinceCleanClose(f.path()));
}

// A trusted open, and the window's look at the chosen file, skip the look at the program's tables
// and columns, which the open before the clean close made: a column another tool drops afterwards ends the trust, and an entry noted
// before opens looked at them (it lacks the mark) is no ground to skip that look.
TEST(CleanClose, TheTablesAreLookedAtUnlessTheOpenBeforeTheCleanCloseDid) {
    const struct {
        const char* what;
        std::function<void(ProjectFixture&)> afterClose;
    } cases[] = {
        {"a column dropped by another tool", [](ProjectFixture& f) { f.sql("ALTER TABLE Parcels DROP COLUMN CurCost"); }},
        {"a column dropped, the entry noted by a program that did not look",
         [](ProjectFixture& f) {
             // The file as an earlier build left it: the column missing, its stamp noted after.
             f.sql("ALTER TABLE Parcels DROP COLUMN CurCost");
             NoteCleanClose(f.path());
             QStringList noted = AppSettings::UserValue("CleanlyClosedProjects").toStringList();
             ASSERT_FALSE(noted.isEmpty());
             ASSERT_EQ(noted[0].section('\t', 4, 4), "tables") << noted[0].toStdString();
             noted[0] = noted[0].section('\t', 0, 3);
             AppSettings::SetUserValue("CleanlyClosedProjects", noted);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectFixture f;
        ASSERT_TRUE(f.open());
        dm->CloseDatabase();
        ASSERT_TRUE(OpenWithoutFullCheck(f.path()));
        c.afterClose(f);
        EXPECT_FALSE(OpenWithoutFullCheck(f.path()));
        EXPECT_EQ(ProjectFileProblem(f.path()), QStringLiteral("в таблице Parcels нет поля \"CurCost\""));
        EXPECT_FALSE(f.open());
        ASSERT_EQ(f.shown.size(), 1u);
        EXPECT_TRUE(f.shown[0].contains(QStringLiteral("в таблице Parcels нет поля \"CurCost\""))) << f.shown[0].toStdString();
        EXPECT_FALSE(dm->Connected());
    }
}

// Damage no change of the file shows (a bad sector below the file system) leaves the stamp as it
// was: the whole file is read all the same on every twentieth open and when the last full check
// is over a week old, and the damage found then is refused.
TEST(CleanClose, ATrustedProjectIsReadWholeOnEveryTwentiethOpenAndAfterAWeek) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const struct {
        const char* what;
        int opens;           // opens and clean closes before the damage
        int fullCheckAgeDays;  // when the last full check is noted as this old
    } cases[] = {
        {"the open after nineteen trusted ones", kFullCheckEveryOpens, -1},
        {"the second open, eight days after the full check", 1, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectFixture f;
        f.sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
              "INSERT INTO Parcels (CadastralNo, CadastralNo2, CalcNo, Area) SELECT '61:1:' || i, '61:1:' || i, 1, i FROM n");
        for (int open = 1; open <= c.opens; ++open) {
            EXPECT_EQ(OpenWithoutFullCheck(f.path()), open > 1) << "open " << open;
            ASSERT_TRUE(f.open());
            dm->CloseDatabase();
        }
        if (c.fullCheckAgeDays >= 0) {
            EXPECT_TRUE(OpenWithoutFullCheck(f.path(), now.addDays(c.fullCheckAgeDays - 2)));
            NoteOpenCheck(f.path(), true, now.addDays(-c.fullCheckAgeDays));
        }
        const int pageSize = db::Connection(f.path(), db::Connection::Mode::ReadOnly).scalar("PRAGMA page_size").toInt();
        {
            QFile file(f.path());
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.seek(file.size() - pageSize));
            file.write(QByteArray(pageSize, '\0'));
        }
        NoteCleanClose(f.path());   // the stamp the damage did not change
        EXPECT_FALSE(OpenWithoutFullCheck(f.path()));
        EXPECT_FALSE(f.open());
        ASSERT_EQ(f.shown.size(), 1u);
        EXPECT_TRUE(f.shown[0].contains(QStringLiteral("повреждена"))) << f.shown[0].toStdString();
    }
}

// The settings are written once per project session, by the clean close: an open that trusts the
// file leaves them as they were, and its close counts it towards the next full check.
TEST(CleanClose, ATrustedOpenWritesNoSettingsAndItsCloseCountsIt) {
    ProjectFixture f;
    ASSERT_TRUE(f.open());
    dm->CloseDatabase();
    const auto noted = [] { return AppSettings::UserValue("CleanlyClosedProjects").toStringList(); };
    const std::string afterFirstClose = noted().join('\n').toStdString();
    ASSERT_TRUE(OpenWithoutFullCheck(f.path()));
    ASSERT_TRUE(f.open());
    EXPECT_EQ(noted().join('\n').toStdString(), afterFirstClose);
    dm->CloseDatabase();
    const QStringList afterSecondClose = noted();
    ASSERT_FALSE(afterSecondClose.isEmpty());
    EXPECT_EQ(afterSecondClose[0].section('\t', 2, 2), "1") << afterSecondClose[0].toStdString();
}

namespace {
// How many connections SQLite opens while it is installed.
struct ConnectionsOpened {
    static inline int count = 0;
    static int counted(sqlite3*, const char**, const sqlite3_api_routines*) {
        ++count;
        return SQLITE_OK;
    }
    ConnectionsOpened() {
        count = 0;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(counted));
    }
    ~ConnectionsOpened() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(counted)); }
};

void putBigEndian(QByteArray& bytes, int at, quint32 value) {
    for (int i = 3; i >= 0; --i, value >>= 8) bytes[at + i] = char(value & 0xff);
}
}  // namespace

// A file as the program left it is opened once: its header and schema are checked on the
// read-write connection itself, before that connection's set-up may write. Damage there that no
// change of the file shows is still refused, and the file is left as it was.
TEST(CleanClose, ATrustedOpenChecksTheFileOnItsOneConnectionAndWritesNothingToADamagedOne) {
    const QString notAProject = QStringLiteral("Не удалось открыть проект \"%1\": файл не является базой данных проекта.");
    const struct {
        const char* what;
        std::function<void(QByteArray&)> damage;
        bool damaged;  // told as damaged rather than as no project at all
    } cases[] = {
        {"the schema's page", [](QByteArray& b) { b[100] = '\0'; }, true},
        {"a page count past the file's end",
         [](QByteArray& b) {
             const quint32 pages = quint32(b.size() / 4096 + 100);
             putBigEndian(b, 28, pages);
             b.replace(92, 4, b.mid(24, 4));  // the count valid for this change
         },
         true},
        {"no database header", [](QByteArray& b) { b.replace(0, 16, QByteArray(16, 'x')); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectFixture f;
        f.sql("PRAGMA page_size");  // the file exists with its schema
        ASSERT_TRUE(f.open());
        dm->CloseDatabase();
        ASSERT_TRUE(OpenWithoutFullCheck(f.path()));
        {
            ConnectionsOpened opened;
            ASSERT_TRUE(f.open());
            EXPECT_EQ(opened.count, 1) << "the trusted open opened the file more than once";
        }
        dm->CloseDatabase();
        ASSERT_EQ(db::Connection(f.path(), db::Connection::Mode::ReadOnly).scalar("PRAGMA page_size").toInt(), 4096);
        QByteArray damaged = fileBytes(f.path());
        c.damage(damaged);
        writeBytes(f.path(), damaged);
        NoteCleanClose(f.path());  // the stamp the damage did not change
        ASSERT_TRUE(OpenWithoutFullCheck(f.path()));
        f.shown.clear();
        EXPECT_FALSE(f.open());
        ASSERT_EQ(f.shown.size(), 1u);
        if (c.damaged)
            EXPECT_TRUE(f.shown[0].contains(QStringLiteral("повреждена"))) << f.shown[0].toStdString();
        else
            EXPECT_EQ(f.shown[0], notAProject.arg(f.path()));
        EXPECT_FALSE(dm->Connected());
        EXPECT_EQ(fileBytes(f.path()), damaged) << "the damaged file was written to";
    }
}

namespace {
// The last page of the file (the plots' rows put last) overwritten in place, past the engine.
void overwriteLastPage(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(file.size() - 4096));
    file.write(QByteArray(4096, '\0'));
}
}  // namespace

// A clean close vouches only for what the program wrote: a change another program made while the
// project was open (a commit of its own connection, a write into the file past the engine) has the
// next open read the whole file and look at its tables, and refuse it with the true reason. The
// program's own second connection, writing enough for the engine to write its log back into the
// file meanwhile, is no other program.
TEST(CleanClose, WhatAnotherProgramChangedWhileTheProjectWasOpenIsCheckedByTheNextOpen) {
    const struct {
        const char* what;
        std::function<void(ProjectFixture&)> whileOpen;
        QString refusal;  // empty: the next open trusts the file and opens it
    } cases[] = {
        {"another program drops a column",
         [](ProjectFixture& f) { OtherProgramSql(f.path(), "ALTER TABLE Parcels DROP COLUMN Utilization"); },
         QStringLiteral("в таблице Parcels нет поля \"Utilization\"")},
        {"another program overwrites a page of the plots", [](ProjectFixture& f) { overwriteLastPage(f.path()); },
         QStringLiteral("повреждена")},
        {"the program's own second connection writes",
         [](ProjectFixture& f) {
             f.sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 16000) "
                   "INSERT INTO Parcels (CadastralNo, CadastralNo2, CalcNo, Area, Address) "
                   "SELECT '62:1:' || i, '62:1:' || i, 1, i, printf('%0250d', i) FROM n");
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectFixture f;
        f.sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
              "INSERT INTO Parcels (CadastralNo, CadastralNo2, CalcNo, Area) SELECT '61:1:' || i, '61:1:' || i, 1, i FROM n");
        ASSERT_TRUE(f.open());
        dm->CloseDatabase();
        ASSERT_TRUE(OpenWithoutFullCheck(f.path()));
        ASSERT_TRUE(f.open());
        c.whileOpen(f);
        dm->CloseDatabase();
        EXPECT_EQ(OpenWithoutFullCheck(f.path()), c.refusal.isEmpty());
        f.shown.clear();
        EXPECT_EQ(f.open(), c.refusal.isEmpty());
        if (c.refusal.isEmpty()) continue;
        ASSERT_EQ(f.shown.size(), 1u);
        EXPECT_TRUE(f.shown[0].contains(c.refusal)) << f.shown[0].toStdString();
        EXPECT_FALSE(dm->Connected());
    }
}

// A page the disk refuses to read (a failing sector) is found by the open's full read of the file,
// told with the disk's reason, never as damage, and the project is not opened over it.
TEST(CleanClose, APageTheDiskRefusesToReadRefusesTheOpenWithTheDisksReason) {
    ProjectFixture f;
    f.sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
          "INSERT INTO Parcels (CadastralNo, CadastralNo2, CalcNo, Area, Address) "
          "SELECT '61:1:' || i, '61:1:' || i, 1, i, printf('%0200d', i) FROM n");
    // Pages of the plots' rows, of their index and the file's last, found as SQLite counts them.
    std::vector<qint64> pages;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(f.path()).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        for (const char* sql : {"SELECT pageno FROM dbstat WHERE name = 'Parcels' AND pagetype = 'leaf' LIMIT 1 OFFSET 3",
                                "SELECT pageno FROM dbstat WHERE name LIKE 'Parcels_%' AND pagetype = 'leaf' LIMIT 1",
                                "SELECT page_count FROM pragma_page_count"}) {
            sqlite3_stmt* st = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK) << sql;
            ASSERT_EQ(sqlite3_step(st), SQLITE_ROW) << sql;
            pages.push_back(sqlite3_column_int64(st, 0));
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
    }
    for (const qint64 page : pages) {
        SCOPED_TRACE(page);
        f.shown.clear();
        {
            FaultyDisk disk;
            disk.only(f.path());
            disk.failReadAt((page - 1) * 4096 + 100);
            EXPECT_FALSE(f.open());
            EXPECT_FALSE(dm->Connected());
        }
        ASSERT_EQ(f.shown.size(), 1u);
        EXPECT_EQ(f.shown[0], ProjectOpenRefusal(f.path(), QStringLiteral("не удалось прочитать часть файла: ошибка "
                                                                          "ввода-вывода диска")));
    }
    // The disk well again, the project opens.
    f.shown.clear();
    EXPECT_TRUE(f.open());
    EXPECT_TRUE(f.shown.empty());
}

// Whichever read of a trusted open the disk refuses (the file's header, its schema, the open's last
// read of the result flags and the project variables), the open is refused as every refused open
// is: nothing left open, the window's title the program's again, the clean close's note forgotten
// so that the next open reads the file whole, and the disk's reason said once.
TEST(CleanClose, EveryReadOfATrustedOpenTheDiskRefusesRefusesTheOpen) {
    ProjectFixture f;
    f.sql(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
        "INSERT INTO Parcels (CadastralNo, CadastralNo2, CalcNo, Area, SCCost) "
        "SELECT '61:1:' || i, '61:1:' || i, 1 + i % 7, i, 12.5 FROM n");
    QObject window;
    dm->SetMainForm(&window);
    const QString title = AppTitle();
    int refused = 0;
    for (int n = 1; n < 200; ++n) {
        SCOPED_TRACE(n);
        window.setProperty("windowTitle", title);
        ASSERT_TRUE(f.open());
        dm->CloseDatabase();
        ASSERT_TRUE(OpenWithoutFullCheck(f.path()));
        f.shown.clear();
        bool opened = false;
        int reads = 0;
        {
            FaultyDisk disk;
            disk.only(f.path());
            disk.failNthRead(n);
            opened = f.open();
            reads = disk.reads();
            // The faulty disk goes only once every connection to the file is closed.
            if (opened) dm->CloseDatabase();
        }
        if (reads < n) {
            // Past the open's last read: it opened with nothing refused.
            EXPECT_TRUE(opened);
            EXPECT_TRUE(f.shown.empty());
            break;
        }
        ++refused;
        EXPECT_FALSE(opened);
        EXPECT_FALSE(dm->Connected());
        ASSERT_EQ(f.shown.size(), 1u);
        EXPECT_EQ(f.shown[0], ProjectOpenRefusal(f.path(), QStringLiteral("не удалось прочитать часть файла: ошибка "
                                                                          "ввода-вывода диска")));
        EXPECT_EQ(window.property("windowTitle").toString(), title);
        EXPECT_FALSE(OpenWithoutFullCheck(f.path()));
        if (HasFailure()) break;
    }
    EXPECT_GT(refused, 3);
    dm->SetMainForm(nullptr);
}

// The close's look at the file tells whether another program changed it while the project was
// open; a look that could not read the file's data version (a read the disk refuses at any of its
// reads, a transaction the project's connection still has open) tells nothing, and counts as a
// change: the next open reads the file whole. The program's own checkpoint that starts the log anew
// (the compaction's), made on a second connection of its own, is no other program's change.
TEST(CleanClose, ALookThatCouldNotReadCountsAsAChangeAndTheProgramsOwnCheckpointDoesNot) {
    const auto plots =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO Parcels (CadastralNo, CadastralNo2, CalcNo, Area) "
        "SELECT '61:1:' || i, '61:1:' || i, 1, i FROM n";
    const auto trustedOpen = [](ProjectFixture& f) {
        ASSERT_TRUE(f.open());
        dm->CloseDatabase();
        ASSERT_TRUE(OpenWithoutFullCheck(f.path()));
        ASSERT_TRUE(f.open());
    };
    // Every read of the close's look refused in turn, after another program's commit.
    for (int n = 1; n < 100; ++n) {
        SCOPED_TRACE(n);
        ProjectFixture f;
        f.sql(plots);
        int reads = 0;
        {
            FaultyDisk disk;
            disk.only(f.path());
            trustedOpen(f);
            OtherProgramSql(f.path(), "UPDATE Parcels SET Area = Area + 1 WHERE ID % 3 = 0");
            disk.failNthRead(n);
            dm->CloseDatabase();
            reads = disk.reads();
        }
        EXPECT_FALSE(OpenWithoutFullCheck(f.path())) << "another program's commit taken for no change";
        if (reads < n || HasFailure()) break;
    }
    struct Case {
        const char* what;
        std::function<void(ProjectFixture&)> whileOpen;
        bool trusted;  // whether the next open trusts the file
    };
    const Case cases[] = {
        {"another program commits, the project's connection closes in a transaction",
         [](ProjectFixture& f) {
             OtherProgramSql(f.path(), "UPDATE Parcels SET Area = Area + 1 WHERE ID % 3 = 0");
             f.db().exec(QStringLiteral("BEGIN"));
             f.db().scalar(QStringLiteral("SELECT COUNT(*) FROM Zors"));
         },
         false},
        {"another program commits while a load's connection of the program's commits beside the window's",
         [](ProjectFixture& f) {
             db::Connection load(f.path());
             load.exec(QStringLiteral("UPDATE Parcels SET Area = Area + 1 WHERE ID % 3 = 0"));
             OtherProgramSql(f.path(), "UPDATE Parcels SET Area = Area + 1 WHERE ID % 5 = 0");
             load.exec(QStringLiteral("UPDATE Parcels SET Area = Area + 1 WHERE ID % 7 = 0"));
         },
         false},
        {"the program's own truncating checkpoint on a second connection",
         [](ProjectFixture& f) {
             db::Connection second(f.path());
             second.exec(QStringLiteral("UPDATE Parcels SET Area = Area + 1 WHERE ID % 3 = 0"));
             db::LookForChangesByOthers(f.db().handle());
             ASSERT_EQ(db::OwnCheckpoint(second.handle(), SQLITE_CHECKPOINT_TRUNCATE), SQLITE_OK);
             EXPECT_EQ(QFileInfo(f.path() + QStringLiteral("-wal")).size(), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectFixture f;
        f.sql(plots);
        trustedOpen(f);
        c.whileOpen(f);
        dm->CloseDatabase();
        EXPECT_EQ(OpenWithoutFullCheck(f.path()), c.trusted);
        EXPECT_TRUE(f.open());
    }
}

namespace {
// The project opened and changed by the program, which then ends without closing it (a crash): a
// process of its own, which opens the project as the window does, lets the window's events run and
// writes through the project's connection.
void openChangeAndCrash(ProjectFixture& f) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (!f.open()) ::_exit(1);
        QCoreApplication::processEvents();
        f.db().exec(QStringLiteral("INSERT INTO Factors (Name, Numeric) VALUES ('Осина', 0), ('ольха', 0)"));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFileInfo::exists(f.path() + QStringLiteral("-wal")));
}

// A connection of SQLite's own kept open beside the program's: its data version moves with any
// commit of another connection, the program's rebuild of an index among them.
class CommitWatch {
public:
    explicit CommitWatch(const QString& path) {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        start_ = version();
    }
    ~CommitWatch() { sqlite3_close(db_); }
    bool committed() { return version() != start_; }

private:
    long long version() {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &st, nullptr);
        const long long v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
        sqlite3_finalize(st);
        return v;
    }
    sqlite3* db_ = nullptr;
    long long start_ = -1;
};
}  // namespace

// The first open after the program's own crash reads the file whole, and rebuilds nothing: only the
// program wrote its indexes. A file another program changed since, or a copy, has its indexes under
// NOCASE read in order, and only one an SQLite tool put out of the program's order is rebuilt (its
// rows then found through the program).
TEST(CleanClose, TheFirstOpenAfterACrashOrOfACopyRebuildsOnlyWhatIsOutOfOrder) {
    const char* toolsRows = "INSERT INTO Factors (Name, Numeric) VALUES ('аист', 0), ('Ясень', 0), ('Дуб', 0)";
    const struct {
        const char* what;
        std::function<QString(ProjectFixture&)> prepare;  // the file to open
        bool rebuilt;
    } cases[] = {
        {"the program's crash",
         [](ProjectFixture& f) {
             openChangeAndCrash(f);
             return f.path();
         },
         false},
        {"the program's crash, then a tool's rows",
         [&](ProjectFixture& f) {
             openChangeAndCrash(f);
             OtherProgramSql(f.path(), toolsRows);
             return f.path();
         },
         true},
        {"another program's change with the program's own order",
         [](ProjectFixture& f) {
             OtherProgramSql(f.path(), "INSERT INTO Factors (Name, Numeric) VALUES ('Oak', 0)");
             return f.path();
         },
         false},
        {"a tool's rows after a clean close",
         [&](ProjectFixture& f) {
             OtherProgramSql(f.path(), toolsRows);
             return f.path();
         },
         true},
        {"a copy",
         [](ProjectFixture& f) {
             const QString copy = f.dir.file(QStringLiteral("copy.velm"));
             EXPECT_TRUE(QFile::copy(f.path(), copy));
             return copy;
         },
         false},
        {"a copy with a tool's rows",
         [&](ProjectFixture& f) {
             const QString copy = f.dir.file(QStringLiteral("copy.velm"));
             EXPECT_TRUE(QFile::copy(f.path(), copy));
             OtherProgramSql(copy, toolsRows);
             return copy;
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectFixture f;
        f.sql("INSERT INTO Factors (Name, Numeric) VALUES ('Береза', 0), ('ёлка', 0), ('Apple', 0)");
        ASSERT_TRUE(f.open());
        QCoreApplication::processEvents();
        dm->CloseDatabase();
        const QString path = c.prepare(f);
        ASSERT_FALSE(OpenWithoutFullCheck(path));
        bool rebuilt = false;
        {
            CommitWatch watch(path);
            const QFileInfo fi(path);
            CurrentDBDir = fi.absolutePath() + QLatin1Char('/');
            CurrentDBName = fi.fileName();
            ASSERT_TRUE(dm->OpenDatabase());
            rebuilt = watch.committed();
        }
        EXPECT_EQ(rebuilt, c.rebuilt);
        EXPECT_EQ(f.db().scalar("PRAGMA integrity_check").toString(), "ok");
        EXPECT_EQ(f.db().scalar("SELECT COUNT(*) FROM Factors WHERE Name IN ('АИСТ', 'ясень', 'дуб')").toInt(),
                  c.rebuilt ? 3 : 0);
        dm->CloseDatabase();
    }
}

// Rows an SQLite tool wrote under its own NOCASE, which folds Latin letters only, are put in the
// program's order (every alphabet folded) by the next open, so that the program's edits of them
// work and its integrity check finds every index whole.
TEST(CleanClose, FactorsAnSqliteToolAddedAreEditedThroughTheProgram) {
    ProjectFixture f;
    ASSERT_TRUE(f.open());
    dm->CloseDatabase();
    OtherProgramSql(f.path(), "INSERT INTO Factors (Name, Numeric) VALUES ('аист', 0), ('Береза', 0), ('ясень', 0), "
                              "('Ёлка', 0), ('дуб', 0), ('Клен', 0), ('zebra', 0), ('Apple', 0)");
    ASSERT_TRUE(f.open());
    EXPECT_EQ(f.db().scalar("PRAGMA integrity_check").toString(), "ok");
    // Each found by its name in another case, and renamed.
    for (const char* name : {"АИСТ", "береза", "ЯСЕНЬ", "ёлка", "Дуб", "клен"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(f.db().exec("UPDATE Factors SET Name = Name || ' (2)' WHERE Name = ?1", {QString::fromUtf8(name)}), 1);
    }
    db::Transaction t(f.db());
    f.db().exec("INSERT INTO Factors (Name, Numeric) VALUES ('Ива', 0)");
    t.commit();
    EXPECT_EQ(f.db().scalar("PRAGMA integrity_check").toString(), "ok");
    EXPECT_EQ(f.db().scalar("SELECT COUNT(*) FROM Factors WHERE Name LIKE '% (2)'").toInt(), 6);
}
