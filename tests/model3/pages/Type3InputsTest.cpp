// Every way the user changes what the type-3 values were computed from, over a valued project:
// one question before the change; "Нет" leaves the old inputs with their values, "Да" the new
// inputs without the values; a change that changes nothing asks nothing and erases nothing.
#include "PageFixture.h"
#include "core/DataMode.h"
#include "core/shell/GridFunctions.h"
#include "platform/AppMessageBox.h"
#include "grid/TavDBGrid.h"
#include "grid/UpdateDialog.h"
#include "model3/engine/FactorCatalogue.h"
#include "model3/pages/GroupTree.h"
#include "model3/engine/SubgroupAnalogList.h"
#include "model3/pages/formAnalogs.h"
#include "model3/pages/formAnalogs2.h"
#include "model3/pages/formFactors.h"
#include "model3/pages/formParcels3St.h"
#include "model3/pages/formType3.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace velm;
using namespace velm::model3;

namespace {

// The exact text of the type-3 question; the message hook below answers it by comparing the shown
// text with this, and the test counts how often it was shown.
const QString kQuestion = QStringLiteral("При изменении данных будут удалены значения УПКС по 3 ВР. Сохранить изменения?");

// The public using-declarations let the lambdas in Ways(), which live outside the class and get
// the fixture by reference, reach these protected members.
class Type3InputsTest : public Model3PageTest {
public:
    // The ways of the table below reach the fixture's project and pages.
    using Model3PageTest::ShowPage;
    using Model3PageTest::data;
    using Model3PageTest::project;

protected:
    // The window must exist before the pages, since each page is created on window.get(); the
    // pages must be created before any ShowPage.
    void SetUp() override {
        OpenWindow();
        type3 = CreateType3Page(window.get());
        factors = CreateFactorsPage(window.get());
        analogs = CreateAnalogsPage(window.get());
        modelling = CreateParcels3StPage(window.get());
        // The grid tools report to the change history and ask once per change, as at start-up.
        InstallGridHistory();
        // Replaces the factor dialog: every call returns nextFactor, which stays empty until
        // editValues fills it just before the edit button is clicked.
        SetFactorEditor([this](const FactorInput&, bool, bool) { return nextFactor; });
    }
    // The editor hook captures this, so it is cleared before the base tears the window down.
    void TearDown() override {
        SetFactorEditor({});
        Model3PageTest::TearDown();
    }

public:
    // Every input of the type-3 values: the plots' types and factors, the factor's values, the
    // analogs and the stored models.
    QStringList inputs() {
        // Each row of the five input tables becomes one '|'-joined string; NULL is written as ∅ so
        // it never equals an empty text, and ORDER BY keeps two snapshots comparable line by line.
        QStringList all;
        for (const char* sql : {"SELECT ID, CalcNo FROM Parcels ORDER BY ID", "SELECT ParcelID, FF1, FI2, VID2 FROM Type3 ORDER BY ParcelID",
                                "SELECT ID, FValue, FCode FROM FQValues ORDER BY ID",
                                "SELECT ID, SCCost, Exclude, FF1, FI2, VID2 FROM Analogs ORDER BY ID",
                                "SELECT GroupID, AspCode, quote(ModelFactors), quote(FactorsData), quote(LabelsData) FROM Parcels3St "
                                "ORDER BY GroupID"}) {
            db::Statement st = project.db().prepare(QString::fromLatin1(sql));
            while (st.step()) {
                QStringList row;
                for (int i = 0; i < st.columnCount(); ++i) row << (st.isNull(i) ? QStringLiteral("∅") : st.text(i));
                all << row.join(QLatin1Char('|'));
            }
        }
        return all;
    }
    // A plot counts as valued if either value is set; after value() on this project the test
    // expects 8.
    int valued() { return project.db().scalar("SELECT COUNT(*) FROM Parcels WHERE SCCost IS NOT NULL OR Cost IS NOT NULL").toInt(); }
    void value() {
        // Only plots of calculation number 3 get values, e.g. ID 2 gets SCCost 102 and Cost 102 ×
        // Area; the flag is what a Yes answer must clear.
        project.db().exec("UPDATE Parcels SET SCCost = 100 + ID, Cost = (100 + ID) * Area WHERE CalcNo = 3");
        Type3CostsCalculated = true;
    }
    void selectSubgroup(int i) { ASSERT_TRUE(SelectGroupNode(modelling->tv, data.subgroups[size_t(i)])); }
    // The linear model stored for the first subgroup, before any value is.
    void storeLinearModel() {
        // Fits a linear model on subgroup 0 by checking the statistical-modelling box and the
        // linear option, then moves to subgroup 1, so a later selectSubgroup(0) is a fresh
        // selection that refits it.
        ShowPage("aParcelsSt3", modelling);
        selectSubgroup(0);
        QTest::mouseClick(modelling->cbStatModeling, Qt::LeftButton);
        QTest::mouseClick(modelling->rbLinModel, Qt::LeftButton);
        ASSERT_EQ(project.db().scalar("SELECT AspCode FROM Parcels3St WHERE GroupID = ?1", {data.subgroups[0]}).toInt(), 1);
        selectSubgroup(1);
    }
    // Group modification on the type-3 page: the qualitative factor set to `value` everywhere.
    void groupModify(const QString& value) {
        ShowPage("aFactorsData", type3);
        // The update dialog is modal, so the zero-delay timer runs inside its event loop after
        // tbModify opens it.
        bool offered = false;
        QTimer::singleShot(0, [&] {
            grid::TfrmUpdate* dialog = grid::frmUpdate;
            const int item = dialog->cbFields->findText(QStringLiteral("Тип застройки"), Qt::MatchContains);
            offered = item >= 0;
            if (offered) {
                dialog->cbFields->setCurrentIndex(item);
                // setCurrentIndex alone does not emit activated, and the dialog fills its value
                // list on that signal.
                emit dialog->cbFields->activated(item);
                dialog->cbLinkValue->setCurrentIndex(dialog->cbLinkValue->findText(value));
                QTest::mouseClick(dialog->bbOk, Qt::LeftButton);
            }
            // If the factor was not offered or OK left the dialog open, cancelling closes it so
            // the click below returns.
            if (dialog->isVisible()) dialog->BitBtn2Click();
        });
        QTest::mouseClick(type3->tbModify, Qt::LeftButton);
        EXPECT_TRUE(offered);
    }
    // "Факторы стоимости" ▸ Изменить on the qualitative factor, with its values as `edit` leaves them.
    void editValues(const std::function<void(std::vector<FactorValueInput>&)>& edit) {
        ShowPage("aFactors", factors);
        db::DataSet& ds = *dm->adtFactors;
        // The edit button acts on the current factor record, so the dataset is moved to the row
        // whose ID is the qualitative factor.
        for (ds.first(); !ds.eof() && ds.field("ID").asInteger() != data.kind; ds.next()) {}
        ASSERT_FALSE(ds.eof());
        std::vector<FactorValueInput> values = ReadFactorValues(project.db(), data.kind);
        edit(values);
        // The injected editor hands back this input, carrying the values as edit left them.
        nextFactor = FactorInput{"Тип застройки", false, kUserDataSource, "", 2, true, values};
        QTest::mouseClick(factors->tbEditFactor, Qt::LeftButton);
    }
    // Every value with this text gets the new code; if none matches, nothing changes.
    static void recode(std::vector<FactorValueInput>& values, const char* text, int code) {
        for (FactorValueInput& v : values)
            if (v.text == QString::fromUtf8(text)) v.code = code;
    }
    // A record of a page's dataset changed and posted, as the grid posts it.
    static void post(db::DataSet& ds, const char* key, qint64 id, const char* field, const QVariant& v) {
        // Posting through the page's dataset, not SQL, runs the page's own save handling and so
        // its question.
        ASSERT_TRUE(ds.locate(key, id));
        ds.edit();
        ds.field(QLatin1String(field)).setValue(v);
        ds.post();
    }

