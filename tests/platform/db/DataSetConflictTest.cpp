// Two programs on one project file: a store never overwrites without a word a value another
// program stored since the page read the row, and the row shown after a store is the row stored.
#include "DbFixture.h"
#include "OtherProgramSql.h"
#include "platform/db/EditConflict.h"
#include <functional>
#include <vector>

using namespace velm::db;

namespace {

// Answers the question about a row changed by another program as the test says, keeping what
// was asked; a question more than the answers given fails the test (and goes back to editing).
class ConflictAnswers {
public:
    explicit ConflictAnswers(std::vector<EditConflictAnswer> answers = {})
        : answers_(std::move(answers)), previous_(SetEditConflictQuestion([this](const EditConflict& c) {
              asked.push_back(c);
              if (answers_.empty()) {
                  ADD_FAILURE() << "asked unexpectedly: " << EditConflictText(c).toStdString();
                  return EditConflictAnswer::BackToEditing;
              }
              const EditConflictAnswer a = answers_.front();
              answers_.erase(answers_.begin());
              return a;
          })) {}
    ~ConflictAnswers() { SetEditConflictQuestion(std::move(previous_)); }
    ConflictAnswers(const ConflictAnswers&) = delete;
    ConflictAnswers& operator=(const ConflictAnswers&) = delete;
    std::vector<EditConflict> asked;

private:
    std::vector<EditConflictAnswer> answers_;
    EditConflictQuestion previous_;
};

// A page's view of one cell of a row of the fixture's project.
struct Source {
    const char* what;
    std::function<void(DataSet&)> open;  // opens the dataset on the row
    const char* field;                   // the cell typed into
    const char* stored;                  // the cell as the file holds it
    const char* theirs;                  // another program's store into the cell: %1 is the figure
    const char* otherColumn;             // another program's store into another column of the row
};

void openPlot(DataSet& ds) {
    ds.open();
    ASSERT_TRUE(ds.locate("ID", 2));
}

const Source kSources[] = {
    {"a table by its rowid", [](DataSet& ds) { ds.setTableName("Parcels"), openPlot(ds); }, "SCCost",
     "SELECT SCCost FROM Parcels WHERE ID = 2", "UPDATE Parcels SET SCCost = %1 WHERE ID = 2",
     "UPDATE Parcels SET Name = 'их название' WHERE ID = 2"},
    {"a query of the plots",
     [](DataSet& ds) { ds.setSql("SELECT ID, Name, SCCost FROM Parcels ORDER BY ID"), openPlot(ds); }, "SCCost",
     "SELECT SCCost FROM Parcels WHERE ID = 2", "UPDATE Parcels SET SCCost = %1 WHERE ID = 2",
     "UPDATE Parcels SET Name = 'их название' WHERE ID = 2"},
    // The list shows the figure rounded, as the value lists do: it is the shown figure that is compared.
    {"a figure the list rounds",
     [](DataSet& ds) {
         ds.setSql("SELECT ID, Name, ROUND(SCCost, 2) AS Cost2 FROM Parcels ORDER BY ID");
         openPlot(ds);
         ds["Cost2"].setWriteTarget({"Parcels", "SCCost", {"ID"}, {"ID"}});
     },
     "Cost2", "SELECT SCCost FROM Parcels WHERE ID = 2", "UPDATE Parcels SET SCCost = %1 WHERE ID = 2",
     "UPDATE Parcels SET Name = 'их название' WHERE ID = 2"},
    {"a joined query of a table without rowid",
     [](DataSet& ds) {
         ds.setSql(kSoilRowsSql);
         ds.setUpdateTable("ZorPochvy");
         ds.open();
         ASSERT_TRUE(ds.locate("ZorID;RegPochvaID", QVariantList{1, 2}));
     },
     "Area", "SELECT Area FROM ZorPochvy WHERE ZorID = 1 AND RegPochvaID = 2",
     "UPDATE ZorPochvy SET Area = %1 WHERE ZorID = 1 AND RegPochvaID = 2",
     "UPDATE ZorPochvy SET SCCost = 5 WHERE ZorID = 1 AND RegPochvaID = 2"},
};

constexpr double kMine = 222222.22, kTheirs = 111111.11;

class StoreConflict : public DbFixture {
protected:
    QString path() { return dir.file("test.velm"); }
    void otherProgram(const QString& sql) { OtherProgramSql(path(), sql.toUtf8().constData()); }
};

}  // namespace

