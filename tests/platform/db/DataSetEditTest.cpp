// States, old and new values, the event chain, silent aborts and validators of a dataset.
#include <iomanip>
#include <utility>
#include "DbFixture.h"
#include "platform/db/DataSetHelpers.h"

using namespace velm::db;

namespace {

// Fixture that gives each test an open dataset over Parcels. The tests rely on its seeded rows:
// record 1 is named "Участок Волгоград" with Area 100, and record 2 has Area 200.
class DataSetEdit : public DbFixture {
protected:
    // DbFixture::SetUp must run first so conn is usable, and the table name must be set before
    // open() reads the table.
    void SetUp() override {
        DbFixture::SetUp();
        ds.setTableName("Parcels");
        ds.open();
    }
    // Members are initialised after the base fixture, so &conn already refers to a constructed
    // member; the dataset stays closed until SetUp opens it.
    DataSet ds{&conn, "adtParcels"};
};

// Records the names of the events as they fire.
struct EventLog {
    // Event names in firing order, emptied by take() between cases.
    QStringList names;
    void attach(DataSet& ds) {
        // Each handler copies its name pointer n, and the names are string literals, so they stay
        // valid after attach returns. The handlers capture this, so the EventLog must outlive any
        // firing of the events it is attached to.
        auto add = [this](DataEvent<DataSet&>& e, const char* n) { e.connect([this, n](DataSet&) { names << n; }); };
        add(ds.beforeEdit, "beforeEdit");
        add(ds.afterEdit, "afterEdit");
        add(ds.beforeInsert, "beforeInsert");
        add(ds.afterInsert, "afterInsert");
        add(ds.onNewRecord, "onNewRecord");
        add(ds.beforePost, "beforePost");
        add(ds.afterPost, "afterPost");
        add(ds.beforeCancel, "beforeCancel");
        add(ds.afterCancel, "afterCancel");
        add(ds.beforeDelete, "beforeDelete");
        add(ds.afterDelete, "afterDelete");
        add(ds.beforeScroll, "beforeScroll");
        add(ds.afterScroll, "afterScroll");
    }
    // std::exchange returns the collected names and leaves the list empty, so each call yields
    // only the events fired since the previous call.
    QStringList take() { return std::exchange(names, {}); }
};

}  // namespace

// Walks record 1 from Browse to Edit, then post, then Edit again and cancel. It checks that field
// writes stay in the record buffer until post and that cancel drops them.
TEST_F(DataSetEdit, StatesAndOldAndNewValues) {
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    // A field write in Browse state throws DbError instead of putting the record into edit.
    EXPECT_THROW(ds["Name"].setValue("x"), DbError) << "writing outside edit must fail";

    ASSERT_TRUE(ds.edit());
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    // Entering edit alone leaves isModified false; only a setValue sets it.
    EXPECT_FALSE(ds.isModified());
    ds["Name"].setValue(QString("Новое имя"));
    EXPECT_TRUE(ds.isModified());
    // oldValue keeps the stored value while newValue holds the typed one.
    EXPECT_EQ(ds["Name"].oldValue().toString(), "Участок Волгоград");
    EXPECT_EQ(ds["Name"].newValue().toString(), "Новое имя");
    EXPECT_EQ(scalar("SELECT Name FROM Parcels WHERE ID = 1").toString(), "Участок Волгоград") << "nothing stored before post";

    ASSERT_TRUE(ds.post());
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(scalar("SELECT Name FROM Parcels WHERE ID = 1").toString(), "Новое имя");
    // After post, oldValue takes the posted value, so a later edit compares against what is now
    // stored.
    EXPECT_EQ(ds["Name"].oldValue().toString(), "Новое имя");

    ASSERT_TRUE(ds.edit());
    ds["Area"].setValue(1.5);
    // cancel restores the buffered Area, 1.5 back to 100, and nothing reaches the table.
    ASSERT_TRUE(ds.cancel());
    EXPECT_EQ(ds["Area"].asFloat(), 100.0);
    EXPECT_EQ(scalar("SELECT Area FROM Parcels WHERE ID = 1").toDouble(), 100.0);
}

