// Moving through a dataset: Locate, filters, order, RecNo after re-opening, large results read
// in windows, fields added at run time, observers and record peeks.
#include "DbFixture.h"
#include "platform/db/DataSetHelpers.h"
#include "platform/db/DataSource.h"

using namespace velm::db;

namespace {

class Navigation : public DbFixture {};

// Leaves the cursor at eof, so callers find the dataset at its end afterwards.
QStringList names(DataSet& ds) {
    QStringList out;
    for (ds.first(); !ds.eof(); ds.next()) out << ds["Name"].asString();
    return out;
}

// Logs each notification as a short tag in order. recordChanged adds the field name, or nothing
// when no field is passed, and scrolled adds the distance.
struct RecordingObserver : DataSetObserver {
    QStringList seen;
    void activeChanged(DataSet&) override { seen << "active"; }
    void dataSetChanged(DataSet&) override { seen << "dataset"; }
    void recordChanged(DataSet&, Field* f) override { seen << "record:" + (f ? f->fieldName() : QString()); }
    void scrolled(DataSet&, int d) override { seen << QString("scrolled:%1").arg(d); }
    void stateChanged(DataSet&) override { seen << "state"; }
};

}  // namespace

// Runs the same Locate cases on a windowed table and a whole-read query; both must agree on the
// found recNo and on Cyrillic case folding, ё and Ё included.
TEST_F(Navigation, LocateFoldsCyrillicCaseInWindowedAndWholeResults) {
    DataSet windowed(&conn, "adtParcels");
    windowed.setTableName("Parcels");
    DataSet whole(&conn, "adqNames");
    whole.setSql("SELECT Name, Area FROM Parcels ORDER BY Area");  // no key column: read whole
    windowed.open();
    whole.open();
    ASSERT_TRUE(windowed.isWindowed());
    ASSERT_FALSE(whole.isWindowed());

    // Without LocateCaseInsensitive the case must match, so "ёлк" misses while "Ёлк" finds record
    // 3. LocatePartialKey matches the value as a prefix, and "50%" finds no record.
    struct Case {
        const char* value;
        int options;
        int expectedRecNo;  // 0: not found
    } cases[] = {
        {"участок волгоград", LocateCaseInsensitive, 1},
        {"УЧАСТОК ВОЛГОГРАД-2", LocateCaseInsensitive, 2},
        {"УЧАСТОК ВОЛГОГРАД", 0, 0},
        {"ёлкино ПОЛЕ", LocateCaseInsensitive, 3},
        {"ёлк", LocateCaseInsensitive | LocatePartialKey, 3},
        {"Ёлк", LocatePartialKey, 3},
        {"ёлк", LocatePartialKey, 0},
        {"Дачный", 0, 4},
        {"50%", LocateCaseInsensitive | LocatePartialKey, 0},
    };
    for (DataSet* ds : {&windowed, &whole}) {
        for (const auto& c : cases) {
            // Each case starts from record 5, so a failed locate must leave the cursor there.
            ds->setRecNo(5);
            const bool found = ds->locate("Name", QString::fromUtf8(c.value), c.options);
            EXPECT_EQ(found, c.expectedRecNo != 0) << ds->name().toStdString() << " " << c.value;
            EXPECT_EQ(ds->recNo(), c.expectedRecNo ? c.expectedRecNo : 5) << ds->name().toStdString() << " " << c.value;
        }
    }
    // Locate also takes a number: Area 300 finds "Ёлкино поле".
    EXPECT_TRUE(windowed.locate("Area", 300));
    EXPECT_EQ(windowed["Name"].asString(), "Ёлкино поле");
}

