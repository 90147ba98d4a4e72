// How a database made by CreateProjectSchema() behaves where SQLite alone would differ
// from the column types of the valuation database.
#include "QtPrinting.h"
#include "TempDir.h"
#include "core/schema/ProjectSchema.h"
#include "core/schema/ProjectTables.h"
#include "core/schema/SchemaSql.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include <gtest/gtest.h>

using velm::db::Connection;
using velm::db::DbError;
using namespace velm::schema;

namespace {

// Each check gets a new file database in its own folder, with the whole schema created by SetUp.
// db is declared after dir, so it is destroyed first, while the folder still exists.
class NewSchema : public ::testing::Test {
protected:
    void SetUp() override {
        db.open(dir.file(QStringLiteral("project.velm")), Connection::Mode::ReadWriteCreate);
        CreateProjectSchema(db);
    }
    int count(const QString& sql) { return db.scalar(sql).toInt(); }
    // Land user 1, soil variety 1 of soil type 171, sub-zone 1, cost set 1.
    void AddSoilRowParents() {
        db.exec(QStringLiteral("INSERT INTO Zors (ID, Name) VALUES (1, 'СПК Заря')"));
        db.exec(QStringLiteral("INSERT INTO Pochvy (ID, Name) VALUES (171, 'Чернозём')"));
        db.exec(QStringLiteral("INSERT INTO RegPochvy (ID, Code, PochvaID) VALUES (1, 'Ч1', 171)"));
        db.exec(QStringLiteral("INSERT INTO AgroZones (No) VALUES (1)"));
        db.exec(QStringLiteral("INSERT INTO Zatraty (ID, Name) VALUES (1, 'Зерновые')"));
    }
    // The message of the write that the database refuses.
    QString refusal(const QString& sql) {
        // Returns an empty string when the write succeeds; exceptions other than DbError pass
        // through to the caller.
        try {
            db.exec(sql);
        } catch (const DbError& e) {
            return QString::fromStdString(e.what());
        }
        return QString();
    }
    QVariant value(const QString& sql) { return db.scalar(sql); }

    TestDir dir;
    Connection db;
};

// A second CreateProjectSchema must throw SchemaError and leave the object count, the Segments row
// and the version as they were, with no transaction left open.
TEST_F(NewSchema, SecondCreationIsRefusedAndChangesNothing) {
    const int objects = count(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    db.exec(QStringLiteral("INSERT INTO Segments (NameVRI) VALUES ('Жилая застройка')"));
    EXPECT_THROW(CreateProjectSchema(db), SchemaError);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM sqlite_master")), objects);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Segments")), 1);
    EXPECT_EQ(ReadSchemaVersion(db), kSchemaVersion);
    EXPECT_FALSE(db.inTransaction());
}

// A database that already has a table the schema does not define is refused before anything is
// written, and its version reads as 0.
TEST(SchemaCreation, RefusesADatabaseThatHoldsOtherTables) {
    Connection db(QString(), Connection::Mode::Memory);
    db.exec(QStringLiteral("CREATE TABLE Buildings (ID INTEGER)"));
    EXPECT_THROW(CreateProjectSchema(db), SchemaError);
    EXPECT_FALSE(db.tableExists(QStringLiteral("Parcels")));
    EXPECT_EQ(ReadSchemaVersion(db), 0);
}

// Columns are compared by position, so the column order of ProjectTables() must match the order
// the database reports.
TEST_F(NewSchema, DescriptionMatchesTheDatabase) {
    for (const TableDef& table : ProjectTables()) {
        SCOPED_TRACE(table.name.toStdString());
        const std::vector<ColumnDef> read = ReadTableColumns(db, table.name);
        ASSERT_EQ(read.size(), table.columns.size());
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].name, table.columns[i].name);
            EXPECT_EQ(read[i].type, table.columns[i].type) << read[i].name.toStdString();
            EXPECT_EQ(read[i].size, table.columns[i].size) << read[i].name.toStdString();
            EXPECT_EQ(read[i].required, table.columns[i].required) << read[i].name.toStdString();
        }
    }
    EXPECT_TRUE(ReadTableColumns(db, QStringLiteral("NoSuchTable")).empty());
    // The lookup is given lower-case names and still finds CadastrToKLADR.KLADR, so
    // FindProjectColumn ignores case.
    const ColumnDef* kladr = FindProjectColumn(QStringLiteral("cadastrtokladr"), QStringLiteral("kladr"));
    ASSERT_NE(kladr, nullptr);
    EXPECT_EQ(kladr->size, 13) << "holds a 13-digit district code";
}

