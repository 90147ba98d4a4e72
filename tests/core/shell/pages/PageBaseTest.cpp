// The page base over a small page of its own: the tool row built from the row, the check of
// the control names of the enabling rules, and the role check of the delete handler.
#include "ProjectFixture.h"
#include "core/shell/MainWindow.h"
#include "core/shell/formLogin.h"
#include "core/shell/pages/PageBase.h"
#include "platform/db/DataSet.h"
#include "grid/TavDBGrid.h"
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velm;

namespace {
// A page of the sub-zones with the rules of the cultivation-costs page, which also name tbAdd:
// a page supplies that button itself, under the name it is given.
PageRow zonesRow(std::vector<PageToolSpec> tools) {
    return PageRow{
        .formName = "frmTestZones",
        .actions = {{.name = "aAgroZone", .titlePrefix = "1 ВР - "}},
        .rules = Page::Zatraty,
        .dataSet = &Tdm::adtAgroZones,
        .grid = {.name = "DBTestZones", .columns = {{.field = "No", .width = 8}}},
        .tools = std::move(tools),
    };
}

class TestZonesPage : public TPageBase {
public:
    TestZonesPage(const PageRow& row, const char* addButtonName) : TPageBase(row) {
        auto* add = new QToolButton(this);
        add->setObjectName(QLatin1String(addButtonName));
        AddToolControl(add);
    }
};

class PageBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        project.sql(QStringLiteral("INSERT INTO AgroZones (No) VALUES (1); INSERT INTO AgroZones (No) VALUES (2);"));
        ASSERT_TRUE(project.open());
        IsAdmin = true;
        window = std::make_unique<TWndMain>();
        window->DatabaseReady = true;
        window->show();
    }
    void TearDown() override {
        window.reset();
        IsAdmin = false;
        CurrentDataSet = nullptr;
    }
    int zoneCount() { return project.db().scalar(QStringLiteral("SELECT COUNT(*) FROM AgroZones")).toInt(); }

    ProjectFixture project;
    std::unique_ptr<TWndMain> window;
};
}  // namespace

TEST_F(PageBaseTest, TheToolRowHoldsTheRowsButtonsInOrderWithTheirHints) {
    const PageRow row = zonesRow({{PageTool::Edit}, {PageTool::Find}, {PageTool::ExportExcel, "Выгрузить подзоны"}});
    TestZonesPage page(row, "tbAdd");
    ASSERT_NE(page.tbEdit, nullptr);
    ASSERT_NE(page.tbFind, nullptr);
    ASSERT_NE(page.tbExportExcel, nullptr);
    EXPECT_EQ(page.tbModify, nullptr);
    EXPECT_EQ(page.tbDelete, nullptr);
    EXPECT_EQ(page.tbLoadExcel, nullptr);
    EXPECT_TRUE(page.tbEdit->isCheckable());
    EXPECT_FALSE(page.tbFind->isCheckable());
    EXPECT_EQ(page.tbEdit->objectName(), QStringLiteral("tbEdit"));
    EXPECT_EQ(page.tbFind->toolTip(), QStringLiteral("Поиск и замена"));
    EXPECT_EQ(page.tbExportExcel->toolTip(), QStringLiteral("Выгрузить подзоны"));
    EXPECT_EQ(page.objectName(), QStringLiteral("frmTestZones"));
}

TEST_F(PageBaseTest, ControlNamesOfTheRulesThatThePageLacksAreReported) {
    struct Case {
        const char* what;
        std::vector<PageToolSpec> tools;
        const char* addButton;
        QStringList unknown;
    };
    const std::vector<PageToolSpec> all = {{PageTool::Edit}, {PageTool::Delete}, {PageTool::Modify}, {PageTool::ExportExcel}};
    const Case cases[] = {
        {"every control present", all, "tbAdd", {}},
        {"a misspelt own control", all, "tbAd", {QStringLiteral("tbAdd")}},
        {"a standard button missing", {{PageTool::Edit}, {PageTool::Delete}, {PageTool::ExportExcel}}, "tbAdd",
         {QStringLiteral("tbModify")}},
    };
    for (const Case& c : cases) {
        const PageRow row = zonesRow(c.tools);
        auto* page = new TestZonesPage(row, c.addButton);
        page->Register(window.get());
        EXPECT_EQ(UnknownRuleNames(page), c.unknown) << c.what;
        EXPECT_EQ(page->ApplyRules(), c.unknown) << c.what << ": applying the rules reports the same";
        delete page;
    }
}

