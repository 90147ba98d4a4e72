// Every page that start-up registers, checked against its row of the page table: its actions
// show it under the right title with its dataset current, its grid has the declared columns
// with their captions, and every control its enabling rules name exists.
#include "StartedProgram.h"
#include "TempDir.h"
#include "app/Startup.h"
#include "core/shell/MainWindow.h"
#include "core/schema/TemplateFile.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/ShellActions.h"
#include "core/shell/formLogin.h"
#include "core/shell/pages/PageBase.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include "platform/AppMessageBox.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include <QAction>
#include <QHash>
#include <QDialog>
#include <QLayout>
#include <QToolButton>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QDir>
#include <gtest/gtest.h>

using namespace velm;

namespace {
class PageTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(program.start([](const QString&, int) { return int(ID_OK); }));
        schema::WriteTemplate(projectDir.file("p.velm"));
        ASSERT_TRUE(program.open(projectDir.dir.path(), "p.velm"));
    }
    void TearDown() override { program.stop(); }

    StartedProgram program;
    TestDir projectDir;
};

QString caption(const QString& displayLabel) {
    QString c = displayLabel;
    return c.replace(QStringLiteral("||"), QStringLiteral("\r\n"));
}
}  // namespace

TEST_F(PageTableTest, EveryRegisteredPageMatchesItsRow) {
    const std::vector<TPageBase*> pages = RegisteredPages();
    ASSERT_FALSE(pages.empty());
    for (TPageBase* page : pages) {
        const PageRow& row = page->Row();
        const std::string form = row.formName;
        SCOPED_TRACE(form);
        EXPECT_EQ(page->objectName(), QString::fromUtf8(row.formName));
        EXPECT_EQ(page->Window(), WndMain);
        ASSERT_FALSE(row.actions.empty());
        for (const PageAction& action : row.actions) {
            SCOPED_TRACE(action.name);
            QAction* a = WndMain->Action(QString::fromUtf8(action.name));
            ASSERT_NE(a, nullptr) << "the ribbon has the action";
            WndMain->ApplicationEventsIdle();
            ASSERT_TRUE(a->isEnabled()) << "its handler is set";
            CurrentDataSet = nullptr;
            a->trigger();
            EXPECT_TRUE(page->isVisible());
            EXPECT_EQ(WndMain->CurrentPage, page);
            EXPECT_EQ(WndMain->HeaderPanel->text(), PageTitle(action, a->text()));
            EXPECT_EQ(CurrentDataSet, action.setsCurrentDataSet ? page->PageDataSet() : nullptr);
        }
        if (row.grid.name) {
            grid::TTavDBGrid* g = page->Grid();
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(g->objectName(), QString::fromUtf8(row.grid.name));
            ASSERT_EQ(g->GetColCount(), int(row.grid.columns.size()));
            for (int c = 0; c < g->GetColCount(); ++c) {
                const PageColumn& declared = row.grid.columns[size_t(c)];
                if (!declared.field) continue;
                SCOPED_TRACE(declared.field);
                const grid::GridField* bound = g->Column(c)->Field.Field;
                ASSERT_NE(bound, nullptr) << "the dataset has the field";
                EXPECT_EQ(bound->fieldName(), QString::fromUtf8(declared.field));
                const db::Field* f = page->PageDataSet()->findField(QString::fromUtf8(declared.field));
                ASSERT_NE(f, nullptr);
                EXPECT_FALSE(g->Column(c)->Field.GetCaption().isEmpty());
                EXPECT_EQ(g->Column(c)->Field.GetCaption(), caption(f->displayLabel()));
            }
        }
        EXPECT_EQ(UnknownRuleNames(page), QStringList()) << "every control of its rules exists";
    }
}

