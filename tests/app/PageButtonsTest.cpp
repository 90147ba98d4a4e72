// Every page's tool buttons against the roles: over a project with rows in every table, each page
// shown through its ribbon action as the administrator and as "user", and every button its
// enabling rules name looked at as the user sees it.
#include "DialogScript.h"
#include "SeededProject.h"
#include "StartedProgram.h"
#include "TempDir.h"
#include "core/ChangeHistory.h"
#include "core/shell/MainWindow.h"
#include "core/shell/formProperty.h"
#include "platform/db/DataSet.h"
#include <QAbstractButton>
#include <QComboBox>
#include <QMetaMethod>
#include <QToolButton>
#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include "platform/AppMessageBox.h"
#include <QAction>
#include <QWidget>
#include <gtest/gtest.h>

using namespace velm;

namespace {

// Who finds a control enabled on a page with records, in browse state, without a filter.
enum class Who {
    Both,       // the administrator and the user
    Admin,      // the administrator only
    NotUser,    // never the user; for the administrator it depends on a choice made on the page
    SameForBoth // does not depend on the role (a state the test does not set up)
};

struct ControlCase {
    const char* name;
    Who who;
};

struct PageCase {
    const char* action;  // the ribbon action that shows the page
    const char* form;
    std::vector<ControlCase> controls;
};

// A control the user can press or pick from does something: a handler is connected to it, or it
// opens a menu. A button that exists and is enabled but is connected to nothing is a dead entry.
struct SignalPeek : QObject {
    // The member pointer names QObject's protected test through this class, which may name it.
    static bool connected(const QObject* o, const QMetaMethod& m) { return (o->*(&SignalPeek::isSignalConnected))(m); }
};

bool HasHandler(QWidget* w) {
    auto connected = [w](auto signal) { return SignalPeek::connected(w, QMetaMethod::fromSignal(signal)); };
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        if (auto* tool = qobject_cast<QToolButton*>(b); tool && (tool->menu() || tool->defaultAction())) return true;
        // Not pressed/released: a tool button connects those to itself.
        return connected(&QAbstractButton::clicked) || connected(&QAbstractButton::toggled);
    }
    if (qobject_cast<QComboBox*>(w))
        return connected(&QComboBox::activated) || connected(&QComboBox::currentIndexChanged) ||
               connected(&QComboBox::currentTextChanged) || connected(&QComboBox::textActivated);
    return true;
}