TEST_F(PageBaseTest, DeletingIsTheAdministratorsAndAskedFirst) {
    const PageRow row = zonesRow({{PageTool::Edit}, {PageTool::Delete}});
    TestZonesPage page(row, "tbAdd");
    page.Register(window.get());
    window->Action(QStringLiteral("aAgroZone"))->setEnabled(true);
    window->Action(QStringLiteral("aAgroZone"))->trigger();
    ASSERT_NE(page.Grid(), nullptr);
    struct Case {
        const char* what;
        bool admin;
        int answer;
        QString message;
        int zonesLeft;
    };
    const Case cases[] = {
        {"a user is refused", false, ID_YES, QStringLiteral("Действие доступно только администратору!!!"), 2},
        {"the administrator says no", true, ID_NO, QStringLiteral("Вы действительно хотите удалить выделенную запись?"), 2},
        {"the administrator says yes", true, ID_YES, QStringLiteral("Вы действительно хотите удалить выделенную запись?"), 1},
    };
    for (const Case& c : cases) {
        IsAdmin = c.admin;
        project.shown.clear();
        project.answers = {c.answer};
        page.tbDelete->setEnabled(true);
        QTest::mouseClick(page.tbDelete, Qt::LeftButton);
        ASSERT_EQ(project.shown.size(), 1u) << c.what;
        EXPECT_EQ(project.shown[0], c.message) << c.what;
        EXPECT_EQ(zoneCount(), c.zonesLeft) << c.what;
    }
}

TEST_F(PageBaseTest, TheFilterNarrowsTheListWithBoundValuesAndTheButtonSwitchesItOff) {
    const PageRow row = zonesRow({{PageTool::Edit}, {PageTool::Filter}});
    TestZonesPage page(row, "tbAdd");
    page.Register(window.get());
    window->Action(QStringLiteral("aAgroZone"))->setEnabled(true);
    window->Action(QStringLiteral("aAgroZone"))->trigger();
    db::DataSet& zones = *dm->adtAgroZones;
    ASSERT_EQ(zones.recordCount(), 2);
    // As the filter dialog writes it: a quoted field and a bound value.
    page.ApplyListFilter(QStringLiteral("\"No\" = :flt1"), {{QStringLiteral("flt1"), 2}});
    ASSERT_TRUE(zones.isActive());
    ASSERT_EQ(zones.recordCount(), 1);
    EXPECT_EQ(zones.field(QStringLiteral("No")).asInteger(), 2);
    EXPECT_TRUE(page.Facts().F);
    page.tbFilter->setEnabled(true);
    QTest::mouseClick(page.tbFilter, Qt::LeftButton);  // with a filter on, the button switches it off
    EXPECT_TRUE(page.ListFilter.isEmpty());
    EXPECT_EQ(zones.recordCount(), 2);
    EXPECT_FALSE(page.Facts().F);
}

// The compaction closes every dataset and opens the project again under its own name: the page
// on screen shows its rows again (not an empty grid), the status line counts them, and the end
// is told with the file's size before and after.
TEST_F(PageBaseTest, AfterACompactionThePageOnScreenShowsItsRowsAgainAndTheEndIsTold) {
    const PageRow row = zonesRow({{PageTool::Edit}});
    TestZonesPage page(row, "tbAdd");
    page.Register(window.get());
    window->Action(QStringLiteral("aAgroZone"))->setEnabled(true);
    window->Action(QStringLiteral("aAgroZone"))->trigger();
    ASSERT_NE(page.Grid(), nullptr);
    // The rows of records the grid shows, below its fixed caption rows: the page shown again is
    // built anew, and must show every record it holds.
    const auto recordRows = [&page] { return page.Grid()->RowCount() - page.Grid()->GetFixedRows(); };
    window->ApplicationEventsIdle();
    ASSERT_EQ(window->Pane1->text(), QStringLiteral("2 записи"));
    project.shown.clear();
    window->Action(QStringLiteral("aCompress"))->setEnabled(true);
    window->Action(QStringLiteral("aCompress"))->trigger();
    ASSERT_TRUE(dm->Connected());
    // (This small project has no region: the preparation after the open says so first.)
    ASSERT_FALSE(project.shown.empty());
    EXPECT_TRUE(project.shown.back().startsWith(QStringLiteral("Сжатие базы данных завершено. Размер файла: было ")))
        << project.shown.back().toStdString();
    EXPECT_TRUE(page.isVisible());
    EXPECT_EQ(recordRows(), 2);
    EXPECT_EQ(page.Grid()->DataSet()->recordCount(), 2);
    window->ApplicationEventsIdle();
    EXPECT_EQ(window->Pane1->text(), QStringLiteral("2 записи"));
}