// Each case runs one operation and compares the events fired, in order, with its expected chain.
// The cases share one dataset, so each starts wherever the previous case left the cursor.
TEST_F(DataSetEdit, EventChainOfEachOperation) {
    EventLog log;
    log.attach(ds);
    struct Case {
        const char* name;
        std::function<void()> run;
        // Exact firing order. An insert scrolls to the new record between beforeInsert and
        // afterInsert, and a move away from an untouched insert cancels it before scrolling.
        QStringList expected;
    } cases[] = {
        {"edit and post", [&] { ds.edit(); ds["Name"].setValue("a"); ds.post(); },
         {"beforeEdit", "afterEdit", "beforePost", "afterPost"}},
        {"edit and cancel", [&] { ds.edit(); ds.cancel(); }, {"beforeEdit", "afterEdit", "beforeCancel", "afterCancel"}},
        {"insert and post", [&] { ds.insert(); ds["Name"].setValue("b"); ds.post(); },
         {"beforeInsert", "beforeScroll", "onNewRecord", "afterInsert", "afterScroll", "beforePost", "afterPost"}},
        {"delete", [&] { ds.deleteRecord(); }, {"beforeDelete", "beforeScroll", "afterDelete", "afterScroll"}},
        {"move", [&] { ds.next(); }, {"beforeScroll", "afterScroll"}},
        {"move posts a pending edit first", [&] { ds.edit(); ds["Name"].setValue("c"); ds.next(); },
         {"beforeEdit", "afterEdit", "beforePost", "afterPost", "beforeScroll", "afterScroll"}},
        {"move cancels an untouched insert", [&] { ds.insert(); ds.next(); },
         {"beforeInsert", "beforeScroll", "onNewRecord", "afterInsert", "afterScroll", "beforeCancel", "afterCancel",
          "beforeScroll", "afterScroll"}},
    };
    for (auto& c : cases) {
        // Discards events left from the previous case so the comparison sees only this run.
        log.take();
        c.run();
        EXPECT_EQ(log.take(), c.expected) << c.name;
        // Every chain must end back in Browse, including the moves that post or cancel on their
        // own.
        EXPECT_EQ(ds.state(), DataSetState::Browse) << c.name;
    }
}

// A beforePost handler that calls abortSilently makes post return false without an exception
// reaching the caller. Record 2 stays in Edit with the typed value.
TEST_F(DataSetEdit, SilentAbortInBeforePostKeepsTheRecordInEdit) {
    ds.beforePost.connect([](DataSet& d) {
        // With this threshold, 0.0 is refused, while 0.0000011 later in the test passes and is
        // stored.
        if (d["Area"].asFloat() <= 0.000001) abortSilently();
    });
    // Record 2's stored Area is 200, the value the table must still hold after the refused post.
    ASSERT_TRUE(ds.setRecNo(2));
    ds.edit();
    ds["Area"].setValue(0.0);
    EXPECT_FALSE(ds.post());
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    EXPECT_EQ(ds["Area"].asFloat(), 0.0) << "the typed value stays for the user to correct";
    EXPECT_EQ(scalar("SELECT Area FROM Parcels WHERE ID = 2").toDouble(), 200.0);

    // next posts the pending edit first; because that post is refused, the move returns false and
    // recNo stays 2.
    EXPECT_FALSE(ds.next()) << "a refused post stops the move";
    EXPECT_EQ(ds.recNo(), 2);
    // PostChecked, unlike post, lets the SilentAbort propagate so the caller's own operation stops
    // too; the state stays Edit.
    EXPECT_THROW(PostChecked(ds), SilentAbort) << "the guarded post ends the caller's operation silently";
    EXPECT_EQ(ds.state(), DataSetState::Edit);

    ds["Area"].setValue(0.0000011);
    // 0.0000011 exceeds the threshold, so the handler returns normally and the value is stored as
    // typed.
    EXPECT_TRUE(ds.post());
    EXPECT_DOUBLE_EQ(scalar("SELECT Area FROM Parcels WHERE ID = 2").toDouble(), 0.0000011);
}

