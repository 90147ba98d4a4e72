// A page whose columns are made at run time (the factor columns of the analogs and of the type-3
// plots) survives its project being closed and opened again while it is on screen: save as to a
// new name or over another project and compaction show it again built for the project now open;
// a new project and a recent one close it, and it is built for the next project when shown
// there. An edit typed into it afterwards is stored, at the next page change, in the project it
// was typed in.
#include "DialogScript.h"
#include "PageDriving.h"
#include "SeededProject.h"
#include "core/DataMode.h"
#include "core/shell/MainWindow.h"
#include "core/shell/Ribbon.h"
#include "core/shell/pages/PageBase.h"
#include "grid/GridData.h"
#include "grid/TavDBGrid.h"
#include "grid/TavInplaceEdit.h"
#include "model3/engine/FactorCatalogue.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "core/shell/pages/PageExchangeHooks.h"
#include "registers/statistics/StatTable.h"
#include "registers/statpages/StatPages.h"
#include "registers/statpages/formStatGraph.h"
#include <QAction>
#include <QCursor>
#include <QToolButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <memory>

using namespace velm;
using namespace pagedriving;

namespace {

const QString kPassword = QStringLiteral("Секрет-1");

// A numeric factor with its columns in Analogs and Type3, every analog and type-3 plot given a
// value of it; returns the factor's column ("FF<id>"). `first` makes the factor of another
// project get another id, so that the two projects' factor columns differ.
QString addFactorData(db::Connection& c, bool first) {
    if (!first)
        model3::AddFactor(
            c, model3::FactorInput{QStringLiteral("Площадь застройки"), true, model3::kUserDataSource, "м2", 2, true});
    const qint64 id = model3::AddFactor(
        c, model3::FactorInput{QStringLiteral("Удалённость от центра"), true, model3::kUserDataSource, "км", 2, true});
    const QString column = QStringLiteral("FF%1").arg(id);
    if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM Analogs")).toInt() == 0)
        c.exec(QStringLiteral("INSERT INTO Analogs (Name, Source, Exclude) VALUES ('Аналог 1', 'Газета', 0)"));
    if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM Type3")).toInt() == 0) {
        c.exec(
            QStringLiteral("INSERT INTO Parcels (CadastralNo, CadastralNo2, CalcNo, Area, KLADR) VALUES "
                           "('68:01:0000003:0001', '68:01:0000003:0001', 3, 20, '6800100000000')"));
        c.exec(QStringLiteral("INSERT INTO Type3 (ParcelID) VALUES (?1)"), {c.lastInsertRowId()});
    }
    c.exec(QStringLiteral("UPDATE Analogs SET [%1] = 3").arg(column));
    c.exec(QStringLiteral("UPDATE Type3 SET [%1] = 3").arg(column));
    return column;
}

// A page with run-time columns, the field typed into (a factor field: empty means the factor
// column of the project the edit is typed in), and where the typed value is stored.
struct PageEdit {
    const char* action;
    const char* field;
    const char* table;
    const char* key;  // the dataset's and the table's key of the row
    QString typed;
};

// A seeded project `name` in `dir`, given `fill` after its seeding.
QString seededProject(const TestDir& dir, const char* name, const std::function<void(db::Connection&)>& fill) {
    const QString path = dir.file(QLatin1String(name));
    SeedProject(path);
    db::Connection c(path);
    fill(c);
    return path;
}

enum class Reopen { SaveAsNew, SaveAsOver, Compaction, New, Recent };

const char* reopenName(Reopen r) {
    switch (r) {
    case Reopen::SaveAsNew: return "save as onto a new name";
    case Reopen::SaveAsOver: return "save as over a project";
    case Reopen::Compaction: return "compaction";
    case Reopen::New: return "a new project";
    case Reopen::Recent: return "a recent project";
    }
    return "";
}

void clickButton(QWidget* w, const char* name) {
    auto* b = w->findChild<QPushButton*>(QLatin1String(name));
    ASSERT_NE(b, nullptr) << name;
    QTest::mouseClick(b, Qt::LeftButton);
}

