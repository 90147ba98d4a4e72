// A project made the way the program makes one: a copy of the generated template.
#include "ExpectedTables.h"
#include "VelmTestPaths.h"
#include "QtPrinting.h"
#include "TempDir.h"
#include "core/schema/ProjectSchema.h"
#include "core/schema/TemplateFile.h"
#include "platform/db/Connection.h"
#include <QDir>
#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

using velm::db::Connection;

namespace {

class ProjectFromTemplate : public ::testing::Test {
protected:
    void SetUp() override {
        // VELM_BIN_DIR is joined to "/" as a string literal, so the template is looked for in the
        // build's output folder beside the program.
        const QString templatePath = QStringLiteral(VELM_BIN_DIR "/") + velm::schema::TemplateFileName();
        ASSERT_TRUE(QFile::exists(templatePath)) << "the build writes the template beside the program";
        const QString project = dir.file(QStringLiteral("Волгоградская область.velm"));
        ASSERT_TRUE(QFile::copy(templatePath, project));
        // QFile::copy carries the template's permissions over to the copy, so owner read and write
        // are set here to let the ReadWrite open below succeed even when the template itself is
        // read-only.
        QFile::setPermissions(project, QFile::ReadOwner | QFile::WriteOwner);
        db.open(project, Connection::Mode::ReadWrite);
    }

    // Runs one query and returns the first column of every result row as text, in the order the
    // statement yields them; a query with no rows gives an empty list.
    QStringList column(const QString& sql) {
        QStringList out;
        auto st = db.prepare(sql);
        while (st.step()) out << st.text(0);
        return out;
    }