// Every page's "Excel" button is served by the export registered at start-up: the page's grid
// becomes a workbook under the title the page gives, or nothing is asked for an empty list.
TEST_F(PageTableTest, EveryPagesExcelButtonWritesItsGrid) {
    dm->ADOConnection.exec(QStringLiteral("INSERT INTO AgroZones (No) VALUES (1)"));
    dm->ADOConnection.exec(QStringLiteral("INSERT INTO VegetableCosts (AgroZoneNo, VegetableID, CenaV) VALUES (1, 1, 10)"));
    int served = 0, written = 0;
    for (TPageBase* page : RegisteredPages()) {
        if (!page->tbExportExcel) continue;
        SCOPED_TRACE(page->objectName().toStdString());
        ASSERT_TRUE(bool(ExportGridToExcel())) << "the export hook is set";
        // Shown through its ribbon action as a user would; the enabling rules are tested on their own.
        QAction* action = WndMain->Action(QString::fromUtf8(page->Row().actions.front().name));
        action->setEnabled(true);
        action->trigger();
        ASSERT_TRUE(page->isVisible());
        ASSERT_NE(page->Grid(), nullptr);
        if (db::DataSet* ds = page->PageDataSet()) {
            ds->close();   // with the rows added above
            ds->open();
        }
        QStringList asked;
        const QString file = projectDir.file(page->objectName() + QStringLiteral(".xlsx"));
        const FileDialogHook previous = SetFileDialogHook([&](FileDialogKind, const QString& proposed) {
            asked << proposed;
            return file;
        });
        page->tbExportExcelClick();
        SetFileDialogHook(previous);
        const int records = page->Grid()->GetDataSource() ? page->Grid()->GetDataSource()->recordCount() : 1;
        EXPECT_EQ(QFileInfo::exists(file), records > 0);
        EXPECT_EQ(asked.size(), records > 0 ? 1 : 0);
        if (!asked.isEmpty()) {
            // A page whose workbook bears a caption of its own, not the page title.
            static const QHash<QString, QString> ownTitles = {
                {QStringLiteral("frmAgroZone"), QStringLiteral("Агроклиматические подзоны")}};
            const QString title = ownTitles.value(page->objectName(), WndMain->HeaderPanel->text());
            // Proposed in the project's folder.
            EXPECT_TRUE(asked[0].startsWith(QDir(CurrentDBDir).filePath(title))) << asked[0].toStdString();
        }
        ++served;
        written += QFileInfo::exists(file);
    }
    EXPECT_GT(served, 0);
    EXPECT_GT(written, 0);
}

// Every command of the ribbon is served: a page action shows a page whose row lists it, under
// its caption; the other commands of the ribbon have their handler.
TEST_F(PageTableTest, EveryRibbonActionHasAHandlerAndShowsItsPage) {
    std::map<QString, TPageBase*> pageOf;
    for (TPageBase* page : RegisteredPages())
        for (const PageAction& action : page->Row().actions) pageOf[QString::fromUtf8(action.name)] = page;
    int pages = 0;
    for (const ActionDef& def : ShellActionDefs()) {
        if (def.tab.isEmpty()) continue;
        const QString name = QString::fromUtf8(def.name);
        SCOPED_TRACE(def.name);
        EXPECT_TRUE(WndMain->HasActionHandler(name)) << "the action has a handler";
        const auto it = pageOf.find(name);
        if (it == pageOf.end()) {
            // Only the two XML exports open a dialog instead of a page.
            EXPECT_TRUE(name == QLatin1String("aDistrSCCostXML") || name == QLatin1String("aFdXML")) << "no page lists it";
            continue;
        }
        QAction* a = WndMain->Action(name);
        ASSERT_NE(a, nullptr);
        WndMain->ApplicationEventsIdle();
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
        EXPECT_EQ(WndMain->CurrentPage, it->second);
        EXPECT_TRUE(it->second->isVisible());
        EXPECT_TRUE(WndMain->HeaderPanel->text().contains(a->text()));
        ++pages;
    }
    EXPECT_GT(pages, 30);
}