// A handler that cancels and then aborts makes post return false. The dataset ends in Browse, with
// both the buffer and the table keeping the original name.
TEST_F(DataSetEdit, HandlerThatCancelsAndAbortsLeavesTheDataUnchanged) {
    // The answer "No" to a question in a before-post handler: cancel the edit, stop silently.
    ds.beforePost.connect([](DataSet& d) {
        // cancel runs before abortSilently, so the abort only stops the post; the record is
        // already back in Browse.
        d.cancel();
        abortSilently();
    });
    ds.edit();
    ds["Name"].setValue("changed");
    EXPECT_FALSE(ds.post());
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(ds["Name"].asString(), "Участок Волгоград");
    EXPECT_EQ(scalar("SELECT Name FROM Parcels WHERE ID = 1").toString(), "Участок Волгоград");

    // Installed with set rather than connect. An abort in beforeInsert stops append before any
    // record is added, so recordCount is unchanged.
    ds.beforeInsert.set([](DataSet&) { abortSilently(); });
    const int count = ds.recordCount();
    EXPECT_FALSE(ds.append());
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(ds.recordCount(), count);
}

// Each refusal case must throw FieldError naming the offending field and leave the dataset in
// Edit. Record 1's Area must stay at 100 throughout.
TEST_F(DataSetEdit, ValidatorsRefuseValues) {
    // A validator throwing FieldError refuses the value; -1.0 is rejected here and never stored in
    // the record.
    ds["Area"].onValidate = [](Field& f) {
        if (f.asFloat() < 0) throw FieldError("Площадь не может быть отрицательной", f.fieldName());
    };
    ds["CadastralNo"].setReadOnly(true);
    // Required is checked on post, not on clear, so the last case reaches post with CadastralNo2
    // empty.
    ds["CadastralNo2"].setRequired(true);
    ds.edit();
    struct Case {
        const char* name;
        std::function<void()> run;
        const char* field;
    } cases[] = {
        {"validator", [&] { ds["Area"].setValue(-1.0); }, "Area"},
        {"read-only", [&] { ds["CadastralNo"].setValue("x"); }, "CadastralNo"},
        {"not a number", [&] { ds["Area"].setText("12,3,4"); }, "Area"},
        {"required on post", [&] { ds["CadastralNo2"].clear(); ds.post(); }, "CadastralNo2"},
    };
    for (auto& c : cases) {
        try {
            c.run();
            // Reached only when run returned without throwing; an exception of any type other than
            // FieldError escapes the loop and fails the test.
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const FieldError& e) {
            EXPECT_EQ(e.fieldName(), c.field) << c.name;
        }
        // A refused value or refused post leaves the record in Edit so it can be corrected.
        EXPECT_EQ(ds.state(), DataSetState::Edit) << c.name;
    }
    EXPECT_EQ(ds["Area"].asFloat(), 100.0) << "a refused value is not stored in the record";
    // With a single comma the text reads as 12.5, whereas "12,3,4", with two separators, was
    // refused above.
    ds["Area"].setText("12,5");
    EXPECT_EQ(ds["Area"].asFloat(), 12.5) << "comma and point both read as the decimal point";
}

