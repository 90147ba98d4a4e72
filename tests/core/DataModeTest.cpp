#include "ProjectFixture.h"
#include "core/CompactionFiles.h"
#include "core/DataModuleComponents.h"
#include "core/ProjectFileCheck.h"
#include "core/ProjectVars.h"
#include "platform/db/DatabaseCheck.h"
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <mutex>

using namespace velm;

TEST(DataModule, MissingFileFailsQuietly) {
    ProjectFixture f;
    CurrentDBDir = f.dir.file("nowhere/");
    CurrentDBName = "none.velm";
    EXPECT_FALSE(dm->OpenDatabase());
    EXPECT_TRUE(f.shown.empty());
    EXPECT_FALSE(dm->Connected());
}

TEST(DataModule, FileThatIsNoProjectIsReportedAndClearsFlags) {
    ProjectFixture f;
    QFile bad(f.dir.file("bad.velm"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("this is not a database at all, just some text....................................");
    bad.close();
    SoilCostsCalculated = Type1CostsCalculated = Type3CostsCalculated = true;
    CurrentDBDir = f.dir.dir.path() + "/";
    CurrentDBName = "bad.velm";
    EXPECT_FALSE(dm->OpenDatabase());
    ASSERT_EQ(f.shown.size(), 1u);
    EXPECT_EQ(f.shown[0], QStringLiteral("Не удалось открыть проект \"%1\": файл не является базой данных проекта.")
                              .arg(bad.fileName()));
    EXPECT_EQ(f.kinds[0], MB_ERROR);
    EXPECT_FALSE(SoilCostsCalculated || Type1CostsCalculated || Type3CostsCalculated);
    EXPECT_FALSE(dm->Connected());
}

namespace {

// The virtual-machine steps of the statements that read the plots' result flags, on every
// connection opened while it is installed: a count that does not depend on the machine's speed.
struct FlagSteps {
    static inline long long steps = 0;
    static int trace(unsigned type, void*, void* statement, void*) {
        auto* st = static_cast<sqlite3_stmt*>(statement);
        const char* sql = sqlite3_sql(st);
        if (type == SQLITE_TRACE_PROFILE && sql && std::strstr(sql, "FROM Parcels WHERE CalcNo =") &&
            std::strstr(sql, "SCCost IS NOT NULL"))
            steps += sqlite3_stmt_status(st, SQLITE_STMTSTATUS_VM_STEP, 1);
        return 0;
    }
    static int install(sqlite3* db, const char**, const sqlite3_api_routines*) {
        sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, trace, nullptr);
        return SQLITE_OK;
    }
    FlagSteps() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(install)); }
    ~FlagSteps() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(install)); }
};

}  // namespace

// Whether a type has results is asked at every open: the answer must come from a probe, not
// from a count of the type's plots, which grows with the project.
TEST(DataModule, ResultFlagsAreRightAndTakeTheSameStepsForAnyNumberOfPlots) {
    struct Case {
        const char* what;
        const char* valued;  // the plots given a value, or empty
        bool type1, type3;
    } cases[] = {
        {"no plot valued", "", false, false},
        {"the last type-3 plot valued", "ID = (SELECT MAX(ID) FROM Parcels WHERE CalcNo = 3)", false, true},
        {"the last type-1 plot valued", "ID = (SELECT MAX(ID) FROM Parcels WHERE CalcNo = 1)", true, false},
        {"every plot valued", "1", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        long long steps[2] = {};
        int size = 0;
        for (const int plots : {300, 30000}) {
            ProjectFixture f;
            f.sql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                 "INSERT INTO Parcels (CadastralNo, CadastralNo2, CalcNo, Area) "
                                 "SELECT 'n' || i, 'n' || i, 1 + 2 * (i % 2), 10 FROM n")
                      .arg(plots));
            if (*c.valued) f.sql(QStringLiteral("UPDATE Parcels SET SCCost = 5 WHERE ") + QLatin1String(c.valued));
            FlagSteps counter;
            FlagSteps::steps = 0;
            SoilCostsCalculated = Type1CostsCalculated = Type3CostsCalculated = true;
            ASSERT_TRUE(f.open());
            EXPECT_EQ(Type1CostsCalculated, c.type1) << plots;
            EXPECT_EQ(Type3CostsCalculated, c.type3) << plots;
            EXPECT_FALSE(SoilCostsCalculated);
            steps[size++] = FlagSteps::steps;
        }
        EXPECT_GT(steps[0], 0);
        EXPECT_EQ(steps[1], steps[0]) << "the flags read more of a larger project";
    }
}