const std::vector<PageCase>& pageCases() {
    using enum Who;
    static const std::vector<PageCase> cases = {
        {"aAnalogs", "frmAnalogs",
         {{"tbAdd", Admin}, {"tbDelete", Admin}, {"tbDeleteAll", Admin}, {"tbEdit", Admin}, {"tbModify", Admin},
          {"tbImportExcel", Both}, {"tbLoadExcel", Admin}, {"tbFind", Both}, {"tbFilter", Both}}},
        {"aAgroZone", "frmAgroZone",
         {{"tbAddZone", Admin}, {"tbExportExcel2", Both}, {"tbEditCrops", Admin}, {"tbDelZone", Admin},
          {"tbEditAgroZone", Admin}, {"tbExportExcel", Both}}},
        {"aStatInfo", "frmStatInfo",
         {{"tbSSInfo", Admin}, {"tbSSInfoCheck", Both}, {"tbExportExcel", SameForBoth}, {"tbGraph", SameForBoth}}},
        {"aStatInfo2", "frmStatInfo2", {{"tbSSInfo", Both}, {"tbExportExcel", SameForBoth}, {"tbGraph", SameForBoth}}},
        {"aStatInfo3", "frmStatInfo3", {{"tbSSInfo", Both}, {"tbExportExcel", SameForBoth}, {"tbGraph", SameForBoth}}},
        {"aZatraty", "frmZatraty",
         {{"tbAdd", Admin}, {"tbEdit", Admin}, {"tbDelete", Admin}, {"tbModify", Admin}, {"tbExportExcel", Both}}},
        // The filter of the soil varieties is the administrator's unless it is on already.
        {"aRegPochvy", "frmRegPochvy",
         {{"tbAdd", Admin}, {"tbEdit", Admin}, {"tbDelete", Admin}, {"tbImportExcel", Both}, {"tbLoadExcel", Admin},
          {"tbFind", Both}, {"tbFilter", Admin}, {"tbModify", Admin}, {"tbZI", Both}, {"tbZO", Both}}},
        {"aVegetableCost", "frmVegetableCost",
         {{"tbEdit", Admin}, {"tbModify", Admin}, {"tbExportExcel", Both}, {"tbLoadExcel", Admin}}},
        {"aZors", "frmZors", {{"tbAddZor", NotUser}, {"tbEditZor", Admin}, {"tbDeleteZor", Admin}, {"tbExportExcel", Both}}},
        {"aZorPochvy", "frmZorPochvy",
         {{"tbAdd", NotUser}, {"tbCalcSpecificCost", NotUser}, {"tbCalcSpecificCost2", NotUser},
          {"tbCalcSpecificCost3", NotUser}, {"tbEdit", NotUser}, {"tbDelete", NotUser}, {"tbImportExcel", SameForBoth},
          {"tbLoadExcel", Admin}, {"tbFind", SameForBoth}, {"tbFilter", SameForBoth}, {"tbModify", NotUser},
          {"frmKLADR", Both}, {"cbZors", Both}}},
        {"aType1", "frmType1",
         {{"tbEdit", NotUser}, {"tbCalcAll", NotUser}, {"tbCalcSpecificCost", NotUser}, {"tbImportExcel", SameForBoth},
          {"tbLoadExcel", Admin}, {"tbFind", SameForBoth}, {"tbModify", NotUser}, {"tbFilter", SameForBoth},
          {"tbGraph", SameForBoth}, {"tbCalcSpecificDescCost", NotUser}}},
        {"aGroups", "frmGroups",
         {{"tbAddGroup", Admin}, {"tbEditGroupName", NotUser}, {"tbDelGroup", NotUser}, {"tbAddFactor", NotUser},
          {"tbDelFactor", NotUser}, {"tbEditFactor", NotUser}, {"tbBuildGroups", NotUser}, {"tbDelBreak", NotUser},
          {"tbAddRange", NotUser}, {"tbDelRange", NotUser}, {"tbEnterRange", NotUser}}},
        // The model choices need a subgroup with its plots chosen first.
        {"aParcelsSt3", "frmParcels3St",
         {{"cbEtalon", NotUser}, {"cbStatModeling", NotUser}, {"rbExpModel", NotUser}, {"rbLinModel", NotUser},
          {"rbMulModel", NotUser}}},
        {"aFactors", "frmFactors", {{"tbAdd", Admin}, {"tbEdit", Admin}, {"tbDelete", Admin}}},
        // The plots of types 2 and 3 are filtered by whoever may edit them, or when the filter is on.
        {"aType2", "frmType2",
         {{"tbEdit", Admin}, {"tbFind", Both}, {"tbFilter", Admin}, {"tbModify", Admin}, {"tbLoadExcel", Admin},
          {"tbExportExcel", Both}}},
        {"aFactorsData", "frmType3",
         {{"tbEdit", NotUser}, {"tbCalcCost", NotUser}, {"tbFind", SameForBoth}, {"tbFilter", NotUser},
          {"tbModify", NotUser}, {"tbLoadExcel", Admin}, {"tbExportExcel", SameForBoth}, {"tbExportExcel2", SameForBoth},
          {"tbFind2", SameForBoth}}},
        {"aType4", "frmType4",
         {{"tbEdit", Admin}, {"tbFind", Both}, {"tbFilter", Both}, {"tbModify", Admin}, {"tbExportExcel", Both},
          {"tbLoadExcel", Admin}}},
        {"aType5", "frmType5",
         {{"tbEdit", Admin}, {"tbCalcSCCost", Admin}, {"tbFind", Both}, {"tbFilter", Both}, {"tbExportExcel", Both},
          {"tbLoadExcel", Admin}}},
        // Values entered per plot (TypeCost6 = 2, set below) are the administrator's to edit.
        {"aType6", "frmType6",
         {{"tbEdit", Admin}, {"tbFind", Both}, {"tbFilter", Both}, {"tbExportExcel", Both}, {"tbLoadExcel", Admin}}},
        {"aType7", "frmType7", {{"tbFind", Both}, {"tbFilter", Both}, {"tbExportExcel", Both}, {"tbLoadExcel", Admin}}},
        {"aYields", "frmYields",
         {{"tbExportExcel", SameForBoth}, {"tbViewBalansG", SameForBoth}, {"tbViewEcoInd", SameForBoth},
          {"tbCalcData", NotUser}}},
        {"aValDoxod", "frmValDoxod",
         {{"tbExportExcel", SameForBoth}, {"tbViewBalansG", SameForBoth}, {"tbViewEcoInd", SameForBoth}}},
    };
    return cases;
}

class PageButtonsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every question is answered yes, as a user who goes on.
        ASSERT_TRUE(program.start([](const QString&, int kind) {
            return (kind & ~MB_DEFBUTTON2) == MB_QUESTION ? int(ID_YES) : int(ID_OK);
        }));
        SeedProject(projectDir.file("p.velm"));
        ASSERT_TRUE(program.open(projectDir.dir.path(), "p.velm"));
        dm->ADOConnection.exec(QStringLiteral("UPDATE ProjectData2 SET VarValue = '2' WHERE VarName = 'TypeCost6'"));
        for (const char* sql : {"INSERT INTO Factors (Name, Numeric, DataSource, Standart) VALUES ('Удаленность', 1, 'Udal', 1)",
                                "INSERT INTO Analogs (Name, CadastralNo, Area, Cost) VALUES ('Аналог', '68:01:0000009:0001', 100, 1000)"})
            dm->ADOConnection.exec(QString::fromUtf8(sql));
    }
    void TearDown() override { program.stop(); }

    // Shows the page through its ribbon action in the given role and lets the enabling run.
    QWidget* showAs(const char* action, bool admin) {
        IsAdmin = admin;
        WndMain->ApplicationEventsIdle();
        QAction* a = WndMain->Action(QLatin1String(action));
        if (!a || !a->isEnabled()) return nullptr;
        a->trigger();
        WndMain->ApplicationEventsIdle();
        return WndMain->CurrentPage;
    }

    StartedProgram program;
    TestDir projectDir;
};

}  // namespace

TEST_F(PageButtonsTest, EveryPageButtonFollowsTheRoles) {
    QToolButton dead;
    ASSERT_FALSE(HasHandler(&dead)) << "the handler check tells a button connected to nothing";
    for (const PageCase& page : pageCases()) {
        SCOPED_TRACE(page.action);
        std::map<std::string, bool> asAdmin;
        for (const bool admin : {true, false}) {
            QWidget* shown = showAs(page.action, admin);
            ASSERT_NE(shown, nullptr) << "the action is enabled and shows a page";
            ASSERT_EQ(shown->objectName(), QLatin1String(page.form));
            for (const ControlCase& c : page.controls) {
                SCOPED_TRACE(std::string(c.name) + (admin ? " as admin" : " as user"));
                auto* w = shown->findChild<QWidget*>(QLatin1String(c.name));
                ASSERT_NE(w, nullptr) << "the page has the control";
                EXPECT_TRUE(HasHandler(w)) << "the control is connected to a handler";
                const bool on = w->isEnabled();
                switch (c.who) {
                case Who::Both: EXPECT_TRUE(on); break;
                case Who::Admin: EXPECT_EQ(on, admin); break;
                case Who::NotUser:
                    if (!admin) EXPECT_FALSE(on);
                    break;
                case Who::SameForBoth:
                    if (admin)
                        asAdmin[c.name] = on;
                    else
                        EXPECT_EQ(on, asAdmin[c.name]);
                    break;
                }
            }
        }
    }
    IsAdmin = true;
}