// The buttons the plots page names, with the roles that may use them while the list has plots:
// the administrator every one, the user only those that change nothing.
TEST_F(PageTableTest, PlotsPageButtonsFollowTheRoles) {
    dm->ADOConnection.exec(QStringLiteral("INSERT INTO Parcels (CadastralNo, CadastralNo2, CalcNo, Area) VALUES ('1:1:1:1', '1:1:1:1', 2, 10)"));
    struct Button { const char* name; bool forUser; };
    const Button buttons[] = {{"tbAdd", false},         {"tbEdit", false},         {"tbDelete", false},
                              {"tbDeleteAll", false},   {"tbLoadExcel", false},    {"tbLoadOKSData", false},
                              {"tbModify", false},      {"tbLoadXML", false},      {"tbFind", true},
                              {"tbFilter", true},       {"tbExportExcel", true},   {"tbViewMap", true},
                              {"tbSegments", true},     {"tbSaveKLADR", true}};
    for (const bool admin : {true, false}) {
        IsAdmin = admin;
        WndMain->ApplicationEventsIdle();
        WndMain->Action(QStringLiteral("aParcels"))->trigger();
        WndMain->ApplicationEventsIdle();
        QWidget* page = WndMain->CurrentPage;
        ASSERT_NE(page, nullptr);
        for (const Button& b : buttons) {
            SCOPED_TRACE(std::string(b.name) + (admin ? " as admin" : " as user"));
            auto* button = page->findChild<QToolButton*>(QLatin1String(b.name));
            ASSERT_NE(button, nullptr) << "the page has the button";
            EXPECT_TRUE(button->isVisible());
            EXPECT_EQ(button->isEnabled(), admin || b.forUser);
        }
    }
    IsAdmin = true;
}

// Every dialog of the shell and the pages fits the smallest screen the program is made for.
TEST_F(PageTableTest, EveryDialogFitsTheSmallestScreen) {
    QList<QDialog*> dialogs = WndMain->findChildren<QDialog*>();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && !dialogs.contains(d)) dialogs << d;
    ASSERT_GT(dialogs.size(), 20);
    for (QDialog* d : dialogs) {
        SCOPED_TRACE(d->objectName().toStdString() + " " + d->metaObject()->className());
        d->ensurePolished();
        if (d->layout()) d->layout()->activate();
        const QSize least = d->minimumSizeHint().expandedTo(d->minimumSize());
        EXPECT_LE(least.width(), 1280);
        EXPECT_LE(least.height(), 800);
        EXPECT_LE(d->width(), 1280) << "as it opens";
        EXPECT_LE(d->height(), 800) << "as it opens";
    }
}

// The two rotation views of the soil rows: the land user, the suitability and the crop shares
// (or the computed rotation), with the editing buttons put away.
TEST_F(PageTableTest, RotationViewsOfTheSoilRows) {
    struct Case { const char* action; const char* share; int shares; } cases[] = {
        {"aZorSevooborot", "VP", 14}, {"aZorSevooborot2", "VY", 20}, {"aZorSevooborot", "VP", 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        WndMain->ApplicationEventsIdle();
        QAction* a = WndMain->Action(QLatin1String(c.action));
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
        WndMain->ApplicationEventsIdle();
        auto* page = qobject_cast<TPageBase*>(WndMain->CurrentPage);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->objectName(), "frmZorPochvy");
        EXPECT_EQ(WndMain->HeaderPanel->text(), QStringLiteral("1 ВР - ") + a->text());
        EXPECT_EQ(CurrentDataSet, page->PageDataSet());
        QStringList expected = {QStringLiteral("ZorsName"), QStringLiteral("CalcPrigodn")};
        for (int i = 1; i <= c.shares; ++i) expected << QStringLiteral("%1%2").arg(QLatin1String(c.share)).arg(i);
        grid::TTavDBGrid* g = page->Grid();
        ASSERT_NE(g, nullptr);
        QStringList shown;
        for (int col = 3; col < g->GetColCount(); ++col)
            if (g->Column(col)->Field.Visible && g->Column(col)->Field.Field) shown << g->Column(col)->Field.Field->fieldName();
        shown.sort();
        expected.sort();
        EXPECT_EQ(shown, expected);
        for (const char* name : {"tbAdd", "tbEdit", "tbModify", "tbDelete", "tbLoadExcel", "tbGraph"}) {
            auto* b = page->findChild<QToolButton*>(QLatin1String(name));
            ASSERT_NE(b, nullptr) << name;
            EXPECT_FALSE(b->isVisible()) << name;
        }
    }
}