DialogScript::Step setPassword() {
    return [](QWidget* w) {
        w->findChild<QLineEdit*>(QStringLiteral("edNewPass"))->setText(kPassword);
        w->findChild<QLineEdit*>(QStringLiteral("edNewPass2"))->setText(kPassword);
        clickButton(w, "bbOk");
    };
}

DialogScript::Step logIn() {
    return [](QWidget* w) {
        w->findChild<QLineEdit*>(QStringLiteral("edUser"))->setText(QStringLiteral("admin"));
        w->findChild<QLineEdit*>(QStringLiteral("edPassword"))->setText(kPassword);
        clickButton(w, "bbOk");
    };
}

class ReopenedPages : public SeededPages {
protected:
    void SetUp() override { startSeeded(); }

    // Opens the project `path` as the program does after its administrator's login.
    void openProject(const QString& path) {
        dm->CloseDatabase();
        ASSERT_TRUE(program.open(QFileInfo(path).absolutePath(), QFileInfo(path).fileName()));
    }

    // Closes and opens the project under the page as `way` does; returns the project now open.
    QString reopen(Reopen way, TestDir& dir, const QString& other) {
        WndMain->ApplicationEventsIdle();
        DialogScript script;
        QString next;
        switch (way) {
        case Reopen::SaveAsNew:
        case Reopen::SaveAsOver:
            next = way == Reopen::SaveAsNew ? dir.file("copy.velm") : other;
            chosenFile = next;
            WndMain->Action(QStringLiteral("aSaveAs"))->trigger();
            break;
        case Reopen::Compaction:
            next = dm->ADOConnection.path();
            WndMain->Action(QStringLiteral("aCompress"))->trigger();
            break;
        case Reopen::New:
            next = dir.file("C.velm");
            script
                .then(QStringLiteral("frmNewDB"),
                      [&dir](QWidget* w) {
                          auto* region = w->findChild<QComboBox*>(QStringLiteral("cbRegion"));
                          const int i = region->findText(QStringLiteral("Тамбовская обл"));
                          ASSERT_GE(i, 0);
                          region->setCurrentIndex(i);
                          emit region->activated(i);
                          w->findChild<QLineEdit*>(QStringLiteral("edPath"))->setText(dir.dir.path());
                          w->findChild<QLineEdit*>(QStringLiteral("edName"))->setText(QStringLiteral("C"));
                          clickButton(w, "bbOk");
                      })
                .then(QStringLiteral("frmPass"), setPassword())
                .then(QStringLiteral("frmLogin"), logIn());
            WndMain->Action(QStringLiteral("aNew"))->trigger();
            break;
        case Reopen::Recent:
            next = other;
            WndMain->RecentList = QStringList{dm->ADOConnection.path(), other};
            WndMain->FillRecentList();
            script.then(QStringLiteral("frmPass"), setPassword()).then(QStringLiteral("frmLogin"), logIn());
            WndMain->Ribbon->RecentItems().at(1)->trigger();
            break;
        }
        EXPECT_TRUE(script.finished()) << script.seen.join(',').toStdString();
        QCoreApplication::processEvents();
        return next;
    }
};

}  // namespace