// The filter text takes effect only after setFiltered(true); the text and the predicate then both
// apply.
TEST_F(Navigation, FiltersByExpressionAndPredicate) {
    DataSet ds(&conn, "adtParcels");
    ds.setTableName("Parcels");
    ds.open();
    ds.setFilter("Area > 250");
    EXPECT_EQ(ds.recordCount(), 5) << "a filter text alone changes nothing";
    ds.setFiltered(true);
    EXPECT_EQ(names(ds), QStringList({"Ёлкино поле", "Дачный", "Лесной"}));

    // Records must pass the expression and the predicate, so "Лесной" drops out.
    ds.setFilterPredicate([](DataSet& d) { return !d["Name"].asString().contains("Лес"); });
    EXPECT_EQ(names(ds), QStringList({"Ёлкино поле", "Дачный"})) << "both apply";
    ds.setFilter(QString());
    // With the text cleared, only the predicate filters: 4 of 5.
    EXPECT_EQ(ds.recordCount(), 4);
    ds.setFiltered(false);
    EXPECT_EQ(ds.recordCount(), 5);

    ds.setFiltered(true);
    ds.setFilterPredicate({});
    ds.setFilter("Name LIKE '%волгоград%'");
    EXPECT_EQ(ds.recordCount(), 2) << "filter conditions use the Cyrillic-folding LIKE";

    // A new filter posts a pending edit first; a refused post keeps edit and filter as they were.
    ds.edit();
    ds["Area"].setValue(150.0);
    ds.setFilter("Area < 160");
    // Changing the filter posted the pending edit, storing 150 and returning to Browse.
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(scalar("SELECT Area FROM Parcels WHERE ID = 1").toDouble(), 150.0);
    ds.beforePost.connect([](DataSet&) { abortSilently(); });
    ds.edit();
    ds["Area"].setValue(1.0);
    // With beforePost aborting, setFilter throws SilentAbort and keeps both the edit and the
    // previous filter text.
    EXPECT_THROW(ds.setFilter("Area > 0"), SilentAbort);
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    EXPECT_EQ(ds.filter(), "Area < 160");
}

// Parameters are bound at each open and requery, from the values set at that moment.
TEST_F(Navigation, NamedParametersAreBoundAtEachOpening) {
    DataSet ds(&conn, "adsNewRanges");
    ds.setSql("SELECT * FROM ZorPochvy WHERE ZorID = :gID AND Area > :minArea ORDER BY Area");
    ds.setParam("gID", 1);
    ds.open();
    EXPECT_EQ(ds.recordCount(), 0) << "an unset parameter is null, and nothing is greater than null";
    ds.close();
    // Set while closed, it takes effect at the next open.
    ds.setParam("minArea", 5);
    ds.open();
    EXPECT_EQ(ds.recordCount(), 1);
    ds.setParam("minArea", 1);
    ds.requery();
    EXPECT_EQ(ds.recordCount(), 2);
    ds.setParam("gID", QString("1' OR '1'='1"));
    ds.requery();
    EXPECT_EQ(ds.recordCount(), 0) << "a parameter is a value, never SQL text";
}

TEST_F(Navigation, NamedParametersLiveBesideTheDatasetsOwnValues) {
    // The dataset wraps the text in statements of its own (windows, Locate, re-reading a posted
    // row) that bind values too: the text's parameters must keep theirs.
    DataSet plots(&conn, "adsType1");
    // Windowed query with two named parameters; the locate and the post below run the dataset's
    // own statements, which must still see both values bound.
    plots.setSql("SELECT ID, Name, Area FROM Parcels WHERE Area >= :minArea AND CalcNo = :calcNo");
    plots.setParam("minArea", 200);
    plots.setParam("calcNo", 1);
    plots.open();
    ASSERT_TRUE(plots.isWindowed());
    ASSERT_EQ(plots.recordCount(), 4);
    EXPECT_TRUE(plots.locate("Name", "лесной", LocateCaseInsensitive));
    EXPECT_EQ(plots.recNo(), 4);
    plots.edit();
    plots["Area"].setValue(550.0);
    ASSERT_TRUE(plots.post());
    EXPECT_EQ(plots["Name"].asString(), "Лесной");
    EXPECT_EQ(plots["Area"].asFloat(), 550.0);

    DataSet soils(&conn, "adsZorPochvy");
    soils.setSql("SELECT ZorPochvy.*, Zors.Name AS ZorsName FROM ZorPochvy LEFT JOIN Zors ON Zors.ID = ZorPochvy.ZorID "
                 "WHERE ZorID = :gID ORDER BY Area");
    soils.setParam("gID", 1);
    soils.open();
    // This joined result is read whole. After post, the row is fetched again through the
    // parameterised text, which brings ZorsName back.
    ASSERT_FALSE(soils.isWindowed());
    soils.last();
    soils.edit();
    soils["ZOR"].setValue(3);
    ASSERT_TRUE(soils.post());
    EXPECT_EQ(soils["ZorsName"].asString(), "Колхоз Заря") << "the posted row is read again with the parameter bound";
    EXPECT_EQ(soils["ZOR"].asInteger(), 3);
}