// Damage where the open itself reads nothing (an index, the tail of a table) used to go
// unnoticed until the data was written over it. Judging the file leaves nothing beside it, in
// rollback-journal mode and in write-ahead mode alike (where a read-only connection would leave a
// log and its index that nothing removes).
TEST(DataModule, DamagedProjectIsRefusedAndNotWrittenTo) {
    for (const char* mode : {"DELETE", "WAL"}) {
        SCOPED_TRACE(mode);
        ProjectFixture f;
        f.sql(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
            "INSERT INTO Parcels (CadastralNo, CadastralNo2, CalcNo, Area) SELECT '61:1:' || i, '61:1:' || i, 1, i "
            "FROM n");
        f.sql(QStringLiteral("PRAGMA journal_mode=%1").arg(QLatin1String(mode)));
        const QByteArray genuine = fileBytes(f.path());
        ASSERT_EQ(quint8(genuine.at(18)), std::string(mode) == "WAL" ? 2 : 1);
        int pageSize = 0, indexRoot = 0;
        {
            // Read as it lies, leaving nothing beside it.
            const db::Connection alone(f.path(), db::Connection::Mode::ReadOnlyFileAlone);
            pageSize = alone.scalar("PRAGMA page_size").toInt();
            indexRoot =
                alone.scalar("SELECT max(rootpage) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Parcels'")
                    .toInt();
        }
        ASSERT_GT(indexRoot, 1);
        const QStringList names =
            QDir(f.dir.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        struct Case {
            const char* what;
            qsizetype at;
            QByteArray bytes;
        } cases[] = {
            {"an index page overwritten", qsizetype(indexRoot - 1) * pageSize, QByteArray(pageSize, char(0x5a))},
            {"the last page zeroed", genuine.size() - pageSize, QByteArray(pageSize, '\0')},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            QByteArray damaged = genuine;
            damaged.replace(c.at, c.bytes.size(), c.bytes);
            writeBytes(f.path(), damaged);
            ASSERT_EQ(db::QuickCheckFile(f.path()), db::FileCheck::Damaged);
            f.shown.clear();
            f.kinds.clear();
            SoilCostsCalculated = Type1CostsCalculated = Type3CostsCalculated = true;
            EXPECT_FALSE(f.open());
            ASSERT_EQ(f.shown.size(), 1u);
            EXPECT_EQ(f.shown[0], QStringLiteral("База данных %1 повреждена и не может быть открыта.")
                                      .arg(QDir::toNativeSeparators(f.path())));
            EXPECT_EQ(f.kinds[0], MB_ERROR);
            EXPECT_FALSE(dm->Connected());
            EXPECT_FALSE(SoilCostsCalculated || Type1CostsCalculated || Type3CostsCalculated);
            EXPECT_EQ(fileBytes(f.path()), damaged) << "the damaged file was written to";
            EXPECT_EQ(QDir(f.dir.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), names)
                << "judging the damaged file left something beside it";
        }
        writeBytes(f.path(), genuine);
        EXPECT_TRUE(f.open());
        dm->CloseDatabase();
    }
}

// After a crash the log can hold the newer state of pages the file itself has in an older or
// broken form: the project is what the file and its log give together, and is whole.
TEST(DataModule, TheCheckOfAFileReadsThePagesStillInItsLog) {
    ProjectFixture f;
    f.sql("INSERT INTO Parcels (CadastralNo, CadastralNo2, CalcNo) VALUES ('61:1:1', '61:1:1', 1), ('61:1:2', '61:1:2', 1)");
    f.sql("PRAGMA wal_checkpoint(TRUNCATE)");
    const QString log = f.path() + QStringLiteral("-wal");
    QByteArray before, logged;
    int indexRoot = 0, pageSize = 0;
    {
        db::Connection writer(f.path());
        indexRoot = writer.scalar("SELECT rootpage FROM sqlite_master WHERE name = 'Parcels_CadastralNo2'").toInt();
        pageSize = writer.scalar("PRAGMA page_size").toInt();
        writer.exec("PRAGMA wal_autocheckpoint = 0");
        before = fileBytes(f.path());
        writer.exec("UPDATE Parcels SET CadastralNo2 = CadastralNo2 || '0'");
        logged = fileBytes(log);
    }
    ASSERT_GT(indexRoot, 1);
    ASSERT_GT(logged.size(), 0) << "the change never reached the log";
    // The file as the crash left it, with the index's page (newer in the log) overwritten.
    QByteArray damaged = before;
    damaged.replace(qsizetype(indexRoot - 1) * pageSize, pageSize, QByteArray(pageSize, char(0x5a)));
    writeBytes(f.path(), damaged);
    QFile::remove(f.path() + QStringLiteral("-shm"));
    ASSERT_EQ(db::QuickCheckFile(f.path()), db::FileCheck::Damaged) << "the file alone is not damaged";
    writeBytes(log, logged);
    QString problem;
    EXPECT_EQ(db::QuickCheckFile(f.path(), &problem), db::FileCheck::Whole) << problem.toStdString();
    EXPECT_TRUE(f.open());
    EXPECT_TRUE(f.shown.empty());
    EXPECT_EQ(f.db().scalar("SELECT group_concat(CadastralNo2, ' ') FROM Parcels ORDER BY ID").toString(),
              QStringLiteral("61:1:10 61:1:20"));
}

// A compaction stopped after it had renamed the project away: the open puts the project back
// under its own name, says so, and opens it.
TEST(DataModule, InterruptedCompactionIsRestoredOnOpen) {
    ProjectFixture f;
    f.sql("PRAGMA journal_mode=DELETE");
    ASSERT_TRUE(QFile::rename(f.path(), CompactBackupName(f.path())));
    ASSERT_TRUE(QFile::copy(CompactBackupName(f.path()), CompactScratchName(f.path())));
    EXPECT_TRUE(f.open());
    ASSERT_EQ(f.shown.size(), 1u);
    EXPECT_EQ(f.shown[0], QStringLiteral("Сжатие базы данных %1 было прервано. База данных восстановлена в том виде, "
                                         "какой она имела до сжатия.")
                              .arg(QDir::toNativeSeparators(f.path())));
    EXPECT_EQ(f.kinds[0], MB_INFO);
    EXPECT_TRUE(dm->Connected());
    EXPECT_FALSE(QFileInfo::exists(CompactScratchName(f.path())));
}

TEST(DataModule, OpeningReadsResultFlagsFromTheData) {
    struct Case {
        const char* setup;
        bool soil, type1, type3;
    } cases[] = {
        {"", false, false, false},
        {"SOIL", true, false, false},
        {"INSERT INTO Parcels (CadastralNo, CadastralNo2, CalcNo, SCCost) VALUES ('34:01:0000001:0001', '34:01:0000001:0001', 1, 3.0)", false, true, false},
        {"INSERT INTO Parcels (CadastralNo, CadastralNo2, CalcNo, SCCost) VALUES ('34:01:0000001:0002', '34:01:0000001:0002', 3, 3.0)", false, false, true},
        {"INSERT INTO Parcels (CadastralNo, CadastralNo2, CalcNo, SCCost) VALUES ('34:01:0000001:0003', '34:01:0000001:0003', 3, NULL)", false, false, false},
    };
    for (const auto& tc : cases) {
        ProjectFixture f;
        if (QByteArray(tc.setup) == "SOIL")
            f.addSoilRow(12.5);
        else if (*tc.setup)
            f.sql(tc.setup);
        ASSERT_TRUE(f.open()) << tc.setup;
        EXPECT_EQ(SoilCostsCalculated, tc.soil) << tc.setup;
        EXPECT_EQ(Type1CostsCalculated, tc.type1) << tc.setup;
        EXPECT_EQ(Type3CostsCalculated, tc.type3) << tc.setup;
        EXPECT_TRUE(std::all_of(dm->RefreshPending.begin(), dm->RefreshPending.end(), [](bool b) { return b; }));
    }
}

TEST(DataModule, RotationLengthsDefaultWhenEmptyAndFailOnGarbage) {
    {
        ProjectFixture f;
        f.sql("DELETE FROM ProjectData2 WHERE VarName IN ('nMinFields','nMaxFields')");
        nMinFields = nMaxFields = 0;
        ASSERT_TRUE(f.open());
        EXPECT_EQ(nMinFields, 6);
        EXPECT_EQ(nMaxFields, 10);
    }
    {
        ProjectFixture f;
        f.sql("DELETE FROM ProjectData2 WHERE VarName IN ('nMinFields','nMaxFields')");
        f.sql("INSERT INTO ProjectData2 (VarName, VarValue) VALUES ('nMinFields', '4'), ('nMaxFields', '7')");
        ASSERT_TRUE(f.open());
        EXPECT_EQ(nMinFields, 4);
        EXPECT_EQ(nMaxFields, 7);
    }
    {
        ProjectFixture f;
        f.sql("DELETE FROM ProjectData2 WHERE VarName = 'nMinFields'");
        f.sql("INSERT INTO ProjectData2 (VarName, VarValue) VALUES ('nMinFields', 'много')");
        // Refused as every open that fails: nothing left open, the reason said once.
        EXPECT_FALSE(f.open());
        EXPECT_FALSE(dm->Connected());
        ASSERT_EQ(f.shown.size(), 1u);
        EXPECT_TRUE(f.shown[0].contains(QStringLiteral("'много' is not a valid integer value")))
            << f.shown[0].toStdString();
    }
}

namespace {

// The SQL of every statement run on a connection opened while it is installed. The check of a
// file at its open runs statements on several threads at once.
struct StatementLog {
    static inline QStringList run;
    static inline std::mutex mutex;
    static int trace(unsigned type, void*, void* statement, void*) {
        if (type != SQLITE_TRACE_STMT) return 0;
        const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
        const std::lock_guard lock(mutex);
        run << sql;
        return 0;
    }
    static int install(sqlite3* db, const char**, const sqlite3_api_routines*) {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, trace, nullptr);
        return SQLITE_OK;
    }
    StatementLog() {
        run.clear();
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(install));
    }
    ~StatementLog() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(install)); }
};