TEST_F(ReopenedPages, APageWithRunTimeColumnsTakesAnEditAfterItsProjectWasReopenedUnderIt) {
    const PageEdit edits[] = {
        {"aAnalogs", "Source", "Analogs", "ID", QStringLiteral("Site 7")},
        {"aAnalogs", "", "Analogs", "ID", QStringLiteral("7")},
        {"aFactorsData", "", "Type3", "ParcelID", QStringLiteral("9")},
    };
    const Reopen ways[] = {Reopen::SaveAsNew, Reopen::SaveAsOver, Reopen::Compaction, Reopen::New, Reopen::Recent};
    int n = 0;
    for (const PageEdit& edit : edits)
        for (const Reopen way : ways) {
            SCOPED_TRACE(std::string(edit.action) + " " + (*edit.field ? edit.field : "factor column") + " after " +
                         reopenName(way));
            TestDir dir;
            QString factorA, factorB;
            const QString a =
                seededProject(dir, "A.velm", [&](db::Connection& c) { factorA = addFactorData(c, true); });
            const QString b =
                seededProject(dir, "B.velm", [&](db::Connection& c) { factorB = addFactorData(c, false); });
            ASSERT_NE(factorA, factorB) << "the projects' factor columns differ";
            ASSERT_NO_FATAL_FAILURE(openProject(a));
            showAction(edit.action);
            TPageBase* page = shownPage();
            ASSERT_NE(page, nullptr);
            const QString title = WndMain->HeaderPanel->text();

            const QString next = reopen(way, dir, b);
            ASSERT_TRUE(dm->Connected());
            ASSERT_EQ(QFileInfo(dm->ADOConnection.path()).canonicalFilePath(), QFileInfo(next).canonicalFilePath());
            QString factor = way == Reopen::Recent ? factorB : factorA;  // a save as over B writes A there
            if (way == Reopen::New) {
                // The new project gets its factor and rows as the user would add them.
                factor = addFactorData(dm->ADOConnection, true);
            }
            if (way == Reopen::New || way == Reopen::Recent) {
                EXPECT_EQ(shownPage(), nullptr) << "the page went with the project it showed";
                showAction(edit.action);
            } else {
                EXPECT_EQ(shownPage(), page) << "the page is on screen again";
                EXPECT_EQ(WndMain->HeaderPanel->text(), title);
                EXPECT_EQ(WndMain->ShownPageAction(), QLatin1String(edit.action));
            }
            ASSERT_EQ(shownPage(), page);
            grid::TTavDBGrid* g = page->Grid();
            ASSERT_NE(g, nullptr);
            // Every column shows a field the dataset has now, the factor column among them.
            db::DataSet* ds = page->PageDataSet();
            ASSERT_TRUE(ds && ds->isActive() && ds->recordCount() > 0);
            const std::vector<grid::GridField*>& live = g->DataSet()->fields();
            for (int c = 0; c < g->GetColCount(); ++c)
                if (const grid::GridField* f = g->Column(c)->Field.Field)
                    EXPECT_NE(std::find(live.begin(), live.end(), f), live.end()) << "column " << c;
            const QString field = *edit.field ? QLatin1String(edit.field) : factor;
            const int col = columnOf(*g, field.toUtf8().constData());
            ASSERT_GE(col, 0) << field.toStdString();
            EXPECT_EQ(g->Column(col)->Field.Field->displayLabel().contains(QStringLiteral("Удалённость")),
                      *edit.field == 0);

            const qint64 key = ds->field(QLatin1String(edit.key)).asInteger();
            ASSERT_NO_FATAL_FAILURE(openCellEditor(*page, col));
            QTest::keyClicks(g->Editor, edit.typed);
            QTest::keyClick(g->Editor, Qt::Key_Return);
            ASSERT_TRUE(ds->isEditing()) << "the row is not yet stored";
            // The page change stores the row.
            showAction("aFactors");
            EXPECT_NE(shownPage(), page);
            EXPECT_FALSE(ds->isEditing());
            const QString stored = db::Connection(next)
                                       .scalar(QStringLiteral("SELECT [%1] FROM [%2] WHERE [%3] = ?1")
                                                   .arg(field, QLatin1String(edit.table), QLatin1String(edit.key)),
                                               {key})
                                       .toString();
            EXPECT_EQ(stored, edit.typed) << "stored in the project it was typed in";
            dm->CloseDatabase();
            chosenFile.clear();
            ++n;
        }
    EXPECT_EQ(n, 15);
}