// Orders by Area descending, then checks bof, eof and moveBy. From record 1, moveBy(3) reaches 4,
// while moveBy(10) can only go 1 further, to 5, and returns the distance actually moved.
TEST_F(Navigation, OrderEofBofAndBookmarks) {
    DataSet ds(&conn, "adtParcels");
    ds.setTableName("Parcels");
    ds.setIndexFieldNames("Area DESC");
    ds.open();
    // names() leaves the cursor at eof, on record 5.
    EXPECT_EQ(names(ds).first(), "Лесной");
    EXPECT_TRUE(ds.eof());
    EXPECT_EQ(ds.recNo(), 5);
    ds.first();
    EXPECT_TRUE(ds.bof());
    // prior on the first record returns false and leaves bof set.
    EXPECT_FALSE(ds.prior());
    EXPECT_TRUE(ds.bof());
    EXPECT_EQ(ds.moveBy(3), 3);
    EXPECT_EQ(ds.moveBy(10), 1);
    EXPECT_TRUE(ds.eof());

    ds.setRecNo(2);
    const auto mark = ds.bookmark();
    // An unknown field in the order throws FieldError, and the order stays "Area DESC".
    EXPECT_THROW(ds.setIndexFieldNames("NoSuchField"), FieldError);
    EXPECT_EQ(ds.indexFieldNames(), "Area DESC") << "a refused order leaves the old one";
    ds.setIndexFieldNames("Area");
    EXPECT_EQ(ds["Name"].asString(), "Участок Волгоград") << "a new order starts at its first record";
    // The bookmark taken at record 2 of the descending order, "Дачный", still finds that record
    // after the order changes.
    ASSERT_TRUE(ds.gotoBookmark(mark));
    EXPECT_EQ(ds["Name"].asString(), "Дачный") << "the bookmark follows the record, not its number";
}

// addParcels brings the table to 10 rows. ReopenKeepRecNo returns to the same recNo when it still
// exists, and otherwise to the last record.
TEST_F(Navigation, ReopenKeepRecNoFallsBackToTheLastRecord) {
    addParcels({{"61:1:1:1", "a", 1}, {"61:1:1:2", "b", 2}, {"61:1:1:3", "c", 3}, {"61:1:1:4", "d", 4}, {"61:1:1:5", "e", 5}});
    DataSet ds(&conn, "adsParcels");
    ds.setSql("SELECT ID, Name FROM Parcels");
    ds.open();
    ASSERT_EQ(ds.recordCount(), 10);
    ds.setRecNo(4);
    ReopenKeepRecNo(&ds);
    EXPECT_EQ(ds.recNo(), 4);

    ds.setRecNo(8);
    // Deleting IDs above 5 leaves 5 rows, so recNo 8 falls back to 5.
    conn.exec("DELETE FROM Parcels WHERE ID > 5");
    ReopenKeepRecNo(&ds);
    EXPECT_EQ(ds.recordCount(), 5);
    EXPECT_EQ(ds.recNo(), 5);

    // The new SQL is kept. Three rows have Area over 250, so recNo 5 falls back to 3.
    ReopenKeepRecNo(&ds, "SELECT ID, Name FROM Parcels WHERE Area > 250");
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_EQ(ds.sql(), "SELECT ID, Name FROM Parcels WHERE Area > 250");

    ds.close();
    // A closed dataset is left alone, and a null pointer is accepted.
    ReopenKeepRecNo(&ds);
    EXPECT_FALSE(ds.isActive()) << "a closed dataset is left alone";
    ReopenKeepRecNo(nullptr);
}

