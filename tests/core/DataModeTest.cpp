#include "ProjectFixture.h"
#include "core/ProjectVars.h"
#include <QFile>
#include <gtest/gtest.h>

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
    EXPECT_EQ(f.shown[0], "Ошибка при соединении с базой кадастровой оценки.");
    EXPECT_EQ(f.kinds[0], MB_ERROR);
    EXPECT_FALSE(SoilCostsCalculated || Type1CostsCalculated || Type3CostsCalculated);
    EXPECT_FALSE(dm->Connected());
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
        EXPECT_THROW(f.open(), std::exception);
        EXPECT_TRUE(dm->Connected());  // the failure reaches the caller with the connection open
    }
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