// Starts at record 2 of the five seeded rows. The insert opens a new record there, and post puts
// it at number 2, with count 6 and autonumber ID 6.
TEST_F(DataSetEdit, InsertAppendAndDelete) {
    ASSERT_TRUE(ds.setRecNo(2));
    ASSERT_TRUE(ds.insert());
    EXPECT_EQ(ds.insertPosition(), 2);
    // Until posted, the new record has recNo 0, while insertPosition reports where it will go.
    EXPECT_EQ(ds.recNo(), 0) << "a new record has no number yet";
    ds["Name"].setValue("вставка");
    ASSERT_TRUE(ds.post());
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_EQ(ds.recordCount(), 6);
    // ID is AutoInc, so its value is read back from the database after post; with five seeded rows
    // it is 6.
    EXPECT_EQ(ds["ID"].asInteger(), 6) << "the autonumber is read back";
    EXPECT_EQ(ds["ID"].dataType(), FieldType::AutoInc);

    // append puts the new record at the end, so six records plus one gives recNo 7.
    ASSERT_TRUE(ds.append());
    ds["Name"].setValue("в конец");
    ASSERT_TRUE(ds.post());
    EXPECT_EQ(ds.recNo(), 7);

    ds.setRecNo(3);
    const qint64 id = ds["ID"].asInteger();
    // Deleting record 3 leaves the cursor at number 3, now the record that followed, and the saved
    // id is gone from the table.
    ASSERT_TRUE(ds.deleteRecord());
    EXPECT_EQ(ds.recordCount(), 6);
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_FALSE(scalar("SELECT 1 FROM Parcels WHERE ID = ?", {id}).isValid());

    ds.last();
    // Deleting record 6 of 6 leaves 5 records and moves to the new last one.
    ds.deleteRecord();
    EXPECT_EQ(ds.recNo(), 5) << "deleting the last record moves to the new last one";
}

// Builds a ZorPochvy dataset from declared fields only, plus a calculated AreaHa and a lookup
// ZorName that resolves through a separately opened Zors dataset.
TEST_F(DataSetEdit, CalculatedAndLookupFields) {
    DataSet zors(&conn, "adtZors");
    zors.setTableName("Zors");
    zors.open();

    DataSet soils(&conn, "adtZorPochvy");
    soils.setTableName("ZorPochvy");
    for (const char* n : {"ZorID", "RegPochvaID", "AgroZoneNo", "Area"}) soils.addField(n);
    // A calculated field gets its value from onCalcFields and refuses a direct setValue.
    soils.addField("AreaHa", FieldType::Float, 0, FieldKind::Calculated);
    // setLookup shows the Name of the zors record whose ID equals ZorID. Setting ZorName works the
    // other way and stores the matching key.
    soils.addField("ZorName", FieldType::Text, 255, FieldKind::Lookup)->setLookup(&zors, "ZorID", "ID", "Name");
    int calcRuns = 0;
    soils.onCalcFields.connect([&](DataSet& d) {
        ++calcRuns;
        // AreaHa is Area doubled: the first record gives 21.0, and setting Area to 1.0 during the
        // edit gives 2.0.
        d["AreaHa"].setValue(d["Area"].asFloat() * 2);
    });
    soils.setIndexFieldNames("ZorID;RegPochvaID");
    soils.open();
    // ZorPochvy has no rowid, so the whole result is read at once rather than in windows.
    EXPECT_FALSE(soils.isWindowed()) << "a table without rowid is read whole";
    EXPECT_EQ(soils["ZorName"].asString(), "Колхоз Заря");
    EXPECT_EQ(soils["AreaHa"].asFloat(), 21.0);
    soils.last();
    EXPECT_EQ(soils["ZorName"].asString(), "ООО Ёлочка");

    soils.edit();
    soils["Area"].setValue(1.0);
    EXPECT_EQ(soils["AreaHa"].asFloat(), 2.0) << "calculated fields follow the edit";
    soils["ZorName"].setValue(QString("Колхоз Заря"));
    EXPECT_EQ(soils["ZorID"].asInteger(), 1) << "choosing a looked-up name stores its key";
    // A direct set of a calculated field throws FieldError.
    EXPECT_THROW(soils["AreaHa"].setValue(5.0), FieldError);
    soils.cancel();
    // Only checks that the handler ran; the exact number of runs is not fixed.
    EXPECT_GT(calcRuns, 0);
}