// Adds 20000 rows and reads them through small windows set with setWindowSize, checking that jumps
// anywhere return the right row.
TEST_F(Navigation, LargeResultIsReadInWindows) {
    const int n = 20000;
    {
        // All inserts go in one transaction, committed once.
        Transaction tx(conn);
        Statement st = conn.prepare("INSERT INTO Parcels (Name, Area) VALUES (?, ?)");
        for (int i = 0; i < n; ++i) {
            // Row i is named P<i> with Area n - i, so ascending Area reverses the insertion order.
            st.bind(1, QString("P%1").arg(i)).bind(2, double(n - i));
            st.exec();
        }
        tx.commit();
    }
    DataSet ds(&conn, "adsParcels");
    // ID > 5 leaves out the seeded rows, so record k is P<k-1>. Half is computed in SQL and read
    // with each row.
    ds.setSql("SELECT Parcels.ID, Parcels.Name, Parcels.Area, Parcels.Area / 2 AS Half FROM Parcels WHERE ID > 5");
    ds.setWindowSize(100, 3);
    ds.open();
    ASSERT_TRUE(ds.isWindowed());
    ASSERT_EQ(ds.recordCount(), n);
    ds.last();
    EXPECT_EQ(ds["Name"].asString(), QString("P%1").arg(n - 1));
    // Jumps far apart, between neighbours such as 100 and 101, and back. For 9999 the row is
    // P9998, with Area 10002 and Half 5001, which is (20000 - 9999 + 1) / 2.
    for (int recNo : {1, 9999, 100, 101, 20000, 5000, 4999, 150}) {
        ASSERT_TRUE(ds.setRecNo(recNo));
        EXPECT_EQ(ds["Name"].asString(), QString("P%1").arg(recNo - 1)) << recNo;
        EXPECT_EQ(ds["Half"].asFloat(), (n - recNo + 1) / 2.0) << recNo;
    }
    ds.setIndexFieldNames("Area");
    // Ordering by Area puts P19999, with Area 1, first, and the new order starts at its first
    // record.
    EXPECT_EQ(ds["Name"].asString(), QString("P%1").arg(n - 1));
    ASSERT_TRUE(ds.locate("Name", "p12345", LocateCaseInsensitive));
    // P12345 has Area 7655, so it is record 7655, which is n - 12345, in ascending order.
    EXPECT_EQ(ds.recNo(), n - 12345);
    {
        // While the peek is in scope the fields show record 1; when it ends, the cursor's record
        // comes back.
        DataSet::RecordPeek peek(ds, 1);
        EXPECT_EQ(ds["Name"].asString(), QString("P%1").arg(n - 1));
    }
    EXPECT_EQ(ds["Name"].asString(), "P12345");
}

// Declared fields limit the dataset to those columns. A column added later can be declared on the
// open dataset, edited and posted.
TEST_F(Navigation, FieldsAddedAndDroppedAtRunTime) {
    DataSet ds(&conn, "adsType3");
    ds.setSql("SELECT * FROM Parcels");
    ds.addField("ID");
    ds.addField("Name");
    ds.open();
    EXPECT_EQ(ds.fieldCount(), 2) << "declared fields only";
    EXPECT_EQ(ds.findField("Area"), nullptr);

    ds.close();
    conn.exec("ALTER TABLE Parcels ADD COLUMN FF12 DOUBLE");
    ds.open();
    Field* ff = ds.addField("FF12", FieldType::Float);
    ff->setDisplayLabel("Удаленность||(км)");
    ff->setTag(1);
    ds.setRecNo(2);
    ds.edit();
    ff->setValue(12.5);
    ASSERT_TRUE(ds.post());
    EXPECT_EQ(scalar("SELECT FF12 FROM Parcels WHERE ID = 2").toDouble(), 12.5);

    // After removeField, reopening once the column is dropped does not throw.
    EXPECT_TRUE(ds.removeField("FF12"));
    EXPECT_EQ(ds.findField("FF12"), nullptr);
    ds.close();
    conn.exec("ALTER TABLE Parcels DROP COLUMN FF12");
    EXPECT_NO_THROW(ds.open());

    // Default fields follow the columns from one opening to the next; a declared calculated
    // field alone does not hide the columns.
    DataSet table(&conn, "adtParcels");
    table.setTableName("Parcels");
    // Declaring only a calculated field still leaves the data columns as default fields, re-read
    // at each open, so VID3 appears after the ALTER.
    table.addField("No", FieldType::Integer, 0, FieldKind::Calculated);
    table.open();
    EXPECT_EQ(table["Name"].asString(), "Участок Волгоград");
    const int before = table.fieldCount();
    table.close();
    conn.exec("ALTER TABLE Parcels ADD COLUMN VID3 INT");
    table.open();
    EXPECT_EQ(table.fieldCount(), before + 1);
    EXPECT_EQ(table["VID3"].dataType(), FieldType::Integer);
}

