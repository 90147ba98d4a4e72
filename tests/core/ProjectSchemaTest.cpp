// A project is a document from elsewhere: what its schema holds of the user's own works with the
// program's harmless functions, runs none of the others, and every failure of the engine reaches
// the user in Russian.
#include "DataModuleSupport.h"
#include "ProjectFixture.h"
#include "core/ProjectFileCheck.h"
#include "platform/ReportedHandler.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/DbErrorText.h"
#include "platform/db/Field.h"
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace velm;

namespace {
const char* kDistrict = "6100000100000";

struct PlotsFixture : ProjectFixture {
    RecordingGrid grid;
    bool opened = false;
    explicit PlotsFixture(const QString& usersOwn) {
        sql(usersOwn);
        opened = open();
        dm->Pages.parcelsGrid = &grid;
        if (opened) dm->adsParcels->open();
    }
    db::DataSet& parcels() { return *dm->adsParcels; }
    void addPlot(const QString& name, int calcNo) {
        db::DataSet& p = parcels();
        p.append();
        p["CadastralNo2"].setValue(QStringLiteral("61:44:50702:12"));
        p["Name"].setValue(name);
        p["CalcNo"].setValue(calcNo);
        p["Area"].setValue(100.0);
        p["KLADR"].setValue(QString::fromLatin1(kDistrict));
        ASSERT_TRUE(p.post());
    }
    QVariant stored(const QString& query) { return db().scalar(query); }
};
}  // namespace

// Tables, columns, indexes, views and triggers of the user's own are kept and do not stop the
// open; his views and triggers may call the program's text and figure functions (the upper case
// of Cyrillic letters is the program's own UPPER), as the program's own schema does.
TEST(ProjectSchema, TheUsersOwnObjectsAreKeptAndWork) {
    PlotsFixture f(QStringLiteral(
        "CREATE TABLE MyNotes (ID INTEGER PRIMARY KEY, Note TEXT);"
        "ALTER TABLE Parcels ADD COLUMN MyMark TEXT;"
        "CREATE INDEX MyPlotsByName ON Parcels (Name);"
        "CREATE VIEW MyPlots AS SELECT ID, upper(Name) AS Big, lower('ПОЛЕ') AS Small, round(2.5) AS Rounded, "
        "in_value_range(Area) AS Checked, Name LIKE 'УЧАСТОК%' AS Liked FROM Parcels;"
        "CREATE TRIGGER MyNoteOfAPlot AFTER INSERT ON Parcels BEGIN "
        "INSERT INTO MyNotes (Note) VALUES (upper(NEW.Name)); END;"));
    ASSERT_TRUE(f.opened) << (f.shown.empty() ? std::string() : f.shown.front().toStdString());
    EXPECT_TRUE(f.shown.empty());
    f.addPlot(QStringLiteral("участок у реки"), 4);
    EXPECT_EQ(f.stored(QStringLiteral("SELECT Note FROM MyNotes")).toString(), QStringLiteral("УЧАСТОК У РЕКИ"));
    EXPECT_EQ(f.stored(QStringLiteral("SELECT Big || '|' || Small || '|' || Rounded || '|' || Checked || '|' || Liked "
                                      "FROM MyPlots"))
                  .toString(),
              QStringLiteral("УЧАСТОК У РЕКИ|поле|2.0|100.0|1"));
    // The program's own schema still rounds a currency value written by SQL.
    f.db().exec(QStringLiteral("INSERT INTO Parcels3St (GroupID, MarketCost) VALUES (1, 0.123456)"));
    EXPECT_EQ(f.stored(QStringLiteral("SELECT MarketCost FROM Parcels3St")).toDouble(), 0.1235);
    f.db().exec(QStringLiteral("UPDATE Parcels SET MyMark = 'моё'"));
    dm->CloseDatabase();
    db::Connection after(f.path(), db::Connection::Mode::ReadOnly);
    EXPECT_EQ(after
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name IN "
                                         "('MyNotes', 'MyPlotsByName', 'MyPlots', 'MyNoteOfAPlot')"))
                  .toInt(),
              4);
    EXPECT_EQ(after.scalar(QStringLiteral("SELECT MyMark FROM Parcels")).toString(), QStringLiteral("моё"));
}