// Zatraty ID 1 already exists from AddSoilRowParents, so ID 2 is used. 1234.567891 rounds at the
// fourth decimal to 1234.5679, while the integer 5 and the NULL stay as written.
TEST_F(NewSchema, CurrencyKeepsFourFractionalDigits) {
    AddSoilRowParents();
    // Writers print numbers into SQL with six decimals; the stored value has four.
    db.exec(QStringLiteral("INSERT INTO Zatraty (ID, Name, ZV1, ZV2, ZU16) VALUES (2, 'Набор', 1234.567891, 5, NULL)"));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT ZV1 FROM Zatraty WHERE ID = 2")).toDouble(), 1234.5679);
    EXPECT_EQ(value(QStringLiteral("SELECT ZV2 FROM Zatraty WHERE ID = 2")).toInt(), 5);
    EXPECT_TRUE(value(QStringLiteral("SELECT ZU16 FROM Zatraty WHERE ID = 2")).isNull());

    db.exec(QStringLiteral("INSERT INTO ZorPochvy (ZorID, RegPochvaID, AgroZoneNo, Area) VALUES (1, 1, 1, 2.5)"));
    // 98765.432149 drops "49" and rounds down to 98765.4321; the double column Area is not
    // rounded.
    db.exec(QStringLiteral("UPDATE ZorPochvy SET SCCost = 98765.432149 WHERE ZorID = 1"));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT SCCost FROM ZorPochvy")).toDouble(), 98765.4321);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT Area FROM ZorPochvy")).toDouble(), 2.5) << "doubles untouched";

    db.exec(QStringLiteral("INSERT INTO Parcels3St (GroupID, MarketCost) VALUES (7, NULL)"));
    auto st = db.prepare(QStringLiteral("UPDATE Parcels3St SET MarketCost = ?1"));
    // A bound parameter is rounded as well: 0.33333333 becomes 0.3333, so the rounding does not
    // depend on the value being an SQL literal.
    st.bind(1, 0.33333333).exec();
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT MarketCost FROM Parcels3St")).toDouble(), 0.3333);
}

TEST_F(NewSchema, YesNoIsNeverEmptyAndTrueIsOne) {
    db.exec(QStringLiteral("INSERT INTO Factors (Name) VALUES ('Расстояние до центра')"));
    db.exec(QStringLiteral("INSERT INTO Factors (Name, Numeric, Modeling) VALUES ('Газ', NULL, TRUE)"));
    // The omitted value and the explicit NULL both became FALSE, which gives a count of 2.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Factors WHERE Numeric = FALSE")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Factors WHERE Modeling = TRUE")), 1);
    // Only FALSE and TRUE are stored, so -1 is refused.
    EXPECT_THROW(db.exec(QStringLiteral("UPDATE Factors SET Numeric = -1")), DbError);
}

TEST_F(NewSchema, DeletingAPlotDeletesItsCalculationTypeRow) {
    db.exec(QStringLiteral("INSERT INTO Parcels (ID, CadastralNo2, CalcNo) VALUES (1, '34:01:0000001:1', 3), "
                           "(2, '34:01:0000001:2', 5)"));
    db.exec(QStringLiteral("INSERT INTO Type3 (ParcelID) VALUES (1)"));
    db.exec(QStringLiteral("INSERT INTO Type5 (ParcelID, CalcNote) VALUES (2, 'по смежным')"));
    // Deleting plot 1 removes its Type3 row and leaves plot 2's Type5 row.
    db.exec(QStringLiteral("DELETE FROM Parcels WHERE ID = 1"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Type3")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Type5")), 1);
    EXPECT_THROW(db.exec(QStringLiteral("INSERT INTO Type1 (ParcelID) VALUES (99)")), DbError) << "no such plot";
    // ParcelID is the key of Type5, so a second row for plot 2 is refused.
    EXPECT_THROW(db.exec(QStringLiteral("INSERT INTO Type5 (ParcelID) VALUES (2)")), DbError) << "one row per plot";
}