    TestDir dir;
    Connection db;
};

TEST_F(ProjectFromTemplate, HasEveryTableAndColumnOfTheReference) {
    QSet<QString> expectedNames;
    for (const ExpectedTable& table : ExpectedTables()) {
        SCOPED_TRACE(table.name.toStdString());
        expectedNames << table.name;
        auto st = db.prepare(QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1)"));
        st.bind(1, table.name);
        // i is declared outside the loop so that after it ends the number of columns seen can be
        // compared with the reference, which catches columns the template lacks.
        size_t i = 0;
        for (; st.step(); ++i) {
            // ASSERT stops the test at the first column beyond the reference, before table.columns
            // would be indexed out of range.
            ASSERT_LT(i, table.columns.size()) << "extra column " << st.text(0).toStdString();
            const ExpectedColumn& want = table.columns[i];
            EXPECT_EQ(st.text(0), want.name);
            EXPECT_EQ(st.text(1), ExpectedDeclaredType(want)) << want.name.toStdString();
            EXPECT_EQ(st.int64(3) > 0, want.key) << want.name.toStdString() << " key";
            // A column is expected NOT NULL when it is required, or when it is a key that is not
            // autonumber; yesno columns are also expected NOT NULL. So an autonumber key that is
            // not marked required must be nullable.
            const bool mustHaveValue = want.required || (want.key && want.typeWord != QLatin1String("autonumber"));
            EXPECT_EQ(st.int64(2) != 0, mustHaveValue || want.typeWord == QLatin1String("yesno"))
                << want.name.toStdString() << " not null";
        }
        EXPECT_EQ(i, table.columns.size()) << "missing columns";
    }
    // sqlite_sequence is left out because SQLite creates it on its own for AUTOINCREMENT tables,
    // so it never appears in the reference.
    const QStringList tables = column(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' ORDER BY name"));
    // Comparing sets ignores order, and any table found in only one of the two lists fails this
    // check.
    EXPECT_EQ(QSet<QString>(tables.begin(), tables.end()), expectedNames);
}

TEST_F(ProjectFromTemplate, CarriesTheSchemaVersion) {
    EXPECT_EQ(velm::schema::ReadSchemaVersion(db), velm::schema::kSchemaVersion);
    // This second check keeps a version of 0 from passing the equality above.
    EXPECT_GT(velm::schema::kSchemaVersion, 0);
}

TEST_F(ProjectFromTemplate, ListsEveryOperationTheProgramRecords) {
    // The names must all be listed in Operations, and the counts must match; together these mean
    // Operations holds exactly these 34 names with no extra or duplicate rows.
    const QStringList recorded = {
        "tbAdd",        "tbDelete",      "tbDeleteAll",     "tbEdit",          "tbModify",       "tbLoadExcel",
        "tbExportExcel", "tbLoadXML",    "tbSaveXML",       "tbSaveSCXML",     "tbSaveFDXML",    "tbCalcSpecificCost",
        "tbCalcSCCost", "tbCalcCost",    "tbSSInfo",        "tbAddGroup",      "tbEditGroupName", "tbDelGroup",
        "tbAddFactor",  "tbEditFactor",  "tbDelFactor",     "tbEnterRange",    "tbBuildGroups",  "tbDelBreak",
        "tbAddRange",   "tbDelRange",    "cbEtalon",        "cbStatModeling",  "rbLinModel",     "rbMulModel",
        "rbExpModel",   "frmNewDB",      "frmLoadOKS",      "frmLoadXML",
    };
    const QStringList listed = column(QStringLiteral("SELECT ProgName FROM Operations"));
    for (const QString& name : recorded) EXPECT_TRUE(listed.contains(name)) << name.toStdString();
    EXPECT_EQ(listed.size(), recorded.size());
    // NULL and the empty string both count as a missing OpName, so every operation needs readable
    // text.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM Operations WHERE OpName IS NULL OR OpName = ''")).toInt(), 0);
}

TEST_F(ProjectFromTemplate, ListsThePageActionsAndTheObjectsCommandsPass) {
    const QStringList pageActions = {
        "aParcels",     "aParcelsTotal", "aType1",        "aType1Calc",     "aType2",    "aType2Calc",
        "aFactorsData", "aType3Calc",    "aType4",        "aType4Calc",     "aType5",    "aType5Calc",
        "aType6",       "aType6Calc",    "aType7",        "aType7Calc",     "aAgroZone", "aRegPochvy",
        "aVegetableCost", "aZors",       "aZatraty",      "aZorPochvy",     "aZorSevooborot", "aZorSevooborot2",
        "aZorPochvyUPKS", "aYields",     "aValDoxod",     "aZatrVU",        "aFactors",  "aAnalogs",
        "aGroups",      "aParcelsSt3",   "aStatInfo",     "aStatInfo2",     "aStatInfo3",
    };
    // These names are not page actions but are still expected in Objects. With 35 page actions
    // that makes 38 expected rows.
    const QStringList passedByCommands = {"aNewBase", "aProperties_", "frmEcoInd"};
    // Dialogs and file commands leave the object of the page that stays visible.
    const QStringList notListed = {"aNew", "aOpen", "aSaveAs", "aCompress", "aProperties", "aUsers",
                                   "aUserChange", "aHistory", "aExit", "aDistrSCCostXML", "aFdXML"};
    const QStringList listed = column(QStringLiteral("SELECT ProgName FROM Objects"));
    for (const QString& name : pageActions + passedByCommands) EXPECT_TRUE(listed.contains(name)) << name.toStdString();
    // Together with the size check below, this pins Objects to exactly the page actions plus the
    // command-passed names.
    for (const QString& name : notListed) EXPECT_FALSE(listed.contains(name)) << name.toStdString();
    EXPECT_EQ(listed.size(), pageActions.size() + passedByCommands.size());
}

TEST_F(ProjectFromTemplate, HoldsTheSixteenEvaluationCropsInOrder) {
    // The rows are ordered by ID, so the comparison below checks the crops' ID order as well as
    // their names.
    const QStringList crops = column(QStringLiteral("SELECT Name FROM Vegetables ORDER BY ID"));
    const QStringList expected = {
        "Пшеница озимая", "Ячмень",           "Пшеница яровая",   "Рожь",
        "Картофель",      "Многолетние травы", "Однолетние травы", "Кукуруза на силос",
        "Кукуруза на зерно", "Лен-долгунец",   "Сахарная свекла",  "Подсолнечник",
        "Соя",            "Чистый пар",       "Сенокос",          "Пастбище",
    };
    EXPECT_EQ(crops, expected);
    // With sixteen names, a minimum ID of 1 and a maximum of 16 pin the range to 1..16.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT min(ID) || '-' || max(ID) FROM Vegetables")).toString(), "1-16");
}

TEST_F(ProjectFromTemplate, HoldsTheProjectVariableDefaults) {
    // Looks up one variable by exact, case-sensitive name. A missing row gives an invalid
    // QVariant, which the checks below use to tell an absent variable from an empty one.
    auto var = [&](const char* name) {
        return db.scalar(QStringLiteral("SELECT VarValue FROM ProjectData2 WHERE VarName = ?1 COLLATE BINARY"),
                         {QString::fromLatin1(name)});
    };
    EXPECT_EQ(var("LenSCCost").toString(), "4");
    EXPECT_EQ(var("LenCost").toString(), "4");
    EXPECT_EQ(var("XMLDateFmt").toString(), "ГГГГ-ММ-ДД");
    EXPECT_EQ(var("nMinFields").toString(), "6");
    EXPECT_EQ(var("nMaxFields").toString(), "10");
    bool isNumber = false;
    // TypeCost6 is checked only as an integer from 0 to 3, not as a fixed value. Text that is not
    // a number, such as "", leaves isNumber false and fails.
    const int rule = var("TypeCost6").toString().toInt(&isNumber);
    EXPECT_TRUE(isNumber && rule >= 0 && rule <= 3) << "the type-6 rule is read as an integer";
    for (const char* empty : {"KLADR", "PP", "KK", "EnterCost6", "EnterSCCost6", "SenderName", "DivideXMLReg"}) {
        // A missing row fails here first, so the empty-string check below applies only to rows
        // that exist.
        EXPECT_TRUE(var(empty).isValid()) << empty << " has a row";
        EXPECT_EQ(var(empty).toString(), "") << empty;
    }
    // No built-in passwords; nothing writes UseEnterSCCost6.
    for (const char* absent : {"admin", "user", "UseEnterSCCost6"}) EXPECT_FALSE(var(absent).isValid()) << absent;
}

TEST_F(ProjectFromTemplate, LeavesProjectAndCoefficientTablesEmpty) {
    for (const char* table : {"Parcels", "Type1", "Logs", "Zors", "ZorPochvy", "Factors", "KoefK1", "KoefK11",
                              "T5_1", "T5_18", "Uravnenia", "MSostav", "Pochvy", "FdFields"})
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM ") + velm::db::quoteIdentifier(table)).toInt(), 0)
            << table;
}

TEST_F(ProjectFromTemplate, CarriesTheFisherCriticalValues) {
    // The upper 5 % point of F(3, 16) as printed in the statistical tables.
    EXPECT_NEAR(db.scalar(QStringLiteral("SELECT K3 FROM Fisher WHERE NM1 = 16")).toDouble(), 3.2389, 1e-4);
    // Only a lower bound on the row count, so a truncated table fails without tying the test to an
    // exact size.
    EXPECT_GT(db.scalar(QStringLiteral("SELECT count(*) FROM Fisher")).toInt(), 300);
}

}  // namespace

namespace {

// WriteTemplate is checked three ways: over a file that is not a database, over a file left in
// write-ahead mode, and into a folder that does not exist.
TEST(TemplateWriting, ReplacesAnOldFileAndLeavesNothingBehindOnFailure) {
    TestDir dir;
    const QString path = dir.file(QStringLiteral("Dediroz.mdb"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Plain text at the target means the write has to replace the file rather than open it as
        // a database.
        old.write("not a database");
    }
    velm::schema::WriteTemplate(path);
    {
        Connection db(path, Connection::Mode::ReadOnly);
        EXPECT_EQ(velm::schema::ReadSchemaVersion(db), velm::schema::kSchemaVersion);
        // Journal mode "delete" needs no -wal file beside the template, so copying the single file
        // is enough.
        EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), "delete") << "copied as one file";
    }
    // Only the template remains in the folder, with no journal, log or work file left behind by
    // the write.
    EXPECT_EQ(QDir(dir.dir.path()).entryList(QDir::Files), QStringList{"Dediroz.mdb"});

    // A template once opened as a project is in write-ahead mode: written again, it leaves that
    // mode, so that a user who may only read the program's folder reads it without a log beside it.
    { Connection opened(path, Connection::Mode::ReadWrite); }
    velm::schema::WriteTemplate(path);
    {
        Connection db(path, Connection::Mode::ReadOnly);
        EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), "delete")
            << "written over one in write-ahead mode";
    }
    EXPECT_EQ(QDir(dir.dir.path()).entryList(QDir::Files), QStringList{"Dediroz.mdb"});

    const QString unreachable = dir.file(QStringLiteral("no-such-folder/Dediroz.mdb"));
    // The parent folder is missing, so the write must throw DbError; the listing below includes
    // folders, so even a created no-such-folder would fail it.
    EXPECT_THROW(velm::schema::WriteTemplate(unreachable), velm::db::DbError);
    EXPECT_EQ(QDir(dir.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Dediroz.mdb"});
}

}  // namespace