// One cell typed by the user while another program stored a figure into it: each answer ends with
// the file and the screen agreeing, and only the answer "keep mine" overwrites the other figure.
// What the other program stored is kept without a question when nothing of it is overwritten: a
// change of another column of the row, or the same figure stored by both; the row shown after the
// store is the row stored, the other's change included.
TEST_F(StoreConflict, OneCellStoredByTwoProgramsEndsWithTheFileAndTheScreenAgreeing) {
    using A = EditConflictAnswer;
    for (const Source& s : kSources)
        for (const A answer : {A::KeepMine, A::TakeTheirs, A::BackToEditing}) {
            SCOPED_TRACE(std::string(s.what) + ", answer " + std::to_string(int(answer)));
            otherProgram(QString::fromUtf8(s.theirs).arg("NULL"));  // as the round before found it
            DataSet ds(&conn, "page");
            ASSERT_NO_FATAL_FAILURE(s.open(ds));
            ASSERT_TRUE(ds.edit());
            ds[s.field].setValue(kMine);
            // Three decimals stored, two shown: the list's figure is what the user is told.
            otherProgram(QString::fromUtf8(s.theirs).arg(kTheirs + 0.001, 0, 'f', 3));
            ConflictAnswers answers({answer});
            const bool stored = ds.post();
            ASSERT_EQ(answers.asked.size(), 1u) << "stored without a word";
            const EditConflict& asked = answers.asked[0];
            EXPECT_FALSE(asked.deleting);
            ASSERT_EQ(asked.values.size(), 1u);
            EXPECT_EQ(asked.values[0].field, ds[s.field].displayName());
            EXPECT_TRUE(asked.values[0].theirs.startsWith("111111.11")) << asked.values[0].theirs.toStdString();
            EXPECT_EQ(asked.values[0].mine, "222222.22");
            EXPECT_TRUE(EditConflictText(asked).startsWith("Запись изменена другим пользователем после начала правки"));
            const double inFile = scalar(s.stored).toDouble();
            switch (answer) {
            case A::KeepMine:
                EXPECT_TRUE(stored);
                EXPECT_EQ(ds.state(), DataSetState::Browse);
                EXPECT_DOUBLE_EQ(inFile, kMine);
                EXPECT_DOUBLE_EQ(ds[s.field].asFloat(), kMine);
                break;
            case A::TakeTheirs:
                EXPECT_FALSE(stored);
                EXPECT_EQ(ds.state(), DataSetState::Browse) << "the edit is dropped";
                EXPECT_NEAR(inFile, kTheirs, 0.002);
                EXPECT_NEAR(ds[s.field].asFloat(), kTheirs, 0.002) << "the row shown is the row stored";
                break;
            case A::BackToEditing:
                EXPECT_FALSE(stored);
                EXPECT_EQ(ds.state(), DataSetState::Edit) << "the edit stays";
                EXPECT_NEAR(inFile, kTheirs, 0.002);
                EXPECT_DOUBLE_EQ(ds[s.field].asFloat(), kMine);
                ds.cancel();
                break;
            }
        }

    for (const Source& s : kSources)
        for (const bool sameFigure : {false, true}) {
            SCOPED_TRACE(std::string(s.what) + (sameFigure ? ", the same figure" : ", another column"));
            otherProgram(QString::fromUtf8(s.theirs).arg("NULL"));
            DataSet ds(&conn, "page");
            ASSERT_NO_FATAL_FAILURE(s.open(ds));
            ASSERT_TRUE(ds.edit());
            ds[s.field].setValue(kMine);
            otherProgram(sameFigure ? QString::fromUtf8(s.theirs).arg(kMine, 0, 'f', 2)
                                    : QString::fromUtf8(s.otherColumn));
            ConflictAnswers none;
            EXPECT_TRUE(ds.post());
            EXPECT_TRUE(none.asked.empty());
            EXPECT_DOUBLE_EQ(scalar(s.stored).toDouble(), kMine);
            EXPECT_DOUBLE_EQ(ds[s.field].asFloat(), kMine);
            if (!sameFigure) {
                const char* otherField = ds.findField("Name") ? "Name" : "SCCost";
                EXPECT_EQ(ds[otherField].asString(), ds.findField("Name") ? QString("их название") : QString("5"))
                    << "the row shown after the store is the row stored";
            }
        }
}

// The same with two copies of the program, each with its page over the file: each stores after
// the other has, from a screen that does not show the other's figure.
TEST_F(StoreConflict, TwoCopiesOfTheProgramAreEachAskedBeforeOverwritingTheOther) {
    Connection second;
    second.open(path(), Connection::Mode::ReadWrite);
    DataSet mine(&conn, "page"), theirs(&second, "page");
    for (DataSet* ds : {&mine, &theirs}) {
        ds->setTableName("Parcels");
        ASSERT_NO_FATAL_FAILURE(openPlot(*ds));
        ASSERT_TRUE(ds->edit());
    }
    ConflictAnswers answers({EditConflictAnswer::KeepMine, EditConflictAnswer::TakeTheirs});
    theirs["SCCost"].setValue(kTheirs);
    ASSERT_TRUE(theirs.post());
    mine["SCCost"].setValue(kMine);
    EXPECT_TRUE(mine.post());
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_DOUBLE_EQ(scalar("SELECT SCCost FROM Parcels WHERE ID = 2").toDouble(), kMine);

    // The other's screen still shows his figure: his next store is asked about too.
    EXPECT_DOUBLE_EQ(theirs["SCCost"].asFloat(), kTheirs);
    ASSERT_TRUE(theirs.edit());
    theirs["SCCost"].setValue(777.77);
    EXPECT_FALSE(theirs.post());
    ASSERT_EQ(answers.asked.size(), 2u);
    EXPECT_EQ(answers.asked[1].values[0].theirs, "222222.22");
    EXPECT_DOUBLE_EQ(theirs["SCCost"].asFloat(), kMine) << "taken: his screen shows what the file holds";
    EXPECT_DOUBLE_EQ(scalar("SELECT SCCost FROM Parcels WHERE ID = 2").toDouble(), kMine);
}