// What a dataset shows: its records with every field's text, and the fields' captions.
QString shownRows(db::DataSet& ds) {
    QString out = QStringLiteral("%1 records, %2 fields;").arg(ds.recordCount()).arg(ds.fieldCount());
    for (int i = 0; i < ds.fieldCount(); ++i) out += QLatin1Char(' ') + ds.fieldAt(i)->displayLabel();
    for (ds.first(); !ds.eof(); ds.next()) {
        out += QLatin1Char('\n');
        for (int i = 0; i < ds.fieldCount(); ++i) out += ds.fieldAt(i)->displayText() + QLatin1Char('|');
    }
    ds.first();
    return out;
}

}  // namespace

// The open reads the project variables and the result flags; the datasets opened with the
// project read nothing until first used, and then show what an open that read them showed.
TEST(DataModule, DatasetsOpenedWithTheProjectReadTheirRowsOnFirstUse) {
    ProjectFixture f;
    f.sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
          "INSERT INTO Parcels (CadastralNo, CadastralNo2, CalcNo, Area) SELECT '61:1:' || i, '61:1:' || i, 1 + i % 7, i FROM n");
    f.sql("INSERT INTO Zors (ID, Name, KLADR) VALUES (1, 'Колхоз Заря', '6100000000000'), (2, 'ООО Ёлочка', NULL)");
    {
        StatementLog log;
        ASSERT_TRUE(f.open());
        for (const DataSetDecl& d : DataModuleDataSets()) {
            if (!d.openedWithDatabase) continue;
            db::DataSet* ds = dm->DataSetByName(d.name);
            EXPECT_TRUE(ds->isActive()) << d.name.toStdString();
            EXPECT_TRUE(ds->readPending()) << d.name.toStdString();
            const QString source = d.kind == DataSetDecl::Kind::Table ? QStringLiteral("FROM \"%1\"").arg(d.source)
                                                                    : d.source.trimmed().left(60);
            for (const QString& sql : StatementLog::run)
                EXPECT_FALSE(sql.contains(source)) << d.name.toStdString() << " read at the open: " << sql.toStdString();
        }
    }
    for (const DataSetDecl& d : DataModuleDataSets()) {
        if (!d.openedWithDatabase) continue;
        SCOPED_TRACE(d.name.toStdString());
        db::DataSet* ds = dm->DataSetByName(d.name);
        const QString firstUse = shownRows(*ds);
        ds->close();
        ds->open();
        EXPECT_EQ(firstUse.toStdString(), shownRows(*ds).toStdString());
    }
}

