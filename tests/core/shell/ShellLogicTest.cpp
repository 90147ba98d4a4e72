// The shell's logic without windows: password digests, the recent list, the enabling rules,
// the status texts and the file operations on project databases.
#include "FileSizeLimit.h"
#include "QtPrinters.h"
#include "ShellProject.h"
#include "TempDir.h"
#include "core/shell/DatabaseFiles.h"
#include "core/shell/EnablingRules.h"
#include "core/shell/PasswordHash.h"
#include "core/shell/RecentList.h"
#include "core/shell/ShellActions.h"
#include "core/shell/Type6Costs.h"
#include "platform/CountWords.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseFileSwap.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <functional>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace velm;

// Pbkdf2HmacSha256 takes a password, a salt, an iteration count and an output length in bytes.
// Each case compares its 32-byte result, as hex, with a fixed digest for 1, 2 and 4096 iterations.
TEST(PasswordHash, Pbkdf2MatchesPublishedVectors) {
    struct Case {
        const char* password;
        const char* salt;
        int iterations;
        const char* hex;
    };
    const Case cases[] = {
        {"password", "salt", 1, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
        {"password", "salt", 2, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
        {"password", "salt", 4096, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pbkdf2HmacSha256(c.password, c.salt, c.iterations, 32).toHex(), QByteArray(c.hex)) << c.iterations;
    // Longer keys take further blocks; a key longer than the hash block is hashed first.
    EXPECT_EQ(Pbkdf2HmacSha256("passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 40).toHex(),
              QByteArray("348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"));
}

// Two digests of one password differ because each gets a fresh salt, and neither holds the
// password text.
TEST(PasswordHash, StoredFormIsSaltedAndVerifies) {
    const QString a = HashPassword(QStringLiteral("Пароль-1"), 1000);
    const QString b = HashPassword(QStringLiteral("Пароль-1"), 1000);
    EXPECT_NE(a, b) << "every digest has its own salt";
    EXPECT_FALSE(a.contains(QStringLiteral("Пароль")));
    EXPECT_TRUE(IsPasswordHash(a));
    // VerifyPassword is case sensitive: "пароль-1" fails against the digest of "Пароль-1". An
    // empty password fails against the digest of a nonempty one.
    EXPECT_TRUE(VerifyPassword(QStringLiteral("Пароль-1"), a));
    EXPECT_FALSE(VerifyPassword(QStringLiteral("пароль-1"), a));
    EXPECT_FALSE(VerifyPassword(QString(), a));
    const QString empty = HashPassword(QString(), 1000);
    EXPECT_TRUE(VerifyPassword(QString(), empty)) << "an empty password chosen by the administrator still works";
    // Without a count, HashPassword uses kPasswordIterations, written as the field after the
    // algorithm name.
    EXPECT_TRUE(HashPassword(QStringLiteral("x")).startsWith(QStringLiteral("pbkdf2-sha256$%1$").arg(kPasswordIterations)));
}

TEST(PasswordHash, AnythingElseIsNoPassword) {
    // Each stored form is malformed in one way: empty, a plain word, empty salt and digest, zero
    // iterations, another algorithm name, or a digest that is not base64. Each must be rejected as
    // a digest and verify neither the empty password nor its own text. So a plain word stored as a
    // password does not let that word in.
    for (const QString& stored : {QString(), QStringLiteral("admin"), QStringLiteral("pbkdf2-sha256$1000$$"),
                                  QStringLiteral("pbkdf2-sha256$0$c2FsdHNhbHQ=$AAAA"),
                                  QStringLiteral("md5$1$c2FsdHNhbHQ=$AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="),
                                  QStringLiteral("pbkdf2-sha256$1000$c2FsdHNhbHQ=$not*base64")}) {
        EXPECT_FALSE(IsPasswordHash(stored)) << stored.toStdString();
        EXPECT_FALSE(VerifyPassword(QString(), stored)) << stored.toStdString();
        EXPECT_FALSE(VerifyPassword(stored, stored)) << stored.toStdString();
    }
}

TEST(PasswordHash, OnlyIterationCountsTheProgramWritesAreAccepted) {
    // A project file is outside input: a stored form asking for millions of iterations would
    // make one login take many seconds, so it is no password at all.
    const QString stored = HashPassword(QStringLiteral("x"), kMinPasswordIterations);
    // section('$', 2) keeps everything from the third field on, the salt and the digest. For
    // "pbkdf2-sha256$N$salt$digest" it gives "salt$digest", so each case below changes only the
    // count.
    const QString tail = stored.section(QLatin1Char('$'), 2);
    // The accepted range runs from kMinPasswordIterations to kMaxPasswordIterations, both ends
    // included. One step outside either end is rejected, as are ten million and two thousand
    // million.
    struct Case { int iterations; bool accepted; } cases[] = {
        {kMinPasswordIterations, true}, {kMaxPasswordIterations, true}, {kMinPasswordIterations - 1, false},
        {kMaxPasswordIterations + 1, false}, {10'000'000, false}, {2'000'000'000, false},
    };
    for (const Case& c : cases) {
        const QString form = QStringLiteral("pbkdf2-sha256$%1$").arg(c.iterations) + tail;
        EXPECT_EQ(IsPasswordHash(form), c.accepted) << c.iterations;
        // Rejected forms must fail verification even with the right password "x".
        if (!c.accepted) {
            EXPECT_FALSE(VerifyPassword(QStringLiteral("x"), form)) << c.iterations;
        }
    }
    // The unaltered form, made with the minimum count, still verifies.
    EXPECT_TRUE(VerifyPassword(QStringLiteral("x"), stored));
    // The program itself never writes a count outside the range.
    EXPECT_TRUE(HashPassword(QStringLiteral("x"), 50'000'000).startsWith(
        QStringLiteral("pbkdf2-sha256$%1$").arg(kMaxPasswordIterations)));
}

// PromoteRecent(list, dir, name) puts dir + name at the top and drops an entry that matches it
// ignoring case.
TEST(RecentList, PromoteKeepsOrderAndLetterCase) {
    struct Case {
        const char* what;
        QStringList before;
        QString dir, name;
        QStringList after;
    };
    const QStringList three = {"/d/a.velm", "/d/b.velm", "/d/C.velm"};
    const Case cases[] = {
        {"empty list takes the path", {}, "/d/", "a.velm", {"/d/a.velm"}},
        {"empty list, no name", {}, "/d/", "", {}},
        {"new path goes on top", three, "/d/", "n.velm", {"/d/n.velm", "/d/a.velm", "/d/b.velm", "/d/C.velm"}},
        {"third entry in other case moves up in the case just used", three, "/d/", "c.velm",
         {"/d/c.velm", "/d/a.velm", "/d/b.velm"}},
        {"first entry unchanged, whatever the case", three, "/D/", "A.velm", three},
        {"empty names after removing a dead entry change nothing", three, "", "", three},
    };
    // "/d/" + "c.velm" matches "/d/C.velm", so that entry goes and "/d/c.velm" heads a list that
    // is still three long. "/D/A.velm" matches the first entry, which stays as it was, spelling
    // included. An empty name adds nothing.
    for (const Case& c : cases) {
        QStringList list = c.before;
        PromoteRecent(list, c.dir, c.name);
        EXPECT_EQ(list, c.after) << c.what;
    }
    // FolderOf keeps the trailing separator, so FolderOf + FileNameOf gives the path back: "/a/b/"
    // + "Проект.velm".
    EXPECT_EQ(FolderOf(QStringLiteral("/a/b/Проект.velm")), QStringLiteral("/a/b/"));
    EXPECT_EQ(FileNameOf(QStringLiteral("/a/b/Проект.velm")), QStringLiteral("Проект.velm"));
}

TEST(StatusTexts, DatabaseSizeUsesTheWholeFileLength) {
    const std::pair<qint64, const char*> cases[] = {
        {0, "Размер базы данных: 0 МБ"},
        {5'000'000, "Размер базы данных: 4 МБ"},
        {1'048'576, "Размер базы данных: 1 МБ"},
        {5'000'000'000LL, "Размер базы данных: 4882 МБ"},  // beyond 32 bits
        // Whole units, the rest dropped: a file below one unit shows 0.
        {614'400, "Размер базы данных: 0 МБ"},
        {1'000'000, "Размер базы данных: 0 МБ"},
        {1'024'000, "Размер базы данных: 1 МБ"},
        {600, "Размер базы данных: 0 МБ"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(DatabaseSizeText(bytes), QString::fromUtf8(text)) << bytes;
    // RecordCountText picks the Russian form for the count: 42 ends in 2 and takes "записи".
    EXPECT_EQ(RecordCountText(42), QStringLiteral("42 записи"));
}

// Where the window says what its description says, and where it says a count the way Russian says
// it (the description's "N записей" and "N участков" for every number).
TEST(StatusTexts, TheDeparturesFromTheDescriptionAsTheUserReadsThem) {
    // Each row pairs what the user sees with the expected text. Counts of 1 and 21 take the first
    // form ("запись", "участок"), 2, 4 and 22 the second, and 5 and 12 the third.
    // Type6RewriteQuestion puts the plots after "Стоимость": 1 and 21 give "участка", 3 gives
    // "участков". With Type6PerPlot the question says the cost will be cleared. NumberForm returns
    // the first of its three forms for 1 and the second for 22.
    const struct {
        const char* what;
        QString shown;
        const char* expected;
    } rows[] = {
        {"the size pane in whole units: a small file is 0", DatabaseSizeText(614'400), "Размер базы данных: 0 МБ"},
        {"the size pane just below one unit", DatabaseSizeText(1'023'999), "Размер базы данных: 0 МБ"},
        {"one record", RecordCountText(1), "1 запись"},
        {"two records", RecordCountText(2), "2 записи"},
        {"five records", RecordCountText(5), "5 записей"},
        {"twenty-one records", RecordCountText(21), "21 запись"},
        {"the type-6 question for one plot", Type6RewriteQuestion(Type6OneValue, 1),
         "Стоимость 1 участка 6 ВР будет пересчитана по новому правилу. Продолжить?"},
        {"the type-6 question for three plots", Type6RewriteQuestion(Type6OneValue, 3),
         "Стоимость 3 участков 6 ВР будет пересчитана по новому правилу. Продолжить?"},
        {"the type-6 question for twenty-one plots", Type6RewriteQuestion(Type6PerPlot, 21),
         "Стоимость 21 участка 6 ВР будет очищена: по новому правилу она вводится для каждого участка, и до ввода "
         "участки останутся без стоимости. Продолжить?"},
        {"one plot", PlotCountWords(1), "1 участок"},
        {"four plots", PlotCountWords(4), "4 участка"},
        {"twelve plots", PlotCountWords(12), "12 участков"},
        {"a verb with one plot", NumberForm(1, "будет выгружен", "будут выгружены", "будут выгружены"), "будет выгружен"},
        {"a verb with 22 plots", NumberForm(22, "будет выгружен", "будут выгружены", "будут выгружены"), "будут выгружены"},
    };
    for (const auto& r : rows) EXPECT_EQ(r.shown, QString::fromUtf8(r.expected)) << r.what;
}

namespace {
// The actions enabled by the shell state alone.
std::set<QString> enabledActions(const ShellState& s) {
    // Only names the rules set to true are kept. A name the rules leave out counts as not enabled
    // here.
    std::set<QString> on;
    for (const auto& [name, enabled] : ActionRules(s))
        if (enabled) on.insert(name);
    return on;
}
std::set<QString> pageActions() {
    // The page actions are the defined actions flagged pageAction.
    std::set<QString> names;
    for (const ActionDef& def : ShellActionDefs())
        if (def.pageAction) names.insert(QString::fromLatin1(def.name));
    return names;
}
}  // namespace

// ShellState is given positionally. Going by the case labels, its four flags are connection,
// login, administrator role and history tables. Page actions come on only once logged in, extras
// differ by role, and without history tables aHistory drops out.
TEST(EnablingRules, ActionsFollowConnectionReadinessAndRole) {
    const std::set<QString> pages = pageActions();
    // with() adds extra action names to the page actions.
    auto with = [&](std::initializer_list<const char*> extra) {
        std::set<QString> s = pages;
        for (const char* e : extra) s.insert(QLatin1String(e));
        return s;
    };
    struct Case {
        const char* what;
        ShellState state;
        std::set<QString> enabled;
    };
    const Case cases[] = {
        {"nothing open", {false, false, false, false}, {}},
        {"connected, not logged in", {true, false, true, true}, {}},
        {"administrator", {true, true, true, true},
         with({"aSaveAs", "aCompress", "aDeleteAllParcels", "aProperties", "aUsers", "aUserChange", "aHistory"})},
        {"user", {true, true, false, true}, with({"aSaveAs", "aCompress", "aUserChange", "aHistory"})},
        {"administrator, no history tables", {true, true, true, false},
         with({"aSaveAs", "aCompress", "aDeleteAllParcels", "aProperties", "aUsers", "aUserChange"})},
    };
    for (const Case& c : cases) EXPECT_EQ(enabledActions(c.state), c.enabled) << c.what;
    // The commands that only page rules change are never set here.
    for (const char* name : {"aNew", "aOpen", "aExit"}) EXPECT_EQ(ActionRules({true, true, true, true}).count(name), 0u);
}

// ParcelsPageRules maps positional PageFacts to the enabled commands of the page of all plots.
TEST(EnablingRules, AllPlotsPageByRoleAndEditState) {
    struct Case {
        const char* what;
        PageFacts facts;
        std::set<QString> enabled;
    };
    const std::set<QString> fileCommands = {"aNew", "aOpen", "aSaveAs", "aCompress", "aExit"};
    auto plus = [](std::set<QString> a, std::initializer_list<const char*> b) {
        for (const char* x : b) a.insert(QLatin1String(x));
        return a;
    };
    // While a row is edited, the file commands and find, filter and export drop out, and the
    // editing commands stay. "tbFilter.down" is reported next to "tbFilter" when the fifth fact is
    // set, as with the empty filtered list.
    const Case cases[] = {
        {"user with records", {true, true, true, false, false},
         plus(fileCommands, {"tbDistrictsLink", "tbExportExcel", "tbViewMap", "tbFind", "tbFilter"})},
        {"administrator with records",
         {true, true, true, true, false},
         plus(fileCommands, {"tbEdit", "tbDelete", "tbDeleteAll", "tbDistrictsLink", "tbExportExcel", "tbLoadExcel",
                             "tbLoadOKSData", "tbViewMap", "tbAdd", "tbFind", "tbFilter", "tbModify", "tbLoadXML"})},
        {"administrator editing a row", {true, true, false, true, false},
         {"tbEdit", "tbDelete", "tbDeleteAll", "tbLoadOKSData", "tbViewMap", "tbAdd"}},
        {"empty list with a filter on: the filter can be switched off", {true, false, true, false, true},
         plus(fileCommands, {"tbFilter", "tbFilter.down"})},
    };
    for (const Case& c : cases) {
        std::set<QString> on;
        for (const auto& [name, enabled] : ParcelsPageRules(c.facts))
            if (enabled) on.insert(name);
        EXPECT_EQ(on, c.enabled) << c.what;
    }
}

// insert's second member is false on a repeated name, so each duplicate is reported by name. The
// check expects 47 definitions in all.
TEST(RibbonLayout, EveryActionHasItsPlace) {
    std::set<QString> names;
    for (const ActionDef& s : ShellActionDefs()) EXPECT_TRUE(names.insert(QLatin1String(s.name)).second) << s.name;
    EXPECT_EQ(names.size(), 47u);  // 37 on the ribbon, 10 in the application menu
    // Empty entries of ApplicationMenuOrder are skipped. Every other entry must name a defined
    // action, and the ribbon has three tabs.
    for (const char* m : ApplicationMenuOrder()) {
        if (*m) {
            EXPECT_NE(FindActionDef(QLatin1String(m)), nullptr) << m;
        }
    }
    EXPECT_EQ(RibbonTabs().size(), 3);
}

// The test's own database files, which nobody holds any more.
void removeDatabaseFiles(const QString& path) {
    // The database and its -wal, -shm and -journal files are all removed, so the next pass starts
    // without leftovers. QFile::remove just returns false for a name that does not exist.
    for (const char* suffix : {"-wal", "-shm", "-journal", ""}) QFile::remove(path + QLatin1String(suffix));
}

// Each test gets its own TestDir with a project "Проект.velm" of 500 plots.
class DatabaseFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.file(QStringLiteral("Проект.velm"));
        CreateShellProject(path);
        AddPlots(path, 500);
    }
    // Counts the rows of Parcels over the given connection.
    static qint64 plots(const db::Connection& c) { return c.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels")).toLongLong(); }
    // The two ways a project file is put over a target: save as (of the 500-plot project) and a
    // new project (from an empty template made here).
    struct Replacement {
        const char* name;
        std::function<bool(QString*)> replace;
        qint64 plotsOfCopy;
    };
    // Makes an empty template in the test folder and returns the two replacements bound to target.
    // "Save as" copies the 500-plot project through a fresh connection, and "new project" copies
    // the template file, so the copy holds 500 or 0 plots.
    std::vector<Replacement> replacementsOf(const QString& target) {
        const QString source = dir.file(QStringLiteral("template.velm"));
        CreateShellProject(source);
        return {{"save as", [this, target](QString* error) { return SaveDatabaseCopy(db::Connection(path), target, error); }, 500},
                {"new project", [source, target](QString* error) { return CopyDatabaseFile(source, target, error); }, 0}};
    }
    TestDir dir;
    QString path;
};

// An old file at the target is replaced by a full copy of the same size, and no ".part" work file
// remains. Copying the project onto itself is refused and leaves its 500 plots, and a missing
// source fails.
TEST_F(DatabaseFilesTest, TemplateCopyReplacesTargetButNeverItself) {
    const QString target = dir.file(QStringLiteral("new.velm"));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old contents");
    f.close();
    QString error;
    ASSERT_TRUE(CopyDatabaseFile(path, target, &error)) << error.toStdString();
    EXPECT_EQ(QFileInfo(target).size(), QFileInfo(path).size());
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".part")));
    EXPECT_FALSE(CopyDatabaseFile(path, path, &error));
    EXPECT_EQ(plots(db::Connection(path)), 500);
    EXPECT_FALSE(CopyDatabaseFile(dir.file(QStringLiteral("missing.mdb")), target, &error));
}

TEST_F(DatabaseFilesTest, SaveCopyKeepsTheOpenDatabaseUsable) {
    db::Connection c(path);
    c.exec(QStringLiteral("INSERT INTO Parcels (CadastralNo, CadastralNo2) VALUES ('late', 'late')"));  // committed, maybe only in the WAL
    QString error;
    const QString copy = dir.file(QStringLiteral("copy.velm"));
    // The copy holds the row just inserted through the open connection: 500 + 1 = 501.
    ASSERT_TRUE(SaveDatabaseCopy(c, copy, &error)) << error.toStdString();
    EXPECT_EQ(plots(db::Connection(copy)), 501);
    // Onto the open file itself and into a folder that does not exist: refused, nothing lost.
    EXPECT_FALSE(SaveDatabaseCopy(c, path, &error));
    EXPECT_FALSE(SaveDatabaseCopy(c, dir.file(QStringLiteral("no/such/folder.velm")), &error));
    // After both refusals, the open connection still works and still counts 501.
    EXPECT_EQ(plots(c), 501);
    c.exec(QStringLiteral("DELETE FROM Parcels WHERE CadastralNo = 'late'"));
}

// Another program with the target open has changes in its log that are not yet in the file:
// replacing the file (and removing that log) would lose them. Save as and a new project refuse
// such a target and say why; once the other program lets go, the target is replaced as before.
TEST_F(DatabaseFilesTest, ATargetAnotherConnectionHoldsIsNotReplaced) {
    const QString target = dir.file(QStringLiteral("Чужой.velm"));
    for (const Replacement& tc : replacementsOf(target)) {
        SCOPED_TRACE(tc.name);
        // The target is recreated for each replacement, so the first pass's result does not carry
        // into the second.
        removeDatabaseFiles(target);
        CreateShellProject(target);
        {
            db::Connection other(target);
            // With automatic checkpoints off, the committed row stays in the -wal file and does
            // not reach the database file, as the next assertion confirms.
            other.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
            other.exec(QStringLiteral("INSERT INTO Parcels (CadastralNo, CadastralNo2) VALUES ('чужой', 'чужой')"));
            ASSERT_GT(QFileInfo(target + QStringLiteral("-wal")).size(), 0) << "the row is in the log only";
            QString error;
            // While the other connection is open, both replacements fail with the Russian message
            // and write no ".part" file. Its row is still visible to it.
            EXPECT_FALSE(tc.replace(&error));
            EXPECT_EQ(error, QStringLiteral("база данных используется другой программой"));
            EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".part")));
            EXPECT_EQ(plots(other), 1);
        }
        // Once the other connection closes at the end of the block, its row is in the file, and
        // the same replacement then goes through.
        EXPECT_EQ(plots(db::Connection(target)), 1) << "the other program's row is in its file";
        QString error;
        EXPECT_TRUE(tc.replace(&error)) << error.toStdString();
    }
}

// A program that opens the target after save as or a new project found it free, while the copy
// is written into it: the target stays claimed until the copy is committed, so that program
// cannot write into the file meanwhile (it is told the database is busy), and what it writes
// once the copy is in finds the new database and stays.
TEST_F(DatabaseFilesTest, AProgramOpeningTheTargetDuringTheReplaceLosesNothing) {
    const QString target = dir.file(QStringLiteral("Чужой.velm"));
    for (const Replacement& tc : replacementsOf(target)) {
        // Each replacement runs twice, with the other program opening the target after a different
        // named step of the replace.
        for (const char* step : {"target claimed", "copy written"}) {
            SCOPED_TRACE(std::string(tc.name) + " with the program opening at: " + step);
            removeDatabaseFiles(target);
            CreateShellProject(target);
            sqlite3* other = nullptr;
            bool written = false;
            // SetFileStepHook returns the hook it replaces. The new one is called with the name of
            // each step the replace finishes.
            const db::FileStepHook previous = db::SetFileStepHook([&](const char* done) {
                // The hook acts once, at the step under test: once other is open, it returns at
                // once.
                if (other || std::string(done) != step) return;
                // A raw SQLite handle plays the other program. It opens the target read-write and
                // tries to insert a row with checkpoints off. written is true only if SQLite
                // reported success.
                ASSERT_EQ(sqlite3_open_v2(target.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
                written = sqlite3_exec(other,
                                       "PRAGMA wal_autocheckpoint=0; "
                                       "INSERT INTO Parcels (CadastralNo, CadastralNo2) VALUES ('чужой', 'чужой');",
                                       nullptr, nullptr, nullptr) == SQLITE_OK;
            });
            QString error;
            const bool replaced = tc.replace(&error);
            // The previous hook goes back before any check. If the hook never fired, sqlite3_close
            // gets a null handle, which SQLite treats as a no-op.
            db::SetFileStepHook(previous);
            sqlite3_close(other);
            EXPECT_TRUE(replaced) << error.toStdString();
            // Read back through a read-only connection, the file must pass integrity_check. If the
            // other insert was reported written, its row must be there.
            const db::Connection after(target, db::Connection::Mode::ReadOnly);
            EXPECT_EQ(after.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
            const qint64 theirs =
                after.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels WHERE CadastralNo = 'чужой'")).toLongLong();
            if (written) EXPECT_EQ(theirs, 1) << "a row the other program was told it wrote is gone";
            // The total is the copy's plots plus the other row if it stayed. After save as with
            // the row kept that is 500 + 1 = 501; after a new project where it was not written, 0
            // + 0 = 0.
            EXPECT_EQ(plots(after), tc.plotsOfCopy + theirs);
        }
    }
}

// A disk that takes no more (here a limit on the size of a file the process may write): save as
// and compaction fail with the disk's reason in Russian, leave the project as it was, and leave
// neither the copy nor the journal the engine kept while writing it.
TEST_F(DatabaseFilesTest, ADiskThatTakesNoMoreIsToldAndLeavesNoWorkFiles) {
    const QString copy = dir.file(QStringLiteral("Копия.velm"));
    const qint64 size = QFileInfo(path).size();
    // The project is over 64 KiB, so a limit of 16 KiB per written file stops both the copy and
    // the compaction partway.
    ASSERT_GT(size, 64 * 1024);
    const QString reason = QStringLiteral("файл больше, чем допускает файловая система");
    {
        db::Connection c(path);
        QString error;
        {
            // The limit lasts only for its block, so the checks after the call run without it.
            FileSizeLimit full(16 * 1024);
            EXPECT_FALSE(SaveDatabaseCopy(c, copy, &error));
        }
        EXPECT_EQ(error, reason);
        // Neither the copy, its ".part" work file nor that work file's journal may remain.
        for (const QString& left : {copy, copy + QStringLiteral(".part"), copy + QStringLiteral(".part-journal")})
            EXPECT_FALSE(QFileInfo::exists(left)) << left.toStdString();
        {
            FileSizeLimit full(16 * 1024);
            EXPECT_FALSE(CompactDatabase(c, &error));
        }
        EXPECT_EQ(error, reason);
    }
    // After the connection closes, neither the compaction's scratch copy nor its journal may
    // remain, and the project still has 500 plots.
    for (const QString& left : {CompactScratchName(path), CompactScratchName(path) + QStringLiteral("-journal")})
        EXPECT_FALSE(QFileInfo::exists(left)) << left.toStdString();
    EXPECT_EQ(plots(db::Connection(path)), 500);
}

// A compaction's journal left by an older version that did not remove it goes at the next open.
TEST_F(DatabaseFilesTest, AStaleJournalOfTheCompactedCopyGoesAtTheOpen) {
    // A 512-byte junk file at the name of the scratch copy's journal, with no scratch copy beside
    // it.
    const QString journal = CompactScratchName(path) + QStringLiteral("-journal");
    QFile f(journal);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(512, 'j'));
    f.close();
    // RecoverInterruptedCompaction reports Nothing to recover, yet it removes the journal and
    // leaves the project's plots as they were.
    EXPECT_EQ(RecoverInterruptedCompaction(path), CompactionRecovery::Nothing);
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_EQ(plots(db::Connection(path)), 500);
}

TEST_F(DatabaseFilesTest, CompactionKeepsTheOldFileAsACopyOfItsOwn) {
    db::Connection c(path);
    // Deleting rows above ID 100 leaves 100 plots and free space for compaction to reclaim, so the
    // compacted file ends smaller than the backup.
    c.exec(QStringLiteral("DELETE FROM Parcels WHERE ID > 100"));
    QString error;
    ASSERT_TRUE(CompactDatabase(c, &error)) << error.toStdString();
    EXPECT_TRUE(c.isOpen()) << "compacted in place, on its own connection";
    EXPECT_EQ(plots(c), 100);
    c.close();
    // The backup sits beside the project under its base name with the extension ".~mdb":
    // "Проект.velm" gives "Проект.~mdb".
    const QString backup = dir.file(QStringLiteral("Проект.~mdb"));
    EXPECT_EQ(CompactBackupName(path), backup);
    ASSERT_TRUE(QFileInfo::exists(backup));
    EXPECT_LT(QFileInfo(path).size(), QFileInfo(backup).size());
    EXPECT_FALSE(QFileInfo::exists(CompactScratchName(path)));
    EXPECT_EQ(plots(db::Connection(path)), 100);
    EXPECT_EQ(plots(db::Connection(backup)), 100);
    // Different inodes and a link count of 1 show the backup is a separate file, not a hard link
    // to the project.
    struct stat project {}, kept {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &project), 0);
    ASSERT_EQ(::stat(QFile::encodeName(backup).constData(), &kept), 0);
    EXPECT_NE(project.st_ino, kept.st_ino) << "the backup is a second name of the project";
    EXPECT_EQ(kept.st_nlink, 1u);

    // A second compaction replaces the previous backup.
    db::Connection again(path);
    ASSERT_TRUE(CompactDatabase(again, &error)) << error.toStdString();
    EXPECT_EQ(plots(db::Connection(backup)), 100);
}

TEST_F(DatabaseFilesTest, FailedCompactionLeavesTheDatabaseOpenUnderItsName) {
    db::Connection c(path);
    // Something in the way of the backup makes the compaction fail before it changes anything.
    ASSERT_TRUE(QDir().mkpath(CompactBackupName(path)));
    QString error;
    // The compaction fails with a message, and the connection stays open with all 500 plots.
    EXPECT_FALSE(CompactDatabase(c, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(c.isOpen());
    EXPECT_EQ(plots(c), 500);
    EXPECT_TRUE(QFileInfo(CompactBackupName(path)).isDir()) << "the obstacle is left alone";
}

// PageRules(page, facts) gives the commands of one page, and on() keeps the enabled ones.
TEST(EnablingRules, PageRulesByRoleAndState) {
    auto on = [](Page page, const PageFacts& f) {
        std::set<QString> s;
        for (const auto& [name, enabled] : PageRules(page, f))
            if (enabled) s.insert(name);
        return s;
    };
    // PageFacts are given positionally, as on the plots page. admin is user with A set, and each
    // variant below changes single fields of admin.
    PageFacts user{true, true, true, false, false};
    PageFacts admin = user;
    admin.A = true;
    struct Case {
        const char* what;
        Page page;
        PageFacts facts;
        std::set<QString> enabled;
    };
    PageFacts type6rule2 = admin;
    type6rule2.typeCost6 = 2;
    PageFacts soilsEditing = admin;
    soilsEditing.B = false;
    soilsEditing.landUserChosen = true;
    PageFacts groupsLeaf = admin;
    groupsLeaf.nodeSelected = true;
    groupsLeaf.treeHasNodes = true;
    groupsLeaf.newFactorsHaveRecords = true;
    groupsLeaf.newRangesOpen = true;
    groupsLeaf.newRangesCount = 2;
    // On Type6, typeCost6 = 2 adds tbEdit. The soils page with B cleared and a land user chosen
    // enables its editing commands and no file commands. The groupings page with a selected node,
    // factors and two ranges enables factor, group and range commands. Modelling enables nothing
    // for a user.
    const Case cases[] = {
        {"type 6, user", Page::Type6, user, {"tbFind", "tbExportExcel", "tbFilter"}},
        {"type 6, administrator, rule 0", Page::Type6, admin, {"tbFind", "tbExportExcel", "tbFilter", "tbLoadExcel"}},
        {"type 6, administrator, rule 2", Page::Type6, type6rule2,
         {"tbEdit", "tbFind", "tbExportExcel", "tbFilter", "tbLoadExcel"}},
        {"soils of a land user in edit: no file commands", Page::ZorPochvy, soilsEditing,
         {"tbAdd", "tbCalcSpecificCost", "tbCalcSpecificCost2", "tbEdit", "tbDelete", "tbLoadExcel"}},
        {"statistics by segment, user", Page::StatInfo, user, {"tbSSInfoCheck"}},
        {"groupings, a leaf with ranges", Page::Groups, groupsLeaf,
         {"tbAddFactor", "tbDelFactor", "tbEditFactor", "tbBuildGroups", "tbAddRange", "tbDelRange"}},
        {"modelling, user", Page::Parcels3St, user, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(on(c.page, c.facts), c.enabled) << c.what;

    // Pages whose condition fails keep their buttons: no rule at all.
    PageFacts frozen = admin;
    frozen.frozen = true;
    // frozen on the administrator's facts empties the map for the plots and both soils pages.
    // Default-constructed facts do the same for the type 1, type 2, factors and yields pages.
    for (Page p : {Page::Parcels, Page::RegPochvy, Page::ZorPochvy}) EXPECT_TRUE(PageRules(p, frozen).empty());
    PageFacts closed;
    for (Page p : {Page::Type1, Page::Type2, Page::Factors, Page::Yields}) EXPECT_TRUE(PageRules(p, closed).empty());
}