    TfrmType3* type3 = nullptr;
    TfrmFactors* factors = nullptr;
    TfrmAnalogs* analogs = nullptr;
    TfrmParcels3St* modelling = nullptr;
    std::optional<FactorInput> nextFactor;
};

// One way of changing the inputs; prepare runs before the values are stored, change afterwards
// under the message hook.
struct Way {
    const char* name;
    bool changes;  // false: the change alters nothing the values were computed from
    std::function<void(Type3InputsTest&)> prepare;  // before the values are stored
    std::function<void(Type3InputsTest&)> change;
};

}  // namespace

namespace {
// Built once; the index into this list is the first test parameter.
const std::vector<Way>& Ways() {
    static const std::vector<Way> ways = {
        {"a factor typed on the type-3 page", true, {},
         [](Type3InputsTest& t) {
             t.ShowPage("aFactorsData", t.type3);
             // Plot 1's numeric factor typed as 3.25.
             Type3InputsTest::post(*t.type3->PageDataSet(), "ParcelID", 1, "FF1", 3.25);
         }},
        {"the qualitative factor by group modification", true, {},
         [](Type3InputsTest& t) { t.groupModify(QStringLiteral("Кирпичная")); }},
        {"a factor value deleted in the factor dialog", true, {},
         [](Type3InputsTest& t) {
             t.editValues([](std::vector<FactorValueInput>& v) {
                 // Removes the value the factor dialog would otherwise save, so the plots holding
                 // it change.
                 std::erase_if(v, [](const FactorValueInput& x) { return x.text == QStringLiteral("Деревянная"); });
             });
         }},
        {"a factor value's code changed in the factor dialog", true, {},
         [](Type3InputsTest& t) { t.editValues([](std::vector<FactorValueInput>& v) { Type3InputsTest::recode(v, "Деревянная", 5); }); }},
        {"an analog's price typed", true, {},
         [](Type3InputsTest& t) {
             t.ShowPage("aAnalogs", t.analogs);
             Type3InputsTest::post(*dm->adsAnalogs, "ID", 3, "SCCost", 1234.5);
         }},
        {"an analog excluded on the modelling page", true, [](Type3InputsTest& t) { t.storeLinearModel(); },
         [](Type3InputsTest& t) {
             t.selectSubgroup(0);
             t.modelling->ShowAnalogList();
             // The Exclude cell of the first analog row of subgroup 0 is double-clicked, as a user
             // toggles it.
             grid::TTavDBGrid* g = t.modelling->frmAnalogs2->DBAnalogs2;
             g->SetCol(kAnalogExclude);
             g->SetRow(TfrmAnalogs2::GridRow(0));
             QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(kAnalogExclude, TfrmAnalogs2::GridRow(0)).center());
         }},
        {"a subgroup refitted over changed analogs", true,
         [](Type3InputsTest& t) {
             t.storeLinearModel();
             // Raising the prices of every third analog after the fit makes reselecting subgroup 0
             // fit different data.
             t.project.db().exec("UPDATE Analogs SET SCCost = SCCost * 1.5 WHERE ID % 3 = 0");
         },
         [](Type3InputsTest& t) { t.selectSubgroup(0); }},
        // A change that changes nothing asks nothing.
        {"group modification to the value every plot holds", false,
         [](Type3InputsTest& t) { t.project.db().exec("UPDATE Type3 SET FI2 = 1, VID2 = (SELECT ID FROM FQValues WHERE FValue = 'Кирпичная')"); },
         [](Type3InputsTest& t) { t.groupModify(QStringLiteral("Кирпичная")); }},
        {"the factor dialog with its values as they are", false, {},
         [](Type3InputsTest& t) { t.editValues([](std::vector<FactorValueInput>&) {}); }},
        {"a factor value no plot or analog holds recoded", false,
         [](Type3InputsTest& t) { AddFactorValue(t.project.db(), t.data.kind, QStringLiteral("Панельная"), 3); },
         [](Type3InputsTest& t) { t.editValues([](std::vector<FactorValueInput>& v) { Type3InputsTest::recode(v, "Панельная", 7); }); }},
        {"a subgroup refitted over the analogs it was fitted to", false, [](Type3InputsTest& t) { t.storeLinearModel(); },
         [](Type3InputsTest& t) { t.selectSubgroup(0); }},
    };
    return ways;
}
}  // namespace