namespace {

// The buttons an action shows and hides on the page it shows; buttons it does not name keep what
// the action before gave them.
struct PresetCase {
    const char* action;
    std::vector<const char*> shown;
    std::vector<const char*> hidden;
};

const std::vector<PresetCase>& presetCases() {
    static const std::vector<PresetCase> cases = {
        {"aParcelsTotal", {},
         {"tbAdd", "tbEdit", "tbDelete", "tbDeleteAll", "tbDistrictsLink", "tbSaveKLADR", "tbModify", "tbLoadExcel",
          "tbLoadOKSData", "tbLoadXML"}},
        {"aParcels",
         {"tbAdd", "tbEdit", "tbDelete", "tbDeleteAll", "tbDistrictsLink", "tbSaveKLADR", "tbModify", "tbLoadExcel",
          "tbLoadOKSData", "tbLoadXML"},
         {}},
        {"aType1Calc", {"tbCalcSpecificCost", "tbCalcAll", "tbCalcSpecificDescCost", "tbGraph", "tbImportExcel"},
         {"tbEdit", "tbModify", "tbLoadExcel"}},
        {"aType1", {"tbEdit", "tbModify", "tbLoadExcel", "tbImportExcel"},
         {"tbCalcSpecificCost", "tbCalcAll", "tbCalcSpecificDescCost", "tbGraph"}},
        {"aType2Calc", {}, {"tbEdit", "tbModify", "tbLoadExcel"}},
        {"aType2", {"tbEdit", "tbModify", "tbLoadExcel"}, {}},
        // The type-3 page changes its whole tool row: the list's controls or the subgroup valuation's.
        {"aType3Calc", {"cbGroups", "tv", "tbCalcCost", "tbFind2", "tbExportExcel2"},
         {"tbEdit", "tbModify", "tbLoadExcel", "tbFind", "tbFilter", "tbExportExcel"}},
        {"aFactorsData", {"tbEdit", "tbModify", "tbLoadExcel", "tbFind", "tbFilter", "tbExportExcel"},
         {"cbGroups", "tv", "tbCalcCost", "tbFind2", "tbExportExcel2"}},
        {"aType4Calc", {}, {"tbEdit", "tbModify", "tbLoadExcel"}},
        {"aType4", {"tbEdit", "tbModify", "tbLoadExcel"}, {}},
        {"aType5Calc", {"tbCalcSCCost"}, {"tbEdit", "tbLoadExcel"}},
        {"aType5", {"tbEdit", "tbLoadExcel"}, {"tbCalcSCCost"}},
        {"aType6Calc", {}, {"tbEdit", "tbLoadExcel"}},
        {"aType6", {"tbEdit", "tbLoadExcel"}, {}},   // values entered per plot (TypeCost6 = 2)
        {"aType7Calc", {}, {"tbLoadExcel"}},
        {"aType7", {"tbLoadExcel"}, {}},
        {"aZorPochvyUPKS", {"tbCalcSpecificCost3", "tbCalcSpecificCost2", "tbCalcSpecificCost"},
         {"tbAdd", "tbEdit", "tbModify", "tbDelete", "tbLoadExcel"}},
        {"aZorSevooborot", {}, {"tbAdd", "tbEdit", "tbModify", "tbDelete", "tbLoadExcel", "tbGraph"}},
        {"aZorPochvy", {"tbAdd", "tbEdit", "tbModify", "tbDelete", "tbLoadExcel"},
         {"tbCalcSpecificCost3", "tbCalcSpecificCost2", "tbCalcSpecificCost", "tbGraph"}},
        {"aZorSevooborot2", {}, {"tbAdd", "tbEdit", "tbModify", "tbDelete", "tbLoadExcel", "tbGraph"}},
    };
    return cases;
}

}  // namespace