TEST_F(NewSchema, SoilReferencesNameTheTableOfTheMissingRow) {
    AddSoilRowParents();
    const QString row = QStringLiteral("INSERT INTO ZorPochvy (ZorID, RegPochvaID, AgroZoneNo, ZatratyID) VALUES ");
    // A NULL ZatratyID is accepted, so a cost set can be chosen later.
    db.exec(row + QStringLiteral("(1, 1, 1, NULL)"));  // no cost set chosen yet
    struct Case {
        const char* sql;
        const char* table;
    } cases[] = {
        {"INSERT INTO ZorPochvy (ZorID, RegPochvaID, AgroZoneNo) VALUES (1, 2, 1)", "RegPochvy"},
        {"UPDATE ZorPochvy SET AgroZoneNo = 5", "AgroZones"},
        {"UPDATE ZorPochvy SET ZatratyID = 0", "Zatraty"},
        {"INSERT INTO RegPochvy (Code, PochvaID) VALUES ('X', 999)", "Pochvy"},
        {"UPDATE RegPochvy SET LitologyID = 2", "Litology"},
        {"UPDATE RegPochvy SET PriznakPrigodnID = 1", "PriznakiPrigodn"},
    };
    for (const Case& c : cases) {
        const QString message = refusal(QString::fromUtf8(c.sql));
        // Each refusal must carry the message that names the parent table whose row is missing,
        // such as AgroZones for sub-zone 5.
        EXPECT_EQ(message, MissingParentMessage(QString::fromLatin1(c.table))) << c.sql;
    }
    // ZatratyID 1 exists, so this update succeeds and refusal() gives back an empty string.
    EXPECT_EQ(refusal(QStringLiteral("UPDATE ZorPochvy SET ZatratyID = 1, Area = 3")), "");
    EXPECT_THROW(db.exec(row + QStringLiteral("(7, 1, 1, NULL)")), DbError) << "no such land user";
}

TEST_F(NewSchema, DeletingALandUserDeletesItsSoilRows) {
    AddSoilRowParents();
    db.exec(QStringLiteral("INSERT INTO Zors (ID, Name) VALUES (2, 'ООО Нива')"));
    db.exec(QStringLiteral("INSERT INTO ZorPochvy (ZorID, RegPochvaID, AgroZoneNo) VALUES (1, 1, 1), (2, 1, 1)"));
    db.exec(QStringLiteral("DELETE FROM Zors WHERE ID = 1"));
    // Only land user 2's soil row remains after land user 1 is deleted.
    EXPECT_EQ(value(QStringLiteral("SELECT group_concat(ZorID) FROM ZorPochvy")).toString(), "2");
}

TEST_F(NewSchema, RequiredColumnsRefuseEmptyValues) {
    // CadastralNo2 is required and is left out here.
    EXPECT_THROW(db.exec(QStringLiteral("INSERT INTO Parcels (KLADR) VALUES ('3400000000000')")), DbError);
    // VarName is the key and is left out here.
    EXPECT_THROW(db.exec(QStringLiteral("INSERT INTO ProjectData2 (VarValue) VALUES ('x')")), DbError);
    AddSoilRowParents();
    // AgroZoneNo is part of the key and is left out here.
    EXPECT_THROW(db.exec(QStringLiteral("INSERT INTO ZorPochvy (ZorID, RegPochvaID) VALUES (1, 1)")), DbError);
}