// A project without a table a dataset opened with it reads is refused at the open, as when the
// open read every dataset, and the message names the file and the table; the history's tables
// may be missing.
TEST(DataModule, ProjectWithoutATableItsDatasetsReadIsRefusedAtTheOpen) {
    for (const char* table : {"Zatraty", "Zors", "RegPochvy", "Type1", "Parcels"}) {
        SCOPED_TRACE(table);
        ProjectFixture f;
        f.sql(QStringLiteral("PRAGMA foreign_keys = OFF; DROP TABLE %1").arg(QLatin1String(table)));
        EXPECT_FALSE(f.open());
        ASSERT_EQ(f.shown.size(), 1u);
        EXPECT_EQ(f.shown[0], QStringLiteral("Не удалось открыть проект \"%1\": файл повреждён или не является базой "
                                             "данных проекта (нет таблицы %2).")
                                  .arg(f.path(), QString::fromLatin1(table)));
        EXPECT_FALSE(dm->Connected());
    }
}

namespace {
// The rights of a user other than the file's owner for the length of a scope, when the test runs
// with rights that ignore a file's mode (as root): the real and effective ids become those of
// "nobody", the saved one stays, so that the scope's end can take the test's own back. The folders
// above the test's own are made passable for that user meanwhile.
class AsAnotherUser {
public:
    explicit AsAnotherUser(const QString& folder) {
        if (::geteuid() != 0) return;
        for (QString d = QFileInfo(folder).absoluteFilePath(); !d.isEmpty() && d != QLatin1String("/");
             d = QFileInfo(d).absolutePath()) {
            struct stat st {};
            if (::stat(QFile::encodeName(d).constData(), &st) != 0 || (st.st_mode & S_IXOTH) || st.st_uid != 0) continue;
            opened_.push_back({d, st.st_mode & 07777});
            ::chmod(QFile::encodeName(d).constData(), (st.st_mode & 07777) | S_IXOTH);
        }
        switched_ = ::setresgid(65534, 65534, 0) == 0 && ::setresuid(65534, 65534, 0) == 0;
    }
    ~AsAnotherUser() {
        if (switched_) {
            (void)::setresuid(0, 0, 0);
            (void)::setresgid(0, 0, 0);
        }
        for (const auto& [d, mode] : opened_) ::chmod(QFile::encodeName(d).constData(), mode);
    }
    AsAnotherUser(const AsAnotherUser&) = delete;
    AsAnotherUser& operator=(const AsAnotherUser&) = delete;

private:
    bool switched_ = false;
    std::vector<std::pair<QString, mode_t>> opened_;
};
}  // namespace

