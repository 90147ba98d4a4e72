// Every page that start-up registers, checked against its row of the page table: its actions
// show it under the right title with its dataset current, its grid has the declared columns
// with their captions, and every control its enabling rules name exists.
#include "StartedProgram.h"
#include "TempDir.h"
#include "app/Startup.h"
#include "core/shell/MainWindow.h"
#include "core/schema/TemplateFile.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/formLogin.h"
#include "core/shell/pages/PageBase.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include "platform/AppMessageBox.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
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
            EXPECT_TRUE(asked[0].startsWith(WndMain->HeaderPanel->text()));
        }
        ++served;
        written += QFileInfo::exists(file);
    }
    EXPECT_GT(served, 0);
    EXPECT_GT(written, 0);
}