// After a save as the ribbon shows the page on screen: the page shown again is the one its button
// showed, and a button that was under the mouse while the command greyed it (Qt never tells it
// that the mouse left) is lit no longer once the mouse is elsewhere.
TEST_F(ReopenedPages, AfterASaveAsTheRibbonLightsNoButtonButTheOneUnderTheMouse) {
    TestDir dir;
    const QString a = dir.file("A.velm");
    SeedProject(a);
    {
        db::Connection c(a);
        addFactorData(c, true);
    }
    ASSERT_NO_FATAL_FAILURE(openProject(a));
    showAction("aAnalogs");
    const QString title = WndMain->HeaderPanel->text();
    QToolButton* plots = WndMain->Ribbon->ButtonFor(WndMain->Action(QStringLiteral("aParcels")));
    ASSERT_NE(plots, nullptr);
    // The menu's "Сохранить Как..." lay over the button: it was under the mouse when the command ran.
    plots->setAttribute(Qt::WA_UnderMouse, true);
    QCursor::setPos(WndMain->mapToGlobal(QPoint(640, 600)));
    chosenFile = dir.file("copy.velm");
    WndMain->Action(QStringLiteral("aSaveAs"))->trigger();
    QCoreApplication::processEvents();
    WndMain->ApplicationEventsIdle();
    EXPECT_FALSE(plots->underMouse()) << "«Все земельные участки» is lit while the analogs are on screen";
    EXPECT_EQ(WndMain->HeaderPanel->text(), title);
    EXPECT_EQ(WndMain->ShownPageAction(), QStringLiteral("aAnalogs"));
    EXPECT_EQ(dm->ADOConnection.path(), dir.file("copy.velm"));
    dm->CloseDatabase();
}

// A filter set on a page belongs to its project: the next project opened (a recent one, a new
// one) lists its page whole, with the filter button up; a save as or a compaction, which open the
// same project again, keep it.
TEST_F(ReopenedPages, AProjectOpenedAfterAnotherHasNoFilterOfIt) {
    const Reopen ways[] = {Reopen::Recent, Reopen::New, Reopen::Compaction};
    for (const Reopen way : ways) {
        SCOPED_TRACE(reopenName(way));
        TestDir dir;
        const auto threeAnalogs = [](db::Connection& c) {
            c.exec(QStringLiteral("DELETE FROM Analogs"));
            c.exec(QStringLiteral("INSERT INTO Analogs (Name, Source, Exclude, SCCost) VALUES ('Аналог 1', 'Газета', 0, 100), "
                                  "('Аналог 2', 'Газета', 0, 900), ('Аналог 3', 'Газета', 0, 950)"));
        };
        const QString a = seededProject(dir, "A.velm", threeAnalogs);
        const QString b = seededProject(dir, "B.velm", threeAnalogs);
        ASSERT_NO_FATAL_FAILURE(openProject(a));
        showAction("aAnalogs");
        TPageBase* page = shownPage();
        ASSERT_NE(page, nullptr);
        page->ApplyListFilter(QStringLiteral("SCCost >= 850"), {});
        ASSERT_EQ(page->PageDataSet()->recordCount(), 2);

        reopen(way, dir, b);
        ASSERT_TRUE(dm->Connected());
        if (way == Reopen::New)
            dm->ADOConnection.exec(QStringLiteral("INSERT INTO Analogs (Name, Source, Exclude, SCCost) VALUES "
                                                  "('Аналог 1', 'Газета', 0, 100), ('Аналог 2', 'Газета', 0, 900)"));
        if (shownPage() != page)
            showAction("aAnalogs");
        ASSERT_EQ(shownPage(), page);
        const bool same = way == Reopen::Compaction;
        const int all = way == Reopen::New ? 2 : 3;
        EXPECT_EQ(page->PageDataSet()->recordCount(), same ? 2 : all);
        EXPECT_EQ(page->ListFilter.isEmpty(), !same);
        ASSERT_NE(page->tbFilter, nullptr);
        WndMain->ApplicationEventsIdle();
        EXPECT_EQ(page->tbFilter->isChecked(), same);
        dm->CloseDatabase();
        chosenFile.clear();
    }
}

