#include "core/kladr/DataModeKLADR.h"
#include "VelmTestPaths.h"
#include "core/kladr/KladrTable.h"
#include "platform/AppMessageBox.h"
#include "platform/AppSettings.h"
#include "platform/jet/DatabaseCopy.h"
#include "TempDir.h"
#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace velm;

namespace {

const QString kJetKladr = QStringLiteral(VELM_FIXTURES_DIR "/jet/KLADR.mdb");

// Records the message boxes shown while it lives and answers them with OK.
struct MessageLog {
    QStringList shown;
    MessageBoxHook previous;
    MessageLog() {
        previous = SetMessageBoxHook([this](const QString& text, int kind) {
            shown << QStringLiteral("%1:%2").arg(kind).arg(text);
            return int(ID_OK);
        });
    }
    ~MessageLog() { SetMessageBoxHook(previous); }
};

QStringList names(const KladrQuery& q) {
    QStringList out;
    for (const auto& r : q.records()) out << r.name;
    return out;
}

QStringList codes(const KladrQuery& q) {
    QStringList out;
    for (const auto& r : q.records()) out << r.code;
    return out;
}

// A folder holding an SQLite KLADR.mdb copied from the Jet fixture.
struct SqliteKladr {
    TestDir dir;
    SqliteKladr() {
        db::Connection file(dir.file("KLADR.mdb"), db::Connection::Mode::ReadWriteCreate);
        jet::CopyTables(kJetKladr, {"KLADR"}, file);
        file.exec("PRAGMA journal_mode=DELETE");
    }
    QString folder() const { return dir.file(""); }
};

// A folder holding a file named KLADR.mdb with the given bytes.
struct BrokenKladr {
    TestDir dir;
    explicit BrokenKladr(const QByteArray& bytes) {
        QFile f(dir.file("KLADR.mdb"));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    QString folder() const { return dir.file(""); }
};

}  // namespace

// Both forms of the classifier give the same lists, with Cyrillic intact, and a region-34
// project sees none of the rows of region 61.
TEST(Tdmk, ReadsJetAndSqliteClassifiersAlike) {
    SqliteKladr sqlite;
    const QString jetFolder = QFileInfo(kJetKladr).absolutePath();
    for (const QString& folder : {jetFolder, sqlite.folder()}) {
        SCOPED_TRACE(folder.toStdString());
        MessageLog log;
        Tdmk dmk(folder, QStringLiteral("/nonexistent"));
        EXPECT_TRUE(log.shown.isEmpty()) << log.shown.join("; ").toStdString();
        EXPECT_FALSE(dmk.TerminateRequested());
        EXPECT_TRUE(dmk.ADOKLADRConnection.isOpen());

        ASSERT_TRUE(dmk.adqRegions.active());
        EXPECT_EQ(names(dmk.adqRegions), (QStringList{"Волгоградская обл", "Ростовская обл"}));
        EXPECT_EQ(dmk.adqRegions.Locate("6100000000000"), 1);
        EXPECT_EQ(dmk.adqRegions.record(0).ocatd, "18000000000");
        EXPECT_EQ(dmk.adqRegions.Locate("6100000000001"), -1);
        EXPECT_FALSE(dmk.adqLevel1.active());

        // The region's own row and its regional centre (status 2); Volzhsky (status 0) and
        // Dubovka (status 3, but inside a district) are not at this level.
        dmk.QueryDistricts("34");
        EXPECT_EQ(names(dmk.adqLevel1), (QStringList{"Волгоград г", "Волгоградская обл"}));
        EXPECT_EQ(dmk.adqLevel1.record(0).status, "2");
        EXPECT_EQ(dmk.adqLevel1.record(0).index, "400000");
        EXPECT_EQ(dmk.adqLevel1.record(1).index, "");

        // Districts and cities of region rank, the region itself left out, in Russian order.
        dmk.QueryLocalities("34");
        EXPECT_EQ(names(dmk.adqLevel2),
                  (QStringList{"Алексеевский р-н", "Быковский р-н", "Волгоград г", "Волжский г", "Городищенский р-н",
                               "Дубовский р-н", "Иловлинский р-н", "Калачёвский р-н", "Камышин г", "Камышинский р-н",
                               "Среднеахтубинский р-н"}));
        for (const QString& code : codes(dmk.adqLevel2)) EXPECT_TRUE(code.startsWith("34")) << code.toStdString();

        dmk.QueryDistricts("61");
        EXPECT_EQ(names(dmk.adqLevel1), (QStringList{"Ростов-на-Дону г", "Ростовская обл"}));
        dmk.QueryLocalities("61");
        EXPECT_EQ(codes(dmk.adqLevel2), (QStringList{"6100100000000", "6100000100000"}));
    }
}

TEST(Tdmk, SortsNamesInRussianOrderWithoutRegardToCase) {
    MessageLog log;
    Tdmk dmk(QFileInfo(kJetKladr).absolutePath(), QString());
    db::Statement st = dmk.ADOKLADRConnection.prepare(
        "SELECT NAME FROM KLADR WHERE CODE LIKE '34001%' OR CODE = '3400400000100' ORDER BY NAME COLLATE KLADR_NAME");
    QStringList sorted;
    while (st.step()) sorted << st.text(0);
    // "Ё" sorts with "Е", before "Л"; a lower-case "и" with "И".
    EXPECT_EQ(sorted, (QStringList{"Алексеевская", "Алексеевский", "Ёлкин", "им. \"Кирова\"", "Ларинский",
                                   "Старый Ларинский", "Упразднённый"}));
}

// A code handed to the queries is matched literally: wildcards in it match nothing.
TEST(Tdmk, CodesAreMatchedLiterally) {
    MessageLog log;
    Tdmk dmk(QFileInfo(kJetKladr).absolutePath(), QString());
    for (const char* code : {"%", "3_", "_4", "%4", "' OR '1'='1", "\\"}) {
        dmk.QueryDistricts(code);
        EXPECT_EQ(dmk.adqLevel1.RecordCount(), 0) << code;
        dmk.QueryLocalities(code);
        EXPECT_EQ(dmk.adqLevel2.RecordCount(), 0) << code;
    }
}

TEST(Tdmk, MissingClassifierStopsTheProgram) {
    // The setting names a folder without the file, although one lies beside the program.
    TestDir empty;
    MessageLog log;
    Tdmk dmk(empty.file(""), QFileInfo(kJetKladr).absolutePath());
    EXPECT_EQ(log.shown, QStringList{"16:Отсутствует файл KLADR.mdb"});
    EXPECT_TRUE(dmk.TerminateRequested());
    EXPECT_FALSE(dmk.ADOKLADRConnection.isOpen());
    EXPECT_FALSE(dmk.adqRegions.active());
}

TEST(Tdmk, UnreadableClassifierIsReportedAndTheProgramGoesOn) {
    const QByteArray noKladrTable = [] {
        TestDir d;
        {
            db::Connection c(d.file("x"), db::Connection::Mode::ReadWriteCreate);
            c.exec("CREATE TABLE Other (NAME TEXT); PRAGMA journal_mode=DELETE");
        }
        QFile f(d.file("x"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const QByteArray noCodeColumn = [] {
        TestDir d;
        {
            db::Connection c(d.file("x"), db::Connection::Mode::ReadWriteCreate);
            c.exec("CREATE TABLE KLADR (NAME TEXT, SOCR TEXT); PRAGMA journal_mode=DELETE");
        }
        QFile f(d.file("x"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    struct Case { const char* what; QByteArray bytes; bool connectionOpen; } cases[] = {
        {"text", "not a database", false},
        {"empty", "", false},
        {"SQLite without KLADR", noKladrTable, false},
        {"KLADR without CODE", noCodeColumn, true},  // read, but the regions query fails
    };
    for (const auto& tc : cases) {
        BrokenKladr file(tc.bytes);
        MessageLog log;
        Tdmk dmk(file.folder(), QString());
        EXPECT_EQ(log.shown, QStringList{"16:Ошибка при соединении с базой КЛАДР."}) << tc.what;
        EXPECT_FALSE(dmk.TerminateRequested()) << tc.what;
        EXPECT_FALSE(dmk.adqRegions.active()) << tc.what;
        EXPECT_EQ(dmk.ADOKLADRConnection.isOpen(), tc.connectionOpen) << tc.what;
    }
}

// A Jet classifier that cannot be read through stops the program with a message naming it,
// whether the file ends early or its pages lie.
TEST(Tdmk, DamagedClassifierIsNamedAndStopsTheProgram) {
    QFile f(kJetKladr);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray genuine = f.readAll();
    // The table's rows are on the file's last data page (type 1), whose row count is at 12.
    QByteArray rowCountLie = genuine;
    qsizetype dataPage = 0;
    for (qsizetype page = 0; page < rowCountLie.size(); page += 4096)
        if (rowCountLie[page] == 1 && rowCountLie[page + 1] == 1) dataPage = page;
    ASSERT_GT(dataPage, 0);
    rowCountLie[dataPage + 12] = char(0x20);
    rowCountLie[dataPage + 13] = char(0x03);
    struct Case { const char* what; QByteArray bytes; } cases[] = {
        {"first page only", genuine.left(4096)},
        {"cut after the catalog", genuine.left(genuine.size() / 2)},
        {"a data page declaring 800 rows", rowCountLie},
    };
    for (const auto& tc : cases) {
        BrokenKladr file(tc.bytes);
        MessageLog log;
        Tdmk dmk(file.folder(), QString());
        const QString expected = QStringLiteral("16:Файл классификатора адресов %1 повреждён и не может быть прочитан.")
                                     .arg(QDir::toNativeSeparators(file.dir.file("KLADR.mdb")));
        EXPECT_EQ(log.shown, QStringList{expected}) << tc.what;
        EXPECT_TRUE(dmk.TerminateRequested()) << tc.what;
        EXPECT_FALSE(dmk.ADOKLADRConnection.isOpen()) << tc.what;
        EXPECT_FALSE(dmk.adqRegions.active()) << tc.what;
    }
}

// The demo classifier beside the program is found without any setting.
TEST(Tdmk, FindsTheDemoClassifierBesideTheProgram) {
    MessageLog log;
    Tdmk dmk(QString(), QStringLiteral(VELM_BIN_DIR));
    EXPECT_TRUE(log.shown.isEmpty());
    EXPECT_EQ(QDir::cleanPath(dmk.FileName()), QDir::cleanPath(VELM_BIN_DIR "/KLADR.mdb"));
    EXPECT_EQ(names(dmk.adqRegions), QStringList{"Тамбовская обл"});
    dmk.QueryDistricts(dmk.adqRegions.record(0).code.left(2));
    EXPECT_EQ(names(dmk.adqLevel1), (QStringList{"Тамбов г", "Тамбовская обл"}));
    dmk.QueryLocalities("68");
    EXPECT_EQ(dmk.adqLevel2.RecordCount(), 17);
    EXPECT_TRUE(names(dmk.adqLevel2).contains("Токарёвский р-н"));
}

// The start-up's own constructor reads the "KLADRPath" machine setting; the test program lies
// beside the demo classifier, as the program does.
TEST(Tdmk, KladrPathSettingOverridesTheFileBesideTheProgram) {
    TestDir config, empty;
    const QByteArray previous = qgetenv("VELM_SYSTEM_CONFIG_DIR");
    qputenv("VELM_SYSTEM_CONFIG_DIR", config.file("").toLocal8Bit());
    {
        MessageLog log;
        Tdmk beside;
        EXPECT_TRUE(log.shown.isEmpty());
        EXPECT_EQ(names(beside.adqRegions), QStringList{"Тамбовская обл"});
    }
    AppSettings::SetMachineValue("KLADRPath", QFileInfo(kJetKladr).absolutePath() + "/");
    {
        MessageLog log;
        Tdmk configured;
        EXPECT_EQ(names(configured.adqRegions), (QStringList{"Волгоградская обл", "Ростовская обл"}));
    }
    AppSettings::SetMachineValue("KLADRPath", empty.file(""));
    {
        MessageLog log;
        Tdmk missing;
        EXPECT_EQ(log.shown, QStringList{"16:Отсутствует файл KLADR.mdb"});
        EXPECT_TRUE(missing.TerminateRequested());
    }
    if (previous.isNull())
        qunsetenv("VELM_SYSTEM_CONFIG_DIR");
    else
        qputenv("VELM_SYSTEM_CONFIG_DIR", previous);
}

// The region list read aside, as the start-up does after its first frame: whatever the module is
// asked next waits for it and finds the same list as a list read on the spot; a module let go
// while the list is read goes cleanly.
TEST(Tdmk, RegionListReadAsideIsWaitedForByWhateverComesNext) {
    TestDir config;
    const QByteArray previous = qgetenv("VELM_SYSTEM_CONFIG_DIR");
    qputenv("VELM_SYSTEM_CONFIG_DIR", config.file("").toLocal8Bit());
    AppSettings::SetMachineValue("KLADRPath", QFileInfo(kJetKladr).absolutePath() + "/");
    struct Case {
        const char* what;
        std::function<void(Tdmk&)> next;
        bool districts;  // the next step was a query of the districts of region 34
    };
    const Case cases[] = {
        {"the list taken", [](Tdmk& d) { d.OpenRegions(); }, false},
        {"the districts asked first", [](Tdmk& d) { d.QueryDistricts("34"); }, true},
        {"the localities asked first", [](Tdmk& d) { d.QueryLocalities("34"); }, false},
        {"the list read aside twice", [](Tdmk& d) { d.OpenRegionsAside(); d.OpenRegions(); }, false},
        {"the module let go", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageLog log;
        Tdmk dmk(nullptr, true);
        EXPECT_FALSE(dmk.adqRegions.active()) << "left for later";
        dmk.OpenRegionsAside();
        if (!c.next) continue;
        c.next(dmk);
        dmk.OpenRegions();
        EXPECT_TRUE(log.shown.isEmpty()) << log.shown.join("; ").toStdString();
        ASSERT_TRUE(dmk.adqRegions.active());
        EXPECT_EQ(names(dmk.adqRegions), (QStringList{"Волгоградская обл", "Ростовская обл"}));
        if (c.districts) EXPECT_EQ(names(dmk.adqLevel1), (QStringList{"Волгоград г", "Волгоградская обл"}));
    }
    if (previous.isNull())
        qunsetenv("VELM_SYSTEM_CONFIG_DIR");
    else
        qputenv("VELM_SYSTEM_CONFIG_DIR", previous);
}