// The parameter pairs an index into Ways() with the answer given to the question.
class Type3InputWays : public Type3InputsTest, public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(Type3InputWays, AskOnceNoKeepsTheOldInputsWithTheirValuesYesTheNewWithout) {
    const Way& way = Ways()[size_t(std::get<0>(GetParam()))];
    const int answer = std::get<1>(GetParam());
    // A way that changes nothing asks nothing, so its No case would repeat its Yes case.
    if (!way.changes && answer == ID_NO) GTEST_SKIP() << "nothing to answer";
    SCOPED_TRACE(std::string(way.name) + (answer == ID_NO ? ": Нет" : ": Да"));
    if (way.prepare) way.prepare(*this);
    // Values are stored after prepare, so a model fitted there predates them, and the snapshot is
    // taken from this valued state.
    value();
    const QStringList before = inputs();
    ASSERT_EQ(valued(), 8);
    // Cleared so that only the messages of the change itself are counted.
    project.shown.clear();
    // The type-3 question gets the answer of the case, any other box its first button.
    const MessageBoxHook previous = SetMessageBoxHook([&](const QString& text, int) {
        project.shown.push_back(text);
        // Any other box gets OK, so a notice shown on the way does not block the change.
        return text == kQuestion ? answer : int(ID_OK);
    });
    way.change(*this);
    // Restored before the checks, so a failed check does not leave the hook in place.
    SetMessageBoxHook(previous);
    const auto asked = std::count(project.shown.begin(), project.shown.end(), kQuestion);
    if (!way.changes) {
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(valued(), 8);
        EXPECT_TRUE(Type3CostsCalculated);
        return;
    }
    // Exactly once: asking twice for one change fails as well as not asking.
    EXPECT_EQ(asked, 1);
    if (answer == ID_NO) {
        // No must roll back every input table, not just keep the values.
        EXPECT_EQ(inputs(), before) << "the old inputs";
        EXPECT_EQ(valued(), 8) << "with their values";
        EXPECT_TRUE(Type3CostsCalculated);
    } else {
        EXPECT_NE(inputs(), before) << "the new inputs";
        EXPECT_EQ(valued(), 0) << "without the values computed from the old";
        EXPECT_FALSE(Type3CostsCalculated);
    }
}

