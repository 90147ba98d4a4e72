// A connection's close lets go of the file for good: every dataset on it closes and finalizes its
// statements first, so that the engine really closes the file and another connection can have it
// to itself; a statement still prepared at a close is reported as the fault it is.
#include "DbFixture.h"
#include "platform/db/DatabaseFileSwap.h"
#include <functional>

using namespace velm::db;

namespace {
class ConnectionClose : public DbFixture {
protected:
    void TearDown() override { TakeStatementsLeftAtClose(); }
    QString path() const { return conn.path(); }
};
}  // namespace

TEST_F(ConnectionClose, EveryWayADataSetReadsItsRowsLetsGoOfTheFileAtTheClose) {
    const struct {
        const char* what;
        std::function<void(DataSet&)> prepare;  // the source and how it is read
    } cases[] = {
        {"a table read by windows of its rows",
         [](DataSet& ds) {
             ds.setTableName(QStringLiteral("Parcels"));
             ds.setIndexFieldNames(QStringLiteral("CadastralNo"));
             ds.open();
             ds.last();
         }},
        {"a query read by windows of a named key",
         [](DataSet& ds) {
             ds.setSql(QStringLiteral("SELECT ID, Name FROM Parcels"));
             ds.setKeyField(QStringLiteral("ID"));
             ds.open();
             ds.last();
         }},
        {"a query read whole", [](DataSet& ds) {
             ds.setSql(QStringLiteral("SELECT Name, COUNT(*) AS N FROM Parcels GROUP BY Name"));
             ds.open();
         }},
        {"a dataset read at its first use", [](DataSet& ds) {
             ds.setTableName(QStringLiteral("Zors"));
             ds.openOnFirstUse(false);
             ds.first();
         }},
        {"a dataset whose handler refuses the close", [](DataSet& ds) {
             ds.setTableName(QStringLiteral("Parcels"));
             ds.open();
             ds.next();
             ds.beforeClose.connect([](DataSet&) { abortSilently(); });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        conn.open(dir.file("test.velm"));
        {
            // A dataset that outlives the connection's close, as a dialog's own does.
            DataSet ds(&conn);
            c.prepare(ds);
            ASSERT_TRUE(ds.isActive());
            conn.close();
            EXPECT_FALSE(ds.isActive()) << "a dataset on a closed connection shows no rows";
            EXPECT_EQ(TakeStatementsLeftAtClose(), QStringList());
            EXPECT_FALSE(HeldByAnotherConnection(path())) << "the engine still holds the file";
            // Opened again, on the connection opened again.
            conn.open(dir.file("test.velm"));
            ds.close();
            ds.open();
            EXPECT_EQ(ds.recordCount(), ds.tableName() == QLatin1String("Zors") ? 2 : 5);
        }
        conn.close();
    }
}

TEST_F(ConnectionClose, AStatementStillPreparedAtTheCloseIsReported) {
    Statement held = conn.prepare(QStringLiteral("SELECT ID FROM Parcels"));
    ASSERT_TRUE(held.step());
    conn.close();
    EXPECT_EQ(TakeStatementsLeftAtClose(), QStringList{QStringLiteral("SELECT ID FROM Parcels")});
    EXPECT_TRUE(HeldByAnotherConnection(path())) << "the statement's holder keeps the file until it lets go";
    held = Statement();
    EXPECT_FALSE(HeldByAnotherConnection(path()));
}

TEST_F(ConnectionClose, ADataSetOutlivingItsConnectionObjectIsLeftWithoutOne) {
    auto own = std::make_unique<Connection>(dir.file("test.velm"));
    DataSet ds(own.get());
    ds.setTableName(QStringLiteral("Parcels"));
    ds.open();
    own.reset();
    EXPECT_FALSE(ds.isActive());
    EXPECT_EQ(ds.connection(), nullptr);
    EXPECT_EQ(TakeStatementsLeftAtClose(), QStringList());
}