TEST_F(NewSchema, TextComparesWithoutCaseInEveryAlphabet) {
    db.exec(QStringLiteral("INSERT INTO Pochvy (ID, Name) VALUES (1, 'Чернозём обыкновенный'), (2, 'Аллювиальная')"));
    // 'Ё' and the other Cyrillic capitals compare equal to their lower-case forms.
    EXPECT_EQ(count(QStringLiteral("SELECT ID FROM Pochvy WHERE Name = 'ЧЕРНОЗЁМ ОБЫКНОВЕННЫЙ'")), 1);
    // Ordering by Name puts 'Аллювиальная' (ID 2) before 'Чернозём' (ID 1).
    EXPECT_EQ(value(QStringLiteral("SELECT group_concat(ID) FROM (SELECT ID FROM Pochvy ORDER BY Name)")).toString(),
              "2,1");
    // Names are keys without case, as the original engine kept them.
    db.exec(QStringLiteral("INSERT INTO ProjectData2 (VarName, VarValue) VALUES ('LenCost', '4')"));
    // 'LENCOST' counts as the same key as 'LenCost', so the insert is refused.
    EXPECT_THROW(db.exec(QStringLiteral("INSERT INTO ProjectData2 (VarName, VarValue) VALUES ('LENCOST', '2')")),
                 DbError);
    // A lookup that must respect case says so.
    EXPECT_FALSE(db.scalar(QStringLiteral("SELECT 1 FROM ProjectData2 WHERE VarName = 'lencost' COLLATE BINARY"))
                     .isValid());
}

TEST_F(NewSchema, AutonumbersAreNotReused) {
    db.exec(QStringLiteral("INSERT INTO Zors (Name) VALUES ('СПК Заря'), ('ООО Нива')"));
    db.exec(QStringLiteral("DELETE FROM Zors WHERE ID = 2"));
    db.exec(QStringLiteral("INSERT INTO Zors (Name) VALUES ('КФХ Колос')"));
    // IDs 1 and 2 were given out and 2 was deleted; the new row gets 3, not 2. count() here
    // returns that ID.
    EXPECT_EQ(count(QStringLiteral("SELECT ID FROM Zors WHERE Name = 'КФХ Колос'")), 3);
}

TEST_F(NewSchema, FactorColumnsComeAndGoAtRunTime) {
    db.exec(QStringLiteral("INSERT INTO Parcels (ID, CadastralNo2) VALUES (1, '34:01:0000001:1')"));
    db.exec(QStringLiteral("INSERT INTO Type3 (ParcelID) VALUES (1)"));
    db.exec(QStringLiteral("ALTER TABLE Type3 ADD COLUMN FF5 DOUBLE"));
    db.exec(QStringLiteral("ALTER TABLE Type3 ADD COLUMN VID6 INTEGER"));
    const auto columns = ReadTableColumns(db, QStringLiteral("Type3"));
    // ParcelID plus the two added columns; DOUBLE reads back as Double and INTEGER as Long.
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[1].type, ColumnType::Double);
    EXPECT_EQ(columns[2].type, ColumnType::Long);
    db.exec(QStringLiteral("ALTER TABLE Type3 DROP COLUMN FF5"));
    db.exec(QStringLiteral("ALTER TABLE Type3 DROP COLUMN VID6"));
    EXPECT_EQ(db.columnNames(QStringLiteral("Type3")), QStringList{"ParcelID"});
    // Dropping both columns keeps the existing row.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Type3")), 1);
}

// Case and spaces inside the parentheses are tolerated. An empty type reads as LongBinary, an
// unknown integer type as Long, and REAL and FLOAT as Double.
TEST(DeclaredTypes, ReadBackKindAndWidth) {
    struct Case {
        const char* declared;
        ColumnType type;
        int size;
    } cases[] = {
        {"VARCHAR(40)", ColumnType::Text, 40},   {"varchar ( 13 )", ColumnType::Text, 13},
        {"TEXT", ColumnType::Memo, 0},           {"INTEGER", ColumnType::Long, 0},
        {"SMALLINT", ColumnType::Short, 0},      {"TINYINT", ColumnType::Byte, 0},
        {"DOUBLE", ColumnType::Double, 0},       {"REAL", ColumnType::Double, 0},
        {"DECIMAL(19,4)", ColumnType::Currency, 0}, {"BOOLEAN", ColumnType::YesNo, 0},
        {"DATETIME", ColumnType::DateTime, 0},   {"BLOB", ColumnType::LongBinary, 0},
        {"", ColumnType::LongBinary, 0},         {"UNSIGNED BIG INT", ColumnType::Long, 0},
        {"FLOAT", ColumnType::Double, 0},
    };
    for (const Case& c : cases) {
        const ParsedType parsed = ParseDeclaredType(QString::fromLatin1(c.declared));
        EXPECT_EQ(parsed.type, c.type) << c.declared;
        EXPECT_EQ(parsed.size, c.size) << c.declared;
    }
}

}  // namespace