TEST_F(Navigation, ObserversHearChangesUnlessControlsAreDisabled) {
    DataSet ds(&conn, "adtParcels");
    ds.setTableName("Parcels");
    DataSource source(&ds, "dsParcels");
    RecordingObserver grid;
    source.addObserver(&grid);
    ds.open();
    ds.next();
    ds.edit();
    ds["Name"].setValue("x");
    ds.post();
    // Open, next, edit, setValue and post reach the observer in this order.
    EXPECT_EQ(grid.seen, QStringList({"active", "scrolled:1", "state", "record:Name", "state", "dataset"}));

    grid.seen.clear();
    int afterScrolls = 0;
    // Counts only the afterScroll calls made while controls are disabled.
    ds.afterScroll.connect([&](DataSet& d) { afterScrolls += d.controlsDisabled() ? 1 : 0; });
    ds.disableControls();
    for (ds.first(); !ds.eof(); ds.next()) {
    }
    EXPECT_TRUE(grid.seen.isEmpty());
    EXPECT_GT(afterScrolls, 0) << "handlers still run and can see that controls are disabled";
    // enableControls sends a single "dataset" notice in place of the suppressed ones.
    ds.enableControls();
    EXPECT_EQ(grid.seen, QStringList({"dataset"}));

    DataSet other(&conn, "adtZors");
    other.setTableName("Zors");
    other.open();
    grid.seen.clear();
    // After setDataSet the observer hears the new dataset's activation and moves, and no longer
    // hears ds.
    source.setDataSet(&other);
    other.next();
    ds.next();
    EXPECT_EQ(grid.seen, QStringList({"active", "scrolled:1"})) << "only the source's current dataset is heard";
}

TEST_F(Navigation, RecordPeekReadsAnotherRowWithoutMoving) {
    DataSet ds(&conn, "adsParcels");
    ds.setSql("SELECT ID, Name FROM Parcels");
    // No shows the current record number through onGetText, and an empty text when recNo is 0.
    Field* no = ds.addField("No", FieldType::Integer, 0, FieldKind::Calculated);
    no->onGetText = [](Field& f, QString& text, bool) { text = f.dataSet()->recNo() ? QString::number(f.dataSet()->recNo()) : QString(); };
    ds.addField("ID");
    ds.addField("Name");
    int scrolls = 0;
    ds.afterScroll.connect([&](DataSet&) { ++scrolls; });
    ds.open();
    // Reset after open so only the peek's effect on afterScroll is counted.
    scrolls = 0;
    {
        // Peeking at record 3 shows its fields, and No shows "3". Leaving the scope returns to
        // record 1 without firing afterScroll.
        DataSet::RecordPeek peek(ds, 3);
        ASSERT_TRUE(peek.isValid());
        EXPECT_EQ(ds["Name"].asString(), "Ёлкино поле");
        EXPECT_EQ(no->displayText(), "3");
    }
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_EQ(no->displayText(), "1");
    EXPECT_EQ(scrolls, 0);
    // A peek past the last record is not valid.
    EXPECT_FALSE(DataSet::RecordPeek(ds, 99).isValid());
    // An appended record has recNo 0, so No shows an empty text.
    ds.append();
    EXPECT_EQ(no->displayText(), "") << "a new record has no number";
    ds.cancel();
}
