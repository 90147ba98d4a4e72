// A dataset opened to be read on first use: active at once, reading nothing until anything asks
// for its fields, records or position, and then exactly what an open that read it shows.
#include "DbFixture.h"
#include "platform/db/DataSource.h"
#include <functional>
#include <sqlite3.h>

using namespace velm::db;

namespace {

// Counts the SQL statements SQLite runs on the fixture's connection, so tests can check that
// nothing was read.
class FirstUse : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        // SQLITE_TRACE_STMT calls count as each statement starts, with &statements as its context;
        // tests reset statements to 0 before the step they measure.
        sqlite3_trace_v2(conn.handle(), SQLITE_TRACE_STMT, count, &statements);
    }
    // Matches SQLite's trace callback signature. It ignores the statement arguments, increments
    // the counter the context points to, and returns 0.
    static int count(unsigned, void* counter, void*, void*) {
        ++*static_cast<int*>(counter);
        return 0;
    }
    // Reset by each test just before the calls whose reads it measures.
    int statements = 0;
};

struct Source {
    const char* what;
    std::function<void(DataSet&)> set;
};

// The same parcels through three sources, each labelled by how its result is read; every use below
// runs against each of them.
const Source kSources[] = {
    {"a table read in windows", [](DataSet& ds) { ds.setTableName("Parcels"); }},
    {"a query read in windows",
     [](DataSet& ds) {
         ds.setSql("SELECT Parcels.ID, Parcels.Name, Parcels.Area FROM Parcels");
         ds.setIndexFieldNames("Area DESC");
     }},
    {"a query read whole", [](DataSet& ds) { ds.setSql("SELECT Name, Area FROM Parcels ORDER BY Name"); }},
};

// What the dataset shows after the use: the use's own answer, the position and the record.
QString afterUse(DataSet& ds, const std::function<QString(DataSet&)>& use) {
    // A use that throws is recorded as "refused: " plus its message, so two datasets that refuse
    // alike still compare equal.
    QString answer;
    try {
        answer = use(ds);
    } catch (const std::exception& e) {
        answer = QStringLiteral("refused: ") + QString::fromUtf8(e.what());
    }
    // Appends the position, count, current Name and Area, and eof, so the comparison also covers
    // where the use left the cursor.
    return QStringLiteral("%1; rec %2 of %3; %4 %5 eof %6").arg(answer).arg(ds.recNo()).arg(ds.recordCount())
        .arg(ds["Name"].asString(), ds["Area"].asString()).arg(ds.eof());
}

}  // namespace

// For every source and use, one dataset is opened normally and its result recorded. A second,
// opened on first use, must give the same text and read exactly once, on that use.
TEST_F(FirstUse, AnyUseReadsItAndSeesWhatAnOpenShows) {
    const struct {
        const char* what;
        std::function<QString(DataSet&)> use;
    } uses[] = {
        {"the record count", [](DataSet& ds) { return QString::number(ds.recordCount()); }},
        {"emptiness", [](DataSet& ds) { return QString::number(ds.isEmpty()); }},
        {"the end flag", [](DataSet& ds) { return QString::number(ds.eof()); }},
        {"the record number", [](DataSet& ds) { return QString::number(ds.recNo()); }},
        {"a field's value", [](DataSet& ds) { return ds["Name"].asString(); }},
        {"the field list", [](DataSet& ds) { return QString::number(ds.fieldCount()) + ds.fieldAt(0)->fieldName(); }},
        {"the column names", [](DataSet& ds) { return ds.columnNames().join(','); }},
        {"a move to the last record", [](DataSet& ds) { return QString::number(ds.last()); }},
        {"a locate", [](DataSet& ds) { return QString::number(ds.locate("Name", QString::fromUtf8("Дачный"))); }},
        {"a bookmark", [](DataSet& ds) { return QString::number(ds.bookmark() >= 0); }},
        {"a lookup", [](DataSet& ds) { return ds.lookup("Name", QString::fromUtf8("Лесной"), "Area").toString(); }},
        {"a filter",
         [](DataSet& ds) {
             ds.setFilter("Area > 250");
             ds.setFiltered(true);
             return QString::number(ds.recordCount());
         }},
        {"an order", [](DataSet& ds) {
             ds.setIndexFieldNames("Name");
             return QString::number(ds.recNo());
         }},
        {"an edit", [](DataSet& ds) {
             const bool ok = ds.edit();
             ds.cancel();
             return QString::number(ok);
         }},
    };
    for (const Source& source : kSources) {
        for (const auto& use : uses) {
            SCOPED_TRACE(std::string(source.what) + ", " + use.what);
            // Both datasets get the same name and source; only the way of opening differs.
            DataSet opened(&conn, "adsParcels");
            source.set(opened);
            opened.open();
            const std::string expected = afterUse(opened, use.use).toStdString();

            DataSet lazy(&conn, "adsParcels");
            source.set(lazy);
            int opens = 0, scrolls = 0;
            // afterOpen fires only when the deferred read happens, and by then readPending must
            // already be false.
            lazy.afterOpen.connect([&](DataSet& ds) {
                ++opens;
                EXPECT_FALSE(ds.readPending());
            });
            lazy.afterScroll.connect([&](DataSet&) { ++scrolls; });
            // Reset just before openOnFirstUse so the count covers only the lazy dataset's work.
            statements = 0;
            lazy.openOnFirstUse();
            EXPECT_TRUE(lazy.isActive());
            EXPECT_EQ(lazy.state(), DataSetState::Browse);
            EXPECT_TRUE(lazy.readPending());
            // openOnFirstUse runs no statement and fires no afterOpen, yet the dataset already
            // reports active and Browse.
            EXPECT_EQ(statements, 0);
            EXPECT_EQ(opens, 0);
            EXPECT_EQ(afterUse(lazy, use.use).toStdString(), expected);
            EXPECT_FALSE(lazy.readPending());
            EXPECT_GT(statements, 0);
            EXPECT_EQ(opens, 1);
            // The first use must cause exactly one open and at least one scroll, as a real open
            // does.
            EXPECT_GE(scrolls, 1);
        }
    }
}