// Without a question to ask (no windows), a changed row is refused as an error: nothing stored.
TEST_F(StoreConflict, WithoutAQuestionTheStoreIsRefused) {
    DataSet ds(&conn, "page");
    ds.setTableName("Parcels");
    ASSERT_NO_FATAL_FAILURE(openPlot(ds));
    ASSERT_TRUE(ds.edit());
    ds["SCCost"].setValue(kMine);
    otherProgram("UPDATE Parcels SET SCCost = 1 WHERE ID = 2");
    const EditConflictQuestion previous = SetEditConflictQuestion({});
    try {
        ds.post();
        ADD_FAILURE() << "stored over the other's figure";
    } catch (const DbError& e) {
        EXPECT_TRUE(
            QString::fromStdString(e.what()).startsWith("Запись изменена другим пользователем после начала правки"))
            << e.what();
    }
    SetEditConflictQuestion(previous);
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    EXPECT_EQ(scalar("SELECT SCCost FROM Parcels WHERE ID = 2").toInt(), 1);
}

// A delete of a row another program changed (a column its page shows) is asked about as an edit is; a row another program
// deleted is told, for a delete as for an edit.
TEST_F(StoreConflict, ARowChangedOrDeletedByAnotherProgramIsToldBeforeItsDelete) {
    using A = EditConflictAnswer;
    struct Case {
        const char* what;
        const char* meanwhile;
        bool edit;                // an edit stored, else the row deleted
        std::optional<A> answer;  // asked, and answered so; none: told as gone
        bool rowLeft;             // the row is still in the file
    };
    const Case cases[] = {
        {"delete of a changed row, deleted anyway", "UPDATE Parcels SET Name = 'их' WHERE ID = 2", false, A::KeepMine,
         false},
        {"delete of a changed row, theirs taken", "UPDATE Parcels SET Name = 'их' WHERE ID = 2", false, A::TakeTheirs,
         true},
        {"delete of a changed row, not deleted", "UPDATE Parcels SET Name = 'их' WHERE ID = 2", false, A::BackToEditing,
         true},
        {"delete of a deleted row", "DELETE FROM Parcels WHERE ID = 2", false, std::nullopt, false},
        {"edit of a deleted row", "DELETE FROM Parcels WHERE ID = 2", true, std::nullopt, false},
    };
    for (const Source& s : {kSources[0], kSources[1]})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(s.what) + ": " + c.what);
            conn.exec("DELETE FROM Parcels");
            conn.exec(
                "INSERT INTO Parcels (ID, Name, Area, CalcNo) VALUES (1, 'а', 10, 1), (2, 'б', 20, 1), (3, 'в', 30, "
                "1)");
            DataSet ds(&conn, "page");
            ASSERT_NO_FATAL_FAILURE(s.open(ds));
            if (c.edit) {
                ASSERT_TRUE(ds.edit());
                ds[s.field].setValue(kMine);
            }
            otherProgram(c.meanwhile);
            ConflictAnswers answers(c.answer ? std::vector<A>{*c.answer} : std::vector<A>{});
            if (!c.answer) {
                try {
                    c.edit ? ds.post() : ds.deleteRecord();
                    ADD_FAILURE() << "nothing told";
                } catch (const DbError& e) {
                    EXPECT_TRUE(QString::fromStdString(e.what()).contains("удалили")) << e.what();
                }
                EXPECT_EQ(ds.state(), c.edit ? DataSetState::Edit : DataSetState::Browse);
                if (c.edit) ds.cancel();
            } else {
                const bool deleted = ds.deleteRecord();
                ASSERT_EQ(answers.asked.size(), 1u) << "deleted without a word";
                EXPECT_TRUE(answers.asked[0].deleting);
                ASSERT_EQ(answers.asked[0].values.size(), 1u) << "the changed column only";
                EXPECT_EQ(answers.asked[0].values[0].theirs, "их");
                EXPECT_EQ(answers.asked[0].values[0].mine, "б");
                EXPECT_EQ(deleted, !c.rowLeft);
                EXPECT_EQ(ds.recordCount(), c.rowLeft ? 3 : 2);
                if (*c.answer == A::TakeTheirs)
                    EXPECT_EQ(ds["Name"].asString(), "их") << "the row shown is the row stored";
                if (*c.answer == A::BackToEditing) EXPECT_EQ(ds["Name"].asString(), "б") << "nothing changed on screen";
            }
            EXPECT_EQ(scalar("SELECT COUNT(*) FROM Parcels WHERE ID = 2").toInt(), c.rowLeft ? 1 : 0);
        }
}
