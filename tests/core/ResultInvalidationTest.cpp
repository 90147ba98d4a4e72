/*
 * Tests the question asked before stored cost results are erased. With values stored, each confirm
 * function asks once. On Yes it erases only the values that depend on the change and clears its
 * calculated flag; on No it changes nothing. ValuedProject seeds one valued soil row and three
 * valued parcels, and state() summarises what is still valued. Further tests cover a failed
 * statement rolling back the whole erase, the question asked apart from the erase, OneChange
 * grouping records, and ChangeType3Inputs.
 */
#include "ProjectFixture.h"
#include "core/ResultInvalidation.h"
#include <gtest/gtest.h>

using namespace velm;

namespace {
// CalcNo values 1, 3, 2 go in out of order and state() sorts them; every parcel has both SCCost
// and Cost, so each counts as valued.
struct ValuedProject : ProjectFixture {
    ValuedProject() {
        addSoilRow(100.0);
        sql("INSERT INTO Parcels (CadastralNo, CadastralNo2, CalcNo, SCCost, Cost, Area) VALUES "
            "('34:01:0000001:0001', '34:01:0000001:0001', 1, 5, 50, 10), ('34:01:0000001:0002', '34:01:0000001:0002', 3, 6, 60, 10), "
            "('34:01:0000001:0003', '34:01:0000001:0003', 2, 7, 70, 10)");
        EXPECT_TRUE(open());
    }
    // Soil rows with SCCost, then the sorted CalcNo of parcels with both SCCost and Cost,
    // comma-joined: the seeded project gives "1,1,2,3", and erasing the soil value and plot 1
    // gives "0,2,3".
    QString state() {
        return db().scalar("SELECT (SELECT COUNT(*) FROM ZorPochvy WHERE SCCost IS NOT NULL) || ',' || "
                           "(SELECT group_concat(CalcNo) FROM (SELECT CalcNo FROM Parcels WHERE SCCost IS NOT NULL "
                           "AND Cost IS NOT NULL ORDER BY CalcNo))").toString();
    }
};
}  // namespace

TEST(ResultInvalidation, YesErasesExactlyTheDependentValuesNoChangesNothing) {
    struct Case {
        bool (*confirm)();
        int answer;
        bool result;
        const char* after;  // soil rows with values, plot types with values
        bool soil, type1, type3;
    } cases[] = {
        {ConfirmDropType1Costs, ID_YES, true, "0,2,3", false, false, true},
        {ConfirmDropType1Costs, ID_NO, false, "1,1,2,3", true, true, true},
        {ConfirmDropType1ParcelCosts, ID_YES, true, "1,2,3", true, false, true},
        {ConfirmDropType1ParcelCosts, ID_NO, false, "1,1,2,3", true, true, true},
        {ConfirmDropType3Costs, ID_YES, true, "1,1,2", true, true, false},
        {ConfirmDropType3Costs, ID_NO, false, "1,1,2,3", true, true, true},
    };
    // A fresh project per case, so no erase reaches the next case; Type1 costs erase the soil
    // value and plot 1, the parcel variant only plot 1, Type3 only plot 3.
    for (const auto& tc : cases) {
        ValuedProject f;
        f.answers = {tc.answer};
        EXPECT_EQ(tc.confirm(), tc.result);
        EXPECT_EQ(f.state(), tc.after);
        // Whether the answer is Yes or No, exactly one question of kind MB_QUESTION is shown.
        EXPECT_EQ(f.kinds, std::vector<int>{MB_QUESTION});
        EXPECT_EQ(SoilCostsCalculated, tc.soil);
        EXPECT_EQ(Type1CostsCalculated, tc.type1);
        EXPECT_EQ(Type3CostsCalculated, tc.type3);
    }
}

TEST(ResultInvalidation, NothingStoredAsksNothingAndYesAsksOnce) {
    ProjectFixture f;
    ASSERT_TRUE(f.open());
    // An empty project has nothing stored, so both return true without a question.
    EXPECT_TRUE(ConfirmDropType1Costs());
    EXPECT_TRUE(ConfirmDropType3Costs());
    EXPECT_TRUE(f.shown.empty());

    ValuedProject v;
    v.answers = {ID_YES};
    EXPECT_TRUE(ConfirmDropType1Costs());
    EXPECT_TRUE(ConfirmDropType1ParcelCosts());  // already cleared: no second question
    EXPECT_EQ(v.shown.size(), 1u);
    EXPECT_EQ(v.shown[0], "При изменении данных будут удалены значения УПКС по 1 ВР. Сохранить изменения?");
}

TEST(ResultInvalidation, AFailedStatementKeepsTheFlagAndEveryValue) {
    ValuedProject f;
    // Make the second statement fail: the first must be rolled back with it.
    f.db().exec("CREATE TRIGGER refuse BEFORE UPDATE OF Cost ON Parcels BEGIN SELECT RAISE(ABORT, 'refused'); END");
    f.answers = {ID_YES};
    // The trigger aborts the Cost update and the exception reaches the caller; the soil value
    // erased before it is back, so state stays "1,1,2,3" and the flag stays set.
    EXPECT_THROW(ConfirmDropType1Costs(), std::exception);
    EXPECT_EQ(f.state(), "1,1,2,3");
    EXPECT_TRUE(SoilCostsCalculated);
}

