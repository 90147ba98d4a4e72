// The guarded calls and the command object.
#include "DbFixture.h"
#include "platform/db/Command.h"
#include "platform/db/DataSetHelpers.h"
#include <typeinfo>

using namespace velm::db;

class Helpers : public DbFixture {};

TEST_F(Helpers, GuardedCallsKeepTheMessageAndLetSilentAbortsThrough) {
    DataSet ds(&conn, "adtZorPochvy");
    ds.setSql("SELECT ZorPochvy.*, 1 AS One FROM ZorPochvy");
    ds.open();
    ds.edit();
    // A null key must make the post fail on the table's NOT NULL rule, so PostChecked has to
    // throw.
    ds["ZorID"].setValue(QVariant());
    try {
        PostChecked(ds);
        ADD_FAILURE() << "a NOT NULL violation was accepted";
    } catch (const std::runtime_error& e) {
        // Caught through its std::runtime_error base, but its exact type must be DbError, so the
        // check proves the engine's code was kept.
        EXPECT_EQ(typeid(e), typeid(DbError)) << "raised again with the engine's code, not as a plain error";
        EXPECT_NE(std::string(e.what()).find("ZorPochvy"), std::string::npos) << e.what();
    }
    ds.cancel();

    // The handler aborts every delete; DeleteChecked must pass SilentAbort on unchanged, and the
    // count of 3 shows no row went.
    ds.beforeDelete.connect([](DataSet&) { abortSilently(); });
    EXPECT_THROW(DeleteChecked(ds), SilentAbort);
    EXPECT_EQ(ds.recordCount(), 3);

    DataSet missing(&conn, "adsMissing");
    missing.setSql("SELECT * FROM NoSuchTable");
    EXPECT_THROW(OpenChecked(missing), std::runtime_error);
}

TEST_F(Helpers, CommandBindsItsValues) {
    Command cmd(&conn, "ADOCommand");
    cmd.setCommandText("UPDATE Parcels SET Name = :name WHERE Area > :area");
    cmd.setParam("name", QString("O'Brien; DROP TABLE Parcels"));
    cmd.setParam("area", 250.0);
    EXPECT_EQ(ExecCommandChecked(cmd), 3);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Parcels WHERE Name = 'O''Brien; DROP TABLE Parcels'").toInt(), 3);

    cmd.setCommandText("DELETE FROM Parcels WHERE ID = ?");
    cmd.setParams({1});
    EXPECT_EQ(ExecCommandChecked(cmd), 1);
    cmd.setCommandText("DELETE FROM Parcels WHERE ID = :id");
    // Only a name the text does not use is given, so :id stays unbound and the call must throw.
    cmd.setParam("other", 1);
    EXPECT_THROW(ExecCommandChecked(cmd), std::runtime_error);
}
