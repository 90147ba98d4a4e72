/*
 * Checks the factor column routines on their own. Factor 12 gets FF12 when numeric, or FI12 and
 * VID12 when qualitative, in both Type3 and Analogs, and loses them again. The tests also check
 * that a failing statement is undone, that a caller's transaction decides whether the columns
 * stay, and that column names parse back to factor ids.
 */
#include "EngineDb.h"
#include "model3/engine/FactorColumns.h"
#include <gtest/gtest.h>

using namespace velm::model3;

TEST(FactorColumns, NumericAndQualitativeFactorsGetTheirColumnsInBothTablesAndLoseThemAgain) {
    struct Case {
        bool numeric;
        QStringList added;
    };
    const Case cases[] = {{true, {"FF12"}}, {false, {"FI12", "VID12"}}};
    for (const Case& c : cases) {
        EngineDb db;
        ASSERT_TRUE(AddFactorColumns(db.c, 12, c.numeric));
        for (const QString& table : {QStringLiteral("Type3"), QStringLiteral("Analogs")})
            for (const QString& column : c.added) EXPECT_TRUE(db.columns(table).contains(column)) << table.toStdString() << column.toStdString();
        ASSERT_TRUE(DropFactorColumns(db.c, 12, c.numeric));
        for (const QString& table : {QStringLiteral("Type3"), QStringLiteral("Analogs")})
            for (const QString& column : c.added) EXPECT_FALSE(db.columns(table).contains(column));
    }
}

TEST(FactorColumns, AFailingStatementLeavesNoColumnBehind) {
    EngineDb db;
    // Analogs already has VID5: the fourth statement fails, the three before it are undone.
    db.c.exec("ALTER TABLE Analogs ADD COLUMN VID5 INT");
    QString error;
    // Failure is reported by a false return and a filled error string, not by throwing.
    EXPECT_FALSE(AddFactorColumns(db.c, 5, false, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(db.columns("Type3").contains("FI5"));
    EXPECT_FALSE(db.columns("Analogs").contains("FI5"));
    EXPECT_FALSE(db.columns("Type3").contains("VID5"));
}

// The transaction t is destroyed without a commit, so the Factors row and the FF1 added inside it
// are both gone afterwards.
TEST(FactorColumns, InsideTheCallersTransactionTheColumnsFollowItsRollback) {
    EngineDb db;
    {
        velm::db::Transaction t(db.c);
        db.c.exec("INSERT INTO Factors (Name, Numeric, DataSource, Standart, Modeling) VALUES (?1, 1, 'User', 2, 0)", {"Удалённость"});
        ASSERT_TRUE(AddFactorColumns(db.c, 1, true));
    }
    EXPECT_FALSE(db.columns("Type3").contains("FF1"));
    EXPECT_EQ(db.c.scalar("SELECT COUNT(*) FROM Factors").toInt(), 0);
}

TEST(FactorColumns, ColumnNamesReadBackToTheirFactor) {
    // The prefix is read case-insensitively ("ff3" gives 3). A bare "F", a missing number,
    // trailing letters or another name give 0.
    const std::pair<QString, qint64> cases[] = {{"FF12", 12}, {"FI7", 7}, {"VID130", 130}, {"ff3", 3}, {"F12", 0}, {"FF", 0}, {"FF1x", 0}, {"SCCost", 0}};
    for (const auto& [column, id] : cases) EXPECT_EQ(FactorIdOfColumn(column), id) << column.toStdString();
    // The reverse mapping: FF for numeric, FI for qualitative.
    EXPECT_EQ(FactorValueColumn(12, true), "FF12");
    EXPECT_EQ(FactorValueColumn(7, false), "FI7");
}