// A statistics page's table belongs to the project it was computed in. Whichever way another
// project takes its place (a recent one, a new one, a copy saved and opened, the same file
// compacted), the page, its chart and its export have nothing of the table, until the page is run
// again in the project open then.
TEST_F(ReopenedPages, AStatisticsPageKeepsNoTableOfAProjectClosedUnderIt) {
    struct StatCase {
        const char* action;
        std::function<TStatPage*()> page;
        std::function<void()> run;  // the page's run, as its button does it
    };
    const StatCase pages[] = {
        {"aStatInfo", [] { return frmStatInfo; }, [] { frmStatInfo->BuildStatistics(false); }},
        {"aStatInfo2", [] { return frmStatInfo2; }, [] { frmStatInfo2->BuildStatistics(); }},
        {"aStatInfo3", [] { return frmStatInfo3; },
         [] {
             frmStatInfo3->cbGroups->setCurrentIndex(0);
             frmStatInfo3->cbGroupsSelect();
         }},
    };
    const Reopen ways[] = {Reopen::Recent, Reopen::New, Reopen::SaveAsNew, Reopen::Compaction};
    int exported = 0;
    const ExportGridToExcelHook previous = SetExportGridToExcelHook([&exported](const ExcelExportRequest&) {
        ++exported;
        return true;
    });
    for (const StatCase& s : pages)
        for (const Reopen way : ways) {
            SCOPED_TRACE(std::string(s.action) + " after " + reopenName(way));
            TestDir dir;
            const auto statisticsGroup = [](db::Connection& c) {
                c.exec(QStringLiteral("INSERT INTO Groups3 (ParentID, Name) VALUES (0, 'Группировка статистики')"));
                c.exec(QStringLiteral("INSERT INTO Groups3 (ParentID, Name) VALUES (?1, 'Группа 1')"),
                       {c.lastInsertRowId()});
            };
            const QString a = seededProject(dir, "A.velm", statisticsGroup);
            const QString b = seededProject(dir, "B.velm", statisticsGroup);
            ASSERT_NO_FATAL_FAILURE(openProject(a));
            showAction(s.action);
            TStatPage* page = s.page();
            ASSERT_NE(page, nullptr);
            ASSERT_EQ(shownPage(), page);
            s.run();
            ASSERT_NE(page->DBSSInfo, nullptr);
            ASSERT_GT(page->View().rows, 0);
            WndMain->ApplicationEventsIdle();
            ASSERT_TRUE(page->tbExport->isEnabled());

            reopen(way, dir, b);
            ASSERT_TRUE(dm->Connected());
            if (shownPage() != page) showAction(s.action);
            ASSERT_EQ(shownPage(), page);
            WndMain->ApplicationEventsIdle();
            EXPECT_EQ(page->DBSSInfo, nullptr) << "no grid of the closed project's table";
            EXPECT_EQ(page->View().rows, 0);
            if (page == frmStatInfo) EXPECT_EQ(registers::SegmentStatistics().StatCount(), 0);
            EXPECT_FALSE(page->tbGraph->isEnabled());
            EXPECT_FALSE(page->tbExport->isEnabled());
            // Pressed all the same (the handlers do not trust the buttons' state): nothing is drawn
            // or written.
            auto drawn = std::make_shared<bool>(false);
            QTimer::singleShot(0, page->Graph, [drawn, graph = page->Graph] {
                *drawn = graph->isVisible();
                graph->reject();
            });
            page->tbGraphClick();
            QCoreApplication::processEvents();
            EXPECT_FALSE(*drawn);
            page->tbExportClick();
            EXPECT_EQ(exported, 0);

            // Run again, the page shows the table of the project now open (a new project gets a
            // grouping first, as the user would add it, and the page is shown again).
            if (way == Reopen::New) {
                dm->ADOConnection.exec(QStringLiteral("INSERT INTO Groups3 (ParentID, Name) VALUES (0, 'Группировка')"));
                dm->ADOConnection.exec(QStringLiteral("INSERT INTO Groups3 (ParentID, Name) VALUES (?1, 'Группа 1')"),
                                       {dm->ADOConnection.lastInsertRowId()});
                showAction("aFactors");
                showAction(s.action);
            }
            s.run();
            ASSERT_NE(page->DBSSInfo, nullptr);
            EXPECT_GT(page->View().rows, 0);
            dm->CloseDatabase();
            chosenFile.clear();
        }
    SetExportGridToExcelHook(previous);
}