// Closing, re-opening or re-running a dataset not read yet reads nothing; its watchers hear it
// open and close as any dataset, and a grid's data source reading it on the news sees the rows.
TEST_F(FirstUse, ClosingAndReopeningBeforeAnyUseReadNothing) {
    // On a dataset not read yet, requery, close and repeated openOnFirstUse run no statement and
    // fire neither afterOpen nor afterClose. Observers still hear each change of active state.
    DataSet ds(&conn, "adtParcels");
    ds.setTableName("Parcels");
    int opens = 0, closes = 0;
    ds.afterOpen.connect([&](DataSet&) { ++opens; });
    ds.afterClose.connect([&](DataSet&) { ++closes; });
    struct Watcher : DataSetObserver {
        QStringList heard;
        void activeChanged(DataSet& d) override { heard << QStringLiteral("active %1").arg(d.isActive()); }
    } watcher;
    ds.addObserver(&watcher);
    statements = 0;
    ds.openOnFirstUse();
    ds.requery();
    ds.close();
    ds.openOnFirstUse();
    // A second openOnFirstUse while a read is already pending adds no further "active 1".
    ds.openOnFirstUse();
    EXPECT_EQ(statements, 0);
    EXPECT_EQ(opens + closes, 0);
    EXPECT_EQ(watcher.heard, QStringList({"active 1", "active 0", "active 1"}));
    ds.removeObserver(&watcher);

    // The grid calls recordCount from activeChanged, so the news of the opening itself triggers
    // the deferred read. It then sees 5 rows, and afterOpen fires once.
    struct Grid : DataSetObserver {
        int rows = -1;
        void activeChanged(DataSet& d) override { rows = d.recordCount(); }
    } grid;
    // The grid listens through a DataSource, not on ds directly.
    DataSource source(&ds, "dsParcels");
    source.addObserver(&grid);
    ds.close();
    ds.openOnFirstUse();
    EXPECT_EQ(grid.rows, 5);
    EXPECT_EQ(opens, 1);
    source.removeObserver(&grid);
}

// A first read that fails leaves the dataset closed: quietly when its failure is to be ignored,
// and otherwise with the error to whoever asked.
TEST_F(FirstUse, AFailedFirstReadLeavesItClosed) {
    // Runs once with the failure ignored and once reported; reading Logs fails in both runs.
    for (const bool ignored : {true, false}) {
        SCOPED_TRACE(ignored ? "failure ignored" : "failure reported");
        DataSet ds(&conn, "adtLogs");
        ds.setTableName("Logs");
        ds.openOnFirstUse(ignored);
        EXPECT_TRUE(ds.isActive());
        if (ignored) {
            // When the failure is ignored, the use sees an empty dataset with no fields instead of
            // an error.
            EXPECT_EQ(ds.recordCount(), 0);
            EXPECT_EQ(ds.findField("Comp"), nullptr);
        } else {
            // When it is reported, the use that triggers the read gets the DbError.
            EXPECT_THROW(ds.recordCount(), DbError);
        }
        // Either way the dataset ends closed with no read pending, so a later move throws DbError.
        EXPECT_FALSE(ds.isActive());
        EXPECT_FALSE(ds.readPending());
        EXPECT_THROW(ds.first(), DbError);
    }
}