// The question apart from the erase: answering erases nothing; the erase runs inside the
// change's own transaction, so a change undone keeps the values, and the flag follows only a
// change that committed.
TEST(ResultInvalidation, AskedAloneTheValuesGoOnlyWithTheChangeThatCommits) {
    struct Case {
        StaleResults results;
        const char* question;
        bool commit;
        const char* after;
    } cases[] = {
        {StaleResults::Type3Costs, "При изменении данных будут удалены значения УПКС по 3 ВР. Сохранить изменения?", true, "1,1,2"},
        {StaleResults::Type3Costs, "При изменении данных будут удалены значения УПКС по 3 ВР. Сохранить изменения?", false, "1,1,2,3"},
        {StaleResults::Type1ParcelCosts, "При изменении данных будут удалены значения УПКС участков по 1 ВР. Сохранить изменения?", true, "1,2,3"},
        {StaleResults::Type1ParcelCosts, "При изменении данных будут удалены значения УПКС участков по 1 ВР. Сохранить изменения?", false, "1,1,2,3"},
    };
    for (const auto& tc : cases) {
        ValuedProject f;
        f.answers = {ID_YES};
        // Asking only returns the answer: values and stored state are untouched until
        // DropResultsIn runs.
        EXPECT_TRUE(AskDropResults(tc.results));
        ASSERT_EQ(f.shown, std::vector<QString>{QString::fromUtf8(tc.question)});
        EXPECT_EQ(f.state(), "1,1,2,3") << "the answer alone erases nothing";
        EXPECT_TRUE(ResultsStored(tc.results));
        {
            // Leaving this scope without commit() undoes the erase, as the uncommitted cases find
            // every value still there.
            db::Transaction change(dm->ADOConnection);
            DropResultsIn(tc.results, dm->ADOConnection);
            if (tc.commit) change.commit();
        }
        // The flag is cleared by hand and only after a commit, so ResultsStored stays true when
        // the change was undone.
        if (tc.commit) ResultsDropped(tc.results);
        EXPECT_EQ(f.state(), tc.after);
        EXPECT_EQ(ResultsStored(tc.results), !tc.commit);
    }
}

// Many records changed as one: the question comes once; "Нет" refuses every later record of
// the change without asking; the next change asks again.
TEST(ResultInvalidation, OneChangeAsksOnceAndNoDeclinesItWhole) {
    ValuedProject f;
    f.answers = {ID_NO, ID_NO};
    {
        OneChange change;
        EXPECT_FALSE(ConfirmDropType3Costs());
        // The second record of the same change is refused without a question and uses no answer.
        EXPECT_FALSE(ConfirmDropType3Costs());
        EXPECT_TRUE(OneChange::Declined());
        EXPECT_EQ(f.shown.size(), 1u);
    }
    EXPECT_FALSE(OneChange::Declined());
    // Outside the group, the second ID_NO answers a new question.
    EXPECT_FALSE(ConfirmDropType3Costs());
    EXPECT_EQ(f.shown.size(), 2u) << "a change of its own asks again";
    EXPECT_EQ(f.state(), "1,1,2,3");
}

// A change of what the type-3 values were computed from: one question before it; "Нет" runs
// nothing, "Да" runs it with the erase in one transaction; a change that changes nothing, or one
// that fails, erases nothing.
TEST(ResultInvalidation, AnInputChangeRunsWithTheEraseOrNotAtAll) {
    struct Case {
        const char* name;
        bool changes;
        int answer;
        bool fails;
        bool ran;
        int asked;
        const char* after;
    } cases[] = {
        {"Да", true, ID_YES, false, true, 1, "1,1,2"},
        {"Нет", true, ID_NO, false, false, 1, "1,1,2,3"},
        {"nothing changes", false, ID_YES, false, true, 0, "1,1,2,3"},
        {"Да, the change fails", true, ID_YES, true, false, 1, "1,1,2,3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValuedProject f;
        f.answers = {c.answer};
        bool ran = false;
        // Updates plot 3's area, then either throws or marks that it ran; in the failing case the
        // area check below finds 10, so the UPDATE was undone along with the erase.
        const auto change = [&] {
            f.db().exec("UPDATE Parcels SET Area = 11 WHERE CalcNo = 3");
            if (c.fails) throw std::runtime_error("refused");
            ran = true;
        };
        if (c.fails) EXPECT_THROW(ChangeType3Inputs(f.db(), c.changes, change), std::runtime_error);
        else EXPECT_EQ(ChangeType3Inputs(f.db(), c.changes, change), c.ran);
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(int(f.shown.size()), c.asked);
        EXPECT_EQ(f.state(), c.after);
        EXPECT_EQ(f.db().scalar("SELECT Area FROM Parcels WHERE CalcNo = 3").toInt(), c.ran ? 11 : 10);
        // The flag clears only when the change ran and changed something; a change that changes
        // nothing runs without asking and keeps the flag.
        EXPECT_EQ(Type3CostsCalculated, !(c.ran && c.changes));
    }
}