// A number the column cannot keep exactly is refused, not stored altered; the message names the
// column on one line, a caption's line-break hyphen joined.
TEST_F(DataSetEdit, NumbersOutsideTheColumnAreRefusedByName) {
    // "||" marks a line break and "-||" a hyphen at a break. Error messages join the caption to
    // "Площадь участка".
    ds["Area"].setDisplayLabel(QStringLiteral("Пло-||щадь||участка"));
    ds.edit();
    // None of these is one plain decimal number: an exponent, infinity, two commas and a doubled
    // sign. Each gets the same "not a valid value" message quoting the text.
    for (const char* text : {"1e3", "inf", "12,3,4", "--5"}) {
        try {
            ds["Area"].setText(QString::fromUtf8(text));
            ADD_FAILURE() << text << " was accepted";
        } catch (const FieldError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("'%1' не является допустимым значением поля 'Площадь участка'").arg(QLatin1String(text)));
        }
    }
    // A figure past what the column's type stores is refused with the bound it passes.
    for (const auto& [text, why] : {std::pair{"10000000000000000", "должно быть меньше 10000000000000000"},
                                    std::pair{"-10000000000000000", "должно быть больше -10000000000000000"}}) {
        // Each figure passes the column's bound, so the message quotes the text and names the
        // bound: "less than" for the positive one and "greater than" for the negative one.
        try {
            ds["Area"].setText(QString::fromUtf8(text));
            ADD_FAILURE() << text << " was accepted";
        } catch (const FieldError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("\"%1\": значение поля \"Площадь участка\" %2")
                                                       .arg(QLatin1String(text), QString::fromUtf8(why)));
        }
    }
    // Every refused text leaves Area at its stored 100.
    EXPECT_EQ(ds["Area"].asFloat(), 100.0);
    // A leading minus with a comma as decimal point parses to -0.25.
    ds["Area"].setText(QStringLiteral("-0,25"));
    EXPECT_EQ(ds["Area"].asFloat(), -0.25);
    // Sixteen integer digits, as every load and the results document take them.
    ds["Area"].setText(QStringLiteral("9999999999999998"));
    // 9999999999999998 is above 2^53 but even, so the double holds it exactly and it is stored.
    EXPECT_EQ(ds["Area"].asFloat(), 9999999999999998.0);
}

// A figure is stored as typed, or refused for what is wrong with it: one the double would keep
// only as another figure (9007199254740992, 10^16, 1234567890123.4568) is refused for its digits,
// quoted as typed; one the double keeps as written is stored so, however many its digits.
TEST_F(DataSetEdit, AFigureIsStoredAsTypedOrRefusedForItsDigits) {
    // The caption joins to "Площадь" in the message.
    ds["Area"].setDisplayLabel(QStringLiteral("Пло-||щадь"));
    ds.edit();
    // Each figure would become a different double: 9007199254740993 is 2^53+1, which rounds to
    // 2^53, and 9999999999999999 rounds to 10^16. The last text has digit groups and a leading
    // space, which is trimmed in the quoted message.
    for (const char* text : {"9007199254740993", "9999999999999999", "1234567890123,4567", " 9 007 199 254 740 993"}) {
        try {
            ds["Area"].setText(QString::fromUtf8(text));
            // Seventeen significant digits tell any two doubles apart, so a wrongly accepted
            // figure prints as the double it became.
            ADD_FAILURE() << text << " was accepted as " << std::setprecision(17) << ds["Area"].asFloat();
        } catch (const FieldError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("Поле 'Площадь': в числе \"%1\" больше значащих цифр, чем сохраняет число")
                          .arg(QString::fromUtf8(text).trimmed()));
        }
        // Each refusal leaves Area at 100.
        EXPECT_EQ(ds["Area"].asFloat(), 100.0) << text;
    }
    const struct {
        const char* text;
        double stored;
    } held[] = {{"123456789012345.6", 123456789012345.6}, {"0,30000000000000004", 0.1 + 0.2}, {"0.33333333333333331", 1.0 / 3}};
    for (const auto& h : held) {
        ds["Area"].setText(QString::fromUtf8(h.text));
        // EXPECT_EQ compares doubles exactly, so the stored value must be that very double.
        EXPECT_EQ(ds["Area"].asFloat(), h.stored) << h.text;
    }
}