// A preset that hides or shows columns numbers the shown ones again, whatever view came
// before: the numbers run 01, 02, ... over the visible columns (the exported sheets take them).
TEST_F(PageTableTest, EveryPresetNumbersItsShownColumnsWhateverCameBefore) {
    struct Step {
        const char* action;
        int numberRow;
    };
    const std::vector<std::vector<Step>> orders = {
        {{"aZorPochvy", 2}, {"aZorSevooborot", 2}, {"aZorPochvy", 2}, {"aZorPochvyUPKS", 2}, {"aZorSevooborot2", 2},
         {"aZorPochvyUPKS", 2}, {"aZorSevooborot", 2}, {"aZorSevooborot2", 2}, {"aZorPochvy", 2}},
        {{"aParcelsTotal", 2}, {"aParcels", 2}, {"aParcelsTotal", 2}},
        {{"aType2Calc", 2}, {"aType2", 2}, {"aType2Calc", 2}, {"aType4", 2}, {"aType4Calc", 2}, {"aType4", 2}},
        {{"aType1Calc", 1}, {"aType1", 1}, {"aType5Calc", 1}, {"aType5", 1}, {"aType7", 1}, {"aType7Calc", 1}},
    };
    for (const std::vector<Step>& order : orders)
        for (const Step& s : order) {
            SCOPED_TRACE(s.action);
            WndMain->ApplicationEventsIdle();
            QAction* a = WndMain->Action(QLatin1String(s.action));
            ASSERT_NE(a, nullptr);
            ASSERT_TRUE(a->isEnabled());
            a->trigger();
            WndMain->ApplicationEventsIdle();
            auto* page = qobject_cast<TPageBase*>(WndMain->CurrentPage);
            ASSERT_NE(page, nullptr);
            ASSERT_EQ(page->Row().grid.numberRow, s.numberRow);
            grid::TTavDBGrid* g = page->Grid();
            ASSERT_NE(g, nullptr);
            QStringList numbers, expected;
            for (int c = 0; c < g->GetColCount(); ++c) {
                if (g->ColWidth(c) <= 0) continue;
                numbers << g->GetHeaderCell(c, s.numberRow)->Caption;
                expected << QStringLiteral("%1").arg(expected.size() + 1, 2, 10, QLatin1Char('0'));
            }
            EXPECT_EQ(numbers.join(' ').toStdString(), expected.join(' ').toStdString());
        }
}

// The titles that are not the caption with its prefix, and the record-count pane of the pages
// that count some other dataset or none.
TEST_F(PageTableTest, PageTitlesAndRecordCountsOfTheirOwn) {
    dm->ADOConnection.exec(QStringLiteral("INSERT INTO AgroZones (No) VALUES (1)"));
    struct Case {
        const char* action;
        const char* title;
        const char* count;  // the record-count pane
    } cases[] = {
        {"aZatraty", "1 ВР - Затраты на возделывание и уборку культур (руб./га, руб./ц)", nullptr},
        {"aZatrVU", "1 ВР - Затраты на возд. и уборку культур (руб./га)", nullptr},
        {"aAgroZone", "1 ВР - Агроклиматические подзоны", ""},
        {"aParcelsSt3", "3 ВР - Определение стоимости", "0 записей"},
        {"aGroups", "3 ВР - Группировка участков", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        WndMain->ApplicationEventsIdle();
        QAction* a = WndMain->Action(QLatin1String(c.action));
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
        WndMain->ApplicationEventsIdle();
        EXPECT_EQ(WndMain->HeaderPanel->text(), QString::fromUtf8(c.title));
        if (c.count) EXPECT_EQ(WndMain->Pane1->text(), QString::fromUtf8(c.count));
    }
}
