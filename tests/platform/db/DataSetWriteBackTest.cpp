// Writing records back: tables by rowid, joined queries through each field's table, column and key.
#include "DbFixture.h"

using namespace velm::db;

namespace {

// Each test gets the fixture's freshly seeded database and an unopened soil-row dataset.
class WriteBack : public DbFixture {
protected:
    // The write target is set after open and looked up by field name. Columns of ZorPochvy go to
    // the update table; ZorsName goes to Zors.
    void openSoilRows() {
        soils.setSql(kSoilRowsSql);
        soils.setUpdateTable("ZorPochvy");
        soils.open();
        // The land user's name is stored in its own table, found by the row's ZorID.
        soils["ZorsName"].setWriteTarget({"Zors", "Name", {"ID"}, {"ZorID"}});
    }
    // Dataset on the fixture's connection, named "adsZorPochvy".
    DataSet soils{&conn, "adsZorPochvy"};
};

}  // namespace

// Key (1,2) is the seeded row with Area 4.25. Its region is RegPochvy 2, so Code reads К2. Cost is
// a computed expression.
TEST_F(WriteBack, JoinedQueryWritesEachFieldThroughItsMap) {
    openSoilRows();
    ASSERT_EQ(soils.recordCount(), 3);
    ASSERT_TRUE(soils.locate("ZorID;RegPochvaID", QVariantList{1, 2}));
    EXPECT_EQ(soils["Code"].asString(), "К2");
    EXPECT_TRUE(soils["Area"].canModify());
    EXPECT_FALSE(soils["Cost"].canModify()) << "an expression has no column to write to";

    soils.edit();
    soils["Area"].setValue(5.5);
    soils["ZorsName"].setValue(QString("Колхоз Рассвет"));
    // Area is written to the ZorPochvy row with key (1,2,1). The name is written to Zors row 1,
    // found through the record's ZorID of 1.
    ASSERT_TRUE(soils.post());
    EXPECT_EQ(scalar("SELECT Area FROM ZorPochvy WHERE ZorID = 1 AND RegPochvaID = 2 AND AgroZoneNo = 1").toDouble(), 5.5);
    EXPECT_EQ(scalar("SELECT Name FROM Zors WHERE ID = 1").toString(), "Колхоз Рассвет");
    // Row (1,1,1) keeps its seeded 10.5.
    EXPECT_EQ(scalar("SELECT Area FROM ZorPochvy WHERE ZorID = 1 AND RegPochvaID = 1").toDouble(), 10.5)
        << "only the row with the record's key is written";

    // Code comes from RegPochvy and has no write target, so the post throws. The dataset stays in
    // Edit until cancel.
    soils.edit();
    soils["Code"].setValue(QString("Х9"));
    EXPECT_THROW(soils.post(), FieldError) << "a joined column without a map is not silently dropped";
    EXPECT_EQ(soils.state(), DataSetState::Edit);
    soils.cancel();
}

// The seeded row (2,1,2), with Area 7, is found by its old key and becomes (1,1,3). ZorsName then
// reads land user 1's name, and the count stays 3.
TEST_F(WriteBack, KeyChangeIsWrittenByTheOldKey) {
    openSoilRows();
    ASSERT_TRUE(soils.locate("ZorID;RegPochvaID;AgroZoneNo", QVariantList{2, 1, 2}));
    soils.edit();
    soils["AgroZoneNo"].setValue(3);
    soils["ZorID"].setValue(1);
    ASSERT_TRUE(soils.post());
    EXPECT_FALSE(scalar("SELECT 1 FROM ZorPochvy WHERE ZorID = 2 AND RegPochvaID = 1 AND AgroZoneNo = 2").isValid());
    EXPECT_EQ(scalar("SELECT Area FROM ZorPochvy WHERE ZorID = 1 AND RegPochvaID = 1 AND AgroZoneNo = 3").toDouble(), 7.0);
    EXPECT_EQ(soils["ZorsName"].asString(), "Колхоз Заря") << "joined columns are read again after the post";
    EXPECT_EQ(soils.recordCount(), 3);
}