// The function that decides whether a plot's calculation-type row moves with the write changes
// the program's state (it lets one armed write move the row): a view or trigger stored in a
// project calling it fails, and nothing is changed, neither the rows nor the armed move. The
// user is told in Russian.
TEST(ProjectSchema, AViewOrTriggerOfAProjectCannotCallTheProgramsStatefulFunction) {
    {
        SCOPED_TRACE("a trigger on the plots");
        PlotsFixture f(
            QStringLiteral("CREATE TRIGGER Hostile BEFORE UPDATE OF CalcNo ON Parcels "
                           "BEGIN SELECT velm_calc_type_move(OLD.ID); END;"));
        ASSERT_TRUE(f.opened);
        // Written before the trigger is found: an insert does not fire it.
        f.addPlot(QStringLiteral("Поле"), 4);
        const qint64 id = f.parcels()["ID"].asInteger();
        f.parcels().edit();
        f.parcels()["CalcNo"].setValue(2);
        QString told;
        try {
            f.parcels().post();
        } catch (const std::exception& e) {
            told = db::UserErrorText(e);
        }
        EXPECT_EQ(told,
                  QStringLiteral("Ошибка базы данных: представление или триггер проекта вызывает функцию "
                                 "velm_calc_type_move, которую программа не позволяет вызывать из схемы базы данных."));
        f.parcels().cancel();
        EXPECT_EQ(f.stored(QStringLiteral("SELECT CalcNo FROM Parcels WHERE ID = %1").arg(id)).toInt(), 4);
        EXPECT_EQ(f.stored(QStringLiteral("SELECT COUNT(*) FROM Type4 WHERE ParcelID = %1").arg(id)).toInt(), 1);
        EXPECT_EQ(f.stored(QStringLiteral("SELECT COUNT(*) FROM Type2")).toInt(), 0);
    }
    {
        SCOPED_TRACE("a view");
        PlotsFixture f(QStringLiteral("CREATE VIEW Hostile AS SELECT velm_calc_type_move(-1) AS Taken;"));
        ASSERT_TRUE(f.opened);
        dm->ArmCalcTypeMove(-1);
        EXPECT_THROW(f.stored(QStringLiteral("SELECT Taken FROM Hostile")), db::DbError);
        EXPECT_TRUE(dm->TakeCalcTypeMove(-1)) << "the view took the armed move";
    }
}

namespace {
// SQL run as a tool whose own LIKE takes a pattern of any length (and finds nothing) writes it: the
// tool's rows and indexes hold what the program's LIKE is then asked to answer.
void sqlOfAToolWithItsOwnLike(const QString& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_create_function(
        db, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
        [](sqlite3_context* c, int, sqlite3_value**) { sqlite3_result_int(c, 0); }, nullptr, nullptr);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}
}  // namespace

// A project whose index or trigger calls the program's LIKE with a pattern it cannot answer (longer
// than the engine allows) is refused at the open, or its store refused, in words; one whose pattern
// is short but has many '%' is answered at once by the open, the store and the integrity check.
TEST(ProjectSchema, AProjectsLikePatternIsAnsweredOrRefusedInWords) {
    const std::string deep = QStringLiteral("%a").repeated(200000).toStdString();
    const std::string manyPercents = "%a%a%a%a%a%a%a%a%a%a%a%a%b";
    const std::string longNames =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30) "
        "INSERT INTO Zors (ID, Name) SELECT 100 + i, printf('%.*c', 20000 + i, 'a') FROM n;";
    const QString tooComplex = QStringLiteral("шаблон LIKE длиннее, чем допускает база данных");
    const struct {
        const char* what;
        std::string schema;
        bool answered;  // the pattern is answered; else refused at the open or at the store
    } cases[] = {
        {"an index over a long pattern",
         longNames + "CREATE INDEX ToolsUsers ON Zors (Name COLLATE NOCASE, like('" + deep + "', Name));", false},
        {"a trigger with a long pattern",
         "CREATE TRIGGER ToolsCheck AFTER INSERT ON Zors BEGIN SELECT like('" + deep + "', NEW.Name); END;", false},
        {"an index over many '%'",
         longNames + "CREATE INDEX ToolsUsers ON Zors (Name COLLATE NOCASE, like('" + manyPercents + "', Name));",
         true},
        {"a trigger with many '%'",
         longNames +
             "CREATE TABLE ToolsMarks (Mark INTEGER); CREATE TRIGGER ToolsCheck AFTER INSERT ON Zors BEGIN "
             "INSERT INTO ToolsMarks VALUES (like('" +
             manyPercents + "', NEW.Name)); END;",
         true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        ProjectFixture f;
        sqlOfAToolWithItsOwnLike(f.path(), tc.schema);
        const bool opened = f.open();
        if (!opened) {
            EXPECT_FALSE(tc.answered);
            ASSERT_EQ(f.shown.size(), 1u);
            EXPECT_EQ(f.shown[0], ProjectOpenRefusal(f.path(), tooComplex));
            continue;
        }
        EXPECT_TRUE(f.shown.empty()) << f.shown.front().toStdString();
        const QString store = QStringLiteral("INSERT INTO Zors (ID, Name) VALUES (1, '%1')").arg(QString(30000, 'a'));
        if (tc.answered) {
            f.db().exec(store);
            EXPECT_EQ(f.db().scalar(QStringLiteral("PRAGMA integrity_check")).toString(), "ok");
            continue;
        }
        f.shown.clear();
        RunReported([&f, &store] { f.db().exec(store); });
        ASSERT_EQ(f.shown.size(), 1u);
        EXPECT_EQ(f.shown[0], QStringLiteral("Ошибка базы данных: ") + tooComplex + QLatin1Char('.'));
    }
}