// Each action in turn, twice through, so that every preset also follows its counterpart.
TEST_F(PageButtonsTest, RibbonActionsShowAndHideTheirPagesButtons) {
    for (int round = 0; round < 2; ++round) {
        for (const PresetCase& c : presetCases()) {
            SCOPED_TRACE(std::string(c.action) + (round ? " (second round)" : ""));
            QWidget* page = showAs(c.action, true);
            ASSERT_NE(page, nullptr) << "the action is enabled and shows a page";
            for (const char* name : c.shown) {
                auto* w = page->findChild<QWidget*>(QLatin1String(name));
                ASSERT_NE(w, nullptr) << name;
                EXPECT_TRUE(w->isVisible()) << name << " is shown";
            }
            for (const char* name : c.hidden) {
                auto* w = page->findChild<QWidget*>(QLatin1String(name));
                ASSERT_NE(w, nullptr) << name;
                EXPECT_FALSE(w->isVisible()) << name << " is hidden";
            }
        }
    }
}

// A new rule for the type-6 plots, set in the settings while the list of every plot is on screen,
// shows in that list at once.
TEST_F(PageButtonsTest, SettingsRewriteOfType6ValuesShowsOnTheListOnScreen) {
    QWidget* page = showAs("aParcels", true);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(CurrentDataSet, nullptr);
    ASSERT_TRUE(CurrentDataSet->locate(QStringLiteral("CalcNo"), 6));
    ASSERT_NE(CurrentDataSet->field(QStringLiteral("Cost2")).asFloat(), 1234.0);
    // A capitalisation coefficient the dialog accepts.
    dm->ADOConnection.exec(QStringLiteral("UPDATE ProjectData2 SET VarValue = '0.05' WHERE VarName = 'KK'"));
    DialogScript script;
    script.then([](QWidget* w) {
        auto* d = static_cast<TfrmProperty*>(w);
        d->rgTypeCost6Items->button(0)->click();
        d->edEnterCost6->setText(QStringLiteral("1234"));
        d->bbOk->click();
    });
    WndMain->Action(QStringLiteral("aProperties"))->trigger();
    ASSERT_TRUE(script.finished());
    ASSERT_EQ(script.seen, QStringList{QStringLiteral("frmProperty")});
    ASSERT_TRUE(CurrentDataSet->locate(QStringLiteral("CalcNo"), 6));
    EXPECT_DOUBLE_EQ(CurrentDataSet->field(QStringLiteral("Cost2")).asFloat(), 1234.0);
}

// The ribbon action that starts an audited operation is recorded as its object when the project's
// vocabulary lists it; a command it does not list (the settings) leaves the object as it was.
TEST_F(PageButtonsTest, RibbonActionsListedInTheVocabularyBecomeTheAuditedObject) {
    CurrentOperation.ObjectProgName = QStringLiteral("before");
    ASSERT_NE(showAs("aRegPochvy", true), nullptr);
    EXPECT_EQ(CurrentOperation.ObjectProgName, QStringLiteral("aRegPochvy"));
    ASSERT_NE(showAs("aType2Calc", true), nullptr);
    EXPECT_EQ(CurrentOperation.ObjectProgName, QStringLiteral("aType2Calc"));
    DialogScript script;
    script.then([](QWidget* w) { static_cast<TfrmProperty*>(w)->bbCancel->click(); });
    WndMain->Action(QStringLiteral("aProperties"))->trigger();
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(CurrentOperation.ObjectProgName, QStringLiteral("aType2Calc"));
}