// A null ZorID breaks NOT NULL. The edit buffer keeps 99 and no row is written.
TEST_F(WriteBack, FailedWriteKeepsTheEditAndChangesNothing) {
    openSoilRows();
    soils.edit();
    soils["Area"].setValue(99.0);
    soils["ZorID"].setValue(QVariant());  // NOT NULL column
    EXPECT_THROW(soils.post(), DbError);
    EXPECT_EQ(soils.state(), DataSetState::Edit);
    EXPECT_EQ(soils["Area"].asFloat(), 99.0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ZorPochvy WHERE Area = 99").toInt(), 0);

    // Both tables of one post are written in one transaction: a failing second write undoes the first.
    soils["ZorID"].setValue(1);
    // The trigger aborts any update of Zors.Name. This makes the Zors write of the next post fail
    // after the ZorPochvy write.
    conn.exec("CREATE TRIGGER no_rename BEFORE UPDATE OF Name ON Zors BEGIN SELECT RAISE(ABORT, 'Zors is locked'); END");
    soils["ZorsName"].setValue(QString("Новое"));
    EXPECT_THROW(soils.post(), DbError);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ZorPochvy WHERE Area = 99").toInt(), 0);
}

// The new row (2,2,1) is written to ZorPochvy. After the post, its joined columns show RegPochvy 2
// and Zors 2. deleteRecord then removes that same row.
TEST_F(WriteBack, InsertAndDeleteThroughTheUpdateTable) {
    openSoilRows();
    ASSERT_TRUE(soils.append());
    soils["ZorID"].setValue(2);
    soils["RegPochvaID"].setValue(2);
    soils["AgroZoneNo"].setValue(1);
    soils["Area"].setValue(3.0);
    ASSERT_TRUE(soils.post());
    EXPECT_EQ(soils.recordCount(), 4);
    EXPECT_EQ(soils["Code"].asString(), "К2") << "the new row shows its joined columns";
    EXPECT_EQ(soils["ZorsName"].asString(), "ООО Ёлочка");
    EXPECT_EQ(scalar("SELECT Area FROM ZorPochvy WHERE ZorID = 2 AND RegPochvaID = 2").toDouble(), 3.0);

    ASSERT_TRUE(soils.deleteRecord());
    EXPECT_EQ(soils.recordCount(), 3);
    EXPECT_FALSE(scalar("SELECT 1 FROM ZorPochvy WHERE ZorID = 2 AND RegPochvaID = 2").isValid());
}

// This query has no update table and is written by Parcels.ID. ZorName cannot be written because
// Zors.ID is not selected.
TEST_F(WriteBack, KeyedQueryWritesByItsKeyAndKeepsItsWindowsFresh) {
    DataSet plots(&conn, "adsParcels");
    plots.setSql("SELECT Parcels.ID, Parcels.Name, Parcels.Area, Parcels.Area * 2 AS Twice, Zors.Name AS ZorName\n"
                 "FROM Parcels LEFT JOIN Zors ON Zors.ID = Parcels.CalcNo\nWHERE Parcels.ID > 0");
    plots.open();
    EXPECT_TRUE(plots.isWindowed());
    EXPECT_FALSE(plots["ZorName"].canModify()) << "the joined table's key is not in the result";
    plots.setRecNo(4);
    plots.edit();
    plots["Area"].setValue(45.0);
    ASSERT_TRUE(plots.post());
    // Twice is reread as 45 × 2 = 90.
    EXPECT_EQ(plots["Twice"].asFloat(), 90.0) << "expressions are read again";
    EXPECT_EQ(scalar("SELECT Area FROM Parcels WHERE ID = 4").toDouble(), 45.0);
    // Moving away and back reads record 4 again and shows the stored 45.
    plots.first();
    plots.setRecNo(4);
    EXPECT_EQ(plots["Area"].asFloat(), 45.0);

    // After five seeded parcels, AUTOINCREMENT gives the new one ID 6, and it becomes record 6.
    plots.append();
    plots["Name"].setValue(QString("новый"));
    ASSERT_TRUE(plots.post());
    EXPECT_EQ(plots["ID"].asInteger(), 6);
    EXPECT_EQ(plots.recNo(), 6);
}

// ZorPochvy has no rowid, so the row is found by its key triple (1,2,1). Only that row gets ZOR 7,
// and the delete leaves 2 of the 3 rows.
TEST_F(WriteBack, TableWithoutRowidIsWrittenByItsPrimaryKey) {
    DataSet t(&conn, "adtZorPochvy");
    t.setTableName("ZorPochvy");
    t.open();
    ASSERT_FALSE(t.isWindowed());
    ASSERT_TRUE(t.locate("ZorID;RegPochvaID;AgroZoneNo", QVariantList{1, 2, 1}));
    t.edit();
    t["ZOR"].setValue(7);
    ASSERT_TRUE(t.post());
    EXPECT_EQ(scalar("SELECT ZOR FROM ZorPochvy WHERE ZorID = 1 AND RegPochvaID = 2").toInt(), 7);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ZorPochvy WHERE ZOR = 7").toInt(), 1);
    ASSERT_TRUE(t.deleteRecord());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ZorPochvy").toInt(), 2);
}