// Names the cases way<i>_no and way<i>_yes from the index and the answer.
INSTANTIATE_TEST_SUITE_P(Type3Inputs, Type3InputWays,
                         ::testing::Combine(::testing::Range(0, int(Ways().size())), ::testing::Values(int(ID_NO), int(ID_YES))),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                             return "way" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) == ID_NO ? "_no" : "_yes");
                         });

// The group modification of a qualitative factor stores its value with its code, as the cell's
// pick list does, and ends counting (and recording) the plots whose factor changed.
TEST_F(Type3InputsTest, GroupModificationSetsTheValueWithItsCodeAndCountsTheChangedPlots) {
    // Sets the qualitative factor to one value on every plot through the update dialog.
    groupModify(QStringLiteral("Кирпичная"));
    const qint64 brick = project.db().scalar("SELECT ID FROM FQValues WHERE FValue = 'Кирпичная'").toLongLong();
    // All eight rows hold the value's ID with FI2 = 1, the code the pick list would store.
    EXPECT_EQ(project.db().scalar("SELECT COUNT(*) FROM Type3 WHERE FI2 = 1 AND VID2 = ?1", {brick}).toInt(), 8);
    EXPECT_EQ(project.db().scalar("SELECT COUNT(*) FROM Type3").toInt(), 8);
    ASSERT_FALSE(project.shown.empty());
    // Only 4 of the 8 rows changed, since the others already held this value, and the closing
    // message counts only those.
    EXPECT_EQ(project.shown.back(), QStringLiteral("Изменено записей: 4"));
    // The change history records the same count of 4 under the modify button's operation.
    EXPECT_EQ(project.db()
                  .scalar("SELECT l.\"Count\" FROM Logs l JOIN Operations o ON o.ID = l.OperationID WHERE o.ProgName = 'tbModify'")
                  .toInt(),
              4);
}