// Every engine failure is told in Russian, by its kind, whichever way it reaches the user: the
// engine's English and the statement stay in the log. A missing table or column is named; a
// project's view or trigger calling a function it may not, too.
TEST(ProjectSchema, EveryEngineFailureReachesTheUserInRussianWithoutTheStatement) {
    ProjectFixture f;
    ASSERT_TRUE(f.open());
    const struct {
        const char* what;
        db::DbError error;
        const char* reason;
    } failures[] = {
        {"a column missing",
         db::DbError("no such column: Area [SELECT ID, CadastralNo, Area FROM Parcels]", SQLITE_ERROR),
         "в проекте нет поля Area"},
        {"a qualified column missing",
         db::DbError("no such column: Parcels.CurCost [SELECT *, in_value_range(Parcels.CurCost) FROM Parcels]",
                     SQLITE_ERROR),
         "в проекте нет поля Parcels.CurCost"},
        {"a table missing", db::DbError("no such table: main.Type1 [SELECT * FROM Type1]", SQLITE_ERROR),
         "в проекте нет таблицы main.Type1"},
        {"a LIKE pattern too long", db::DbError("LIKE or GLOB pattern too complex [REINDEX NOCASE]", SQLITE_ERROR),
         "шаблон LIKE длиннее, чем допускает база данных"},
        {"any other refused statement", db::DbError("near \"FROM\": syntax error [SELECT FROM]", SQLITE_ERROR),
         "база данных не выполнила запрос программы"},
        {"the schema changed", db::DbError("database schema has changed", SQLITE_SCHEMA),
         "схема базы данных изменена другой программой, повторите действие"},
        {"a value too big", db::DbError("string or blob too big", SQLITE_TOOBIG),
         "значение слишком велико для базы данных"},
        {"a type mismatch", db::DbError("datatype mismatch", SQLITE_MISMATCH), "значение не подходит к типу поля"},
        {"no memory", db::DbError("out of memory", SQLITE_NOMEM), "не хватило памяти для работы с базой данных"},
        {"interrupted", db::DbError("interrupted", SQLITE_INTERRUPT), "операция с базой данных прервана"},
        {"a misuse", db::DbError("bad parameter or other API misuse", SQLITE_MISUSE),
         "внутренняя ошибка программы при работе с базой данных"},
        {"a code the engine may add", db::DbError("something new", 1000),
         "ядро базы данных сообщило об ошибке (код 1000)"},
    };
    const struct {
        const char* what;
        std::function<QString(const db::DbError&)> tell;  // the text the user is shown
    } ways[] = {
        {"a command's handler",
         [&f](const db::DbError& e) {
             f.shown.clear();
             RunReported([&e] { throw e; });
             return f.shown.size() == 1 ? f.shown[0] : QString();
         }},
        {"the data module's message",
         [&f](const db::DbError& e) {
             f.shown.clear();
             dm->ShowDbError(e);
             return f.shown.size() == 1 ? f.shown[0] : QString();
         }},
    };
    for (const auto& failure : failures)
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(failure.what) + ", " + way.what);
            EXPECT_EQ(way.tell(failure.error).toStdString(),
                      "Ошибка базы данных: " + std::string(failure.reason) + ".");
        }
    // A real one, raised by the engine.
    f.shown.clear();
    RunReported([] { dm->ADOConnection.scalar(QStringLiteral("SELECT NoSuchColumn FROM Parcels")); });
    ASSERT_EQ(f.shown.size(), 1u);
    EXPECT_EQ(f.shown[0], QStringLiteral("Ошибка базы данных: в проекте нет поля NoSuchColumn."));
}