// Why a project cannot be written is told as it is; a damaged file keeps its own message.
TEST(DataModule, TheReasonAProjectCannotBeWrittenIsTheRealOne) {
    const QString path = QStringLiteral("/проекты/p.velm");
    const struct {
        int file, folder;
        const char* reason;
    } cases[] = {
        {0, 0, ""},
        {EACCES, 0, "файл доступен только для чтения"},
        {EPERM, EACCES, "файл доступен только для чтения"},
        {0, EACCES, "нет прав на запись в папку /проекты"},
        {EROFS, EROFS, "диск доступен только для чтения"},
        {0, EROFS, "диск доступен только для чтения"},
        // Removed or renamed by another program during the check, or a disk that failed: not
        // "read-only".
        {ENOENT, 0, "файл не найден"},
        {ENOENT, ENOENT, "файл не найден"},
        {EIO, 0, "ошибка ввода-вывода диска"},
        {0, ENOENT, "файл или папка не найдены"},
        {0, EIO, "ошибка ввода-вывода диска"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProjectWriteProblem(path, c.file, c.folder).toStdString(), std::string(c.reason))
            << c.file << ' ' << c.folder;
}

// A project the user may not write, in a folder or as a file, is refused with that reason, in the
// window's check of a chosen file and at the open; a damaged one is still called damaged.
TEST(DataModule, AProjectTheUserCannotWriteIsRefusedWithTheRealReason) {
    const struct {
        const char* what;
        QFile::Permissions file, folder;
        const char* reason;  // %1: the folder
    } cases[] = {
        {"a read-only file", QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther,
         QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
             QFile::ReadOther | QFile::WriteOther | QFile::ExeOther,
         "файл доступен только для чтения"},
        {"a folder the user may not write", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
             QFile::ReadOther | QFile::WriteOther,
         QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther,
         "нет прав на запись в папку %1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectFixture f;
        const QString folder = QFileInfo(f.path()).absolutePath();
        QString reason = QString::fromUtf8(c.reason);
        if (reason.contains(QLatin1String("%1"))) reason = reason.arg(QDir::toNativeSeparators(folder));
        ASSERT_TRUE(QFile::setPermissions(f.path(), c.file));
        ASSERT_TRUE(QFile::setPermissions(folder, c.folder));
        bool opened = true;
        QString problem;
        {
            AsAnotherUser other(folder);
            problem = ProjectFileProblem(f.path());
            opened = f.open();
        }
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(f.path(), QFile::ReadOwner | QFile::WriteOwner);
        EXPECT_EQ(problem.toStdString(), reason.toStdString());
        EXPECT_FALSE(opened);
        // The other user may not write the settings of the user the test runs as: that is told
        // apart, once in the run.
        std::erase_if(f.shown, [](const QString& text) { return text.startsWith(QStringLiteral("Не удалось записать файл")); });
        ASSERT_EQ(f.shown.size(), 1u) << f.shown.back().toStdString();
        EXPECT_EQ(f.shown[0].toStdString(),
                  QStringLiteral("Не удалось открыть проект \"%1\": %2.").arg(f.path(), reason).toStdString());
        EXPECT_FALSE(dm->Connected());
    }
    // A damaged file the user may write is still told as damaged.
    ProjectFixture f;
    writeBytes(f.path(), QByteArray("SQLite format 3") + QByteArray(1, '\0') + QByteArray(4000, 'x'));
    EXPECT_TRUE(ProjectFileProblem(f.path()).startsWith(QStringLiteral("файл повреждён"))) << ProjectFileProblem(f.path()).toStdString();
}

TEST(DataModule, ProjectWithoutHistoryTablesOpens) {
    ProjectFixture f(false);
    ASSERT_TRUE(f.open());
    EXPECT_FALSE(dm->HistoryAvailable());
}

TEST(DataModule, DatabaseMessagesNameTablesInRussian) {
    ProjectFixture f;
    struct Case { const char* message; const char* shown; const char* table; } cases[] = {
        {"constraint failed in AgroZones", "constraint failed in Агроклиматические подзоны", "AgroZones"},
        {"RegPochvy: bad", "Почвенные разности по региону: bad", "RegPochvy"},
        {"ZorPochvy and Pochvy", "Почвенные разности по землепользованию and Типы и подтипы почв", "Pochvy"},
        {"agrozones lower case", "agrozones lower case", ""},
    };
    for (const auto& tc : cases) {
        f.shown.clear();
        const QString last = dm->ShowDbError(std::runtime_error(tc.message));
        EXPECT_EQ(last, QString::fromUtf8(tc.table)) << tc.message;
        ASSERT_EQ(f.shown.size(), 1u);
        EXPECT_EQ(f.shown[0], QString::fromUtf8(tc.shown));
    }
}

TEST(DataModule, DateMaskToFormat) {
    EXPECT_EQ(DateMaskToFormat("ГГГГ-ММ-ДД"), "yyyy-mm-dd");
    EXPECT_EQ(DateMaskToFormat("  ДД.ММ.ГГГГ "), "dd.mm.yyyy");
    EXPECT_EQ(DateMaskToFormat("дд.ММ"), "дд.mm");
}
