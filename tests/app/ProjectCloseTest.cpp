// Closing a project lets go of its file, whatever was shown: every page of the page table and the
// dialogs that read the project when it opens, over a project with a row in every table (the
// districts mapped among them). Nothing is left prepared, another program gets the file to itself,
// compaction works, and a second project leaves the first one free.
#include "PageDriving.h"
#include "SeededProject.h"
#include "StartedProgram.h"
#include "TempDir.h"
#include "core/CompactionFiles.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/MainWindow.h"
#include "core/shell/pages/PageBase.h"
#include "core/shell/pages/PageTable.h"
#include "grid/TavDBGrid.h"
#include "grid/TavInplaceEdit.h"
#include "platform/db/Field.h"
#include "platform/AppMessageBox.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DatabaseFileSwap.h"
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QDialog>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>

using namespace velm;

namespace {
class ProjectClose : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(program.start([this](const QString& text, int) {
            shown.push_back(text);
            return int(ID_OK);
        }));
        previousFileHook = SetFileDialogHook([](FileDialogKind, const QString&) { return QString(); });
        SeedProject(path());
        ASSERT_EQ(db::Connection(path()).scalar(QStringLiteral("SELECT COUNT(*) FROM CadastrToKLADR")).toInt(), 1)
            << "the project's districts are mapped";
        db::TakeStatementsLeftAtClose();
    }
    void TearDown() override {
        SetFileDialogHook(previousFileHook);
        program.stop();
        db::TakeStatementsLeftAtClose();
    }
    QString path() const { return projectDir.file("p.velm"); }
    bool open(const QString& name = QStringLiteral("p.velm")) { return program.open(projectDir.dir.path(), name); }
    void showAction(const char* name) {
        QAction* a = WndMain->Action(QString::fromUtf8(name));
        ASSERT_NE(a, nullptr) << name;
        a->setEnabled(true);
        a->trigger();
        WndMain->ApplicationEventsIdle();
    }
    // The project's file after its close: nothing of it left prepared in the program, and another
    // program may have it to itself.
    void expectLetGo(const QString& file) {
        EXPECT_EQ(db::TakeStatementsLeftAtClose(), QStringList());
        EXPECT_FALSE(db::HeldByAnotherConnection(file)) << "the program still holds the file";
    }

    StartedProgram program;
    TestDir projectDir;
    std::vector<QString> shown;
    FileDialogHook previousFileHook;
};

QDialog* dialogNamed(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name))
            if (auto* d = qobject_cast<QDialog*>(w)) return d;
    return nullptr;
}
}  // namespace

TEST_F(ProjectClose, EveryPageAndDialogLetsGoOfTheFileWhenTheProjectCloses) {
    struct Case {
        std::string what;
        std::function<void()> show;
    };
    std::vector<Case> cases = {{"nothing shown", [] {}}};
    for (TPageBase* page : RegisteredPages())
        for (const PageAction& action : page->Row().actions)
            cases.push_back({std::string(page->Row().formName) + " by " + action.name, [this, page, &action] {
                                 showAction(action.name);
                                 EXPECT_TRUE(page->isVisible());
                             }});
    for (const char* dialog : {"frmCadastrToKLADR", "frmSegments", "frmMejCosts"})
        cases.push_back({dialog, [dialog] {
                             QDialog* d = dialogNamed(dialog);
                             ASSERT_NE(d, nullptr);
                             d->show();
                             QTest::qWait(1);
                             d->hide();
                         }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(open());
        c.show();
        dm->CloseDatabase();
        expectLetGo(path());
    }
}

// The page on screen shows its rows and their count again after every way the program opens the
// project again under it (every open ends in the same step): a compaction of a project with
// mapped districts, ending with its sizes, and a save as.
TEST_F(ProjectClose, ThePageOnScreenReadsItsRowsAgainAfterTheProjectIsOpenedAgain) {
    struct Case {
        const char* action;
        QString chosenFile;  // what the file dialog gives
    };
    const Case cases[] = {{"aCompress", {}}, {"aSaveAs", projectDir.file("copy.velm")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        ASSERT_TRUE(open());
        showAction("aParcels");
        TPageBase* page = nullptr;
        for (TPageBase* p : RegisteredPages())
            if (p->objectName() == QLatin1String("frmParcels")) page = p;
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(page->isVisible());
        const int rows = page->PageDataSet()->recordCount();
        ASSERT_GT(rows, 0);
        const FileDialogHook before = SetFileDialogHook([&c](FileDialogKind, const QString&) { return c.chosenFile; });
        shown.clear();
        showAction(c.action);
        SetFileDialogHook(before);
        if (std::string(c.action) == "aCompress") {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Сжатие базы данных завершено. Размер файла: было ")))
                << shown[0].toStdString();
            EXPECT_FALSE(QFileInfo::exists(CompactScratchName(path())));
        } else {
            EXPECT_EQ(shown, std::vector<QString>()) << shown.front().toStdString();
            EXPECT_EQ(dm->ADOConnection.path(), c.chosenFile);
        }
        ASSERT_TRUE(dm->Connected());
        // The page on screen shows its rows and their count again.
        EXPECT_TRUE(page->isVisible());
        ASSERT_TRUE(page->PageDataSet()->isActive());
        EXPECT_EQ(page->PageDataSet()->recordCount(), rows);
        EXPECT_FALSE(page->Grid()->Column(page->Grid()->FirstVisibleCol())->Field.GetDisplayText().isEmpty());
        WndMain->ApplicationEventsIdle();
        EXPECT_EQ(WndMain->RecordCount(), std::optional<qint64>(rows));
        dm->CloseDatabase();
    }
}

TEST_F(ProjectClose, OpeningASecondProjectLeavesTheFirstFree) {
    SeedProject(projectDir.file("second.velm"));
    ASSERT_TRUE(open());
    showAction("aParcels");
    ASSERT_TRUE(open(QStringLiteral("second.velm")));
    expectLetGo(path());
    EXPECT_FALSE(QFileInfo::exists(path() + QStringLiteral("-wal"))) << "the first project's log was not checkpointed";
    // Another program reads it and holds it while the program works on the second one.
    db::Connection other(path());
    other.exec(QStringLiteral("BEGIN EXCLUSIVE"));
    EXPECT_EQ(other.scalar(QStringLiteral("SELECT COUNT(*) FROM CadastrToKLADR")).toInt(), 1);
    other.exec(QStringLiteral("COMMIT"));
    // The mapping dialog shows the open project's own rows.
    dm->ADOConnection.exec(QStringLiteral("DELETE FROM CadastrToKLADR"));
    dm->CloseDatabase();
    ASSERT_TRUE(open(QStringLiteral("second.velm")));
    QDialog* mapping = dialogNamed("frmCadastrToKLADR");
    ASSERT_NE(mapping, nullptr);
    auto* grid = mapping->findChild<grid::TTavDBGrid*>(QStringLiteral("DBCadastrToKLADR"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->DataSet()->recordCount(), 0);
}

// The question at the program's close about a change that cannot be stored names the page it was
// made on and the field changed as the user reads them, never the dataset's or its table's name.
TEST_F(ProjectClose, TheCloseQuestionNamesThePageAndTheFieldInTheUsersWords) {
    struct Case {
        const char* what;
        std::function<void(db::Connection&)> meanwhile;  // what happens to the row before the close
        QString reason;
    };
    const Case cases[] = {
        {"row deleted by another program", [](db::Connection& other) { other.exec(QStringLiteral("DELETE FROM Parcels")); },
         QStringLiteral("запись больше не найдена в проекте: её удалили или изменили в другом окне или другой программой")},
        {"change refused by the database",
         [](db::Connection&) {
             dm->ADOConnection.exec(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON Parcels "
                                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
         },
         QStringLiteral("Ошибка базы данных: значение нарушает ограничение таблицы.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SeedProject(path());
        ASSERT_TRUE(open());
        showAction("aParcels");
        db::DataSet* plots = CurrentDataSet;
        ASSERT_NE(plots, nullptr);
        ASSERT_GT(plots->recordCount(), 0);
        ASSERT_TRUE(plots->edit());
        plots->findField(QStringLiteral("Area"))->setValue(1234.5);
        {
            db::Connection other(path());
            c.meanwhile(other);
        }
        shown.clear();
        EXPECT_FALSE(WndMain->FormCloseQuery()) << "not answered yes: the row stays in edit";
        ASSERT_EQ(shown.size(), 1u);
        const QString page = WndMain->HeaderPanel->text();
        EXPECT_EQ(shown[0], QStringLiteral("Изменение записи на странице «") + page +
                                QStringLiteral("» (поле «Площадь ЗУ (м2)») не сохранено.\n") + c.reason +
                                QStringLiteral("\n\nОтменить изменение и выйти из программы?"));
        EXPECT_FALSE(shown[0].contains(plots->name())) << shown[0].toStdString();
        EXPECT_FALSE(shown[0].contains(QStringLiteral("Parcels"))) << shown[0].toStdString();
        EXPECT_TRUE(plots->isEditing());
        plots->cancel();
        dm->ADOConnection.exec(QStringLiteral("DROP TRIGGER IF EXISTS temp.refuse"));
        dm->CloseDatabase();
    }
}

// A value its field refuses, typed into a cell and the window closed before the cell is left: the
// refusal is told and the window stays open with the text typed still in the cell, so that the
// user corrects it; the corrected value is stored by the next close. The widgets' end once wrote
// it back only after the close had been decided: the refusal showed, then the program quit.
TEST_F(ProjectClose, AValueTheFieldRefusesKeepsTheWindowOpenWithTheValueInItsCell) {
    struct Case {
        const char* what;
        const char* action;
        const char* field;
        QString typed;
        bool pasted;  // the keys of a text are refused one by one in a number cell: it comes pasted
        QString corrected;
        QString stored;  // what the project holds of the row
    };
    const Case cases[] = {
        {"clay outside its range", "aRegPochvy", "PercentGl", QStringLiteral("90"), false, QStringLiteral("45"),
         QStringLiteral("SELECT PercentGl FROM RegPochvy ORDER BY ID LIMIT 1")},
        {"text in a number cell", "aParcels", "Area", QStringLiteral("много"), true, QStringLiteral("1234"),
         QStringLiteral("SELECT Area FROM Parcels WHERE ID = (SELECT MIN(ID) FROM Parcels)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SeedProject(path());
        ASSERT_TRUE(open());
        showAction(c.action);
        TPageBase* page = pagedriving::shownPage();
        ASSERT_NE(page, nullptr);
        grid::TTavDBGrid* g = page->Grid();
        ASSERT_NE(g, nullptr);
        const int col = pagedriving::columnOf(*g, c.field);
        ASSERT_GE(col, 0);
        const QVariant before = dm->ADOConnection.scalar(c.stored);
        ASSERT_NE(before.toString(), c.corrected);
        page->PageDataSet()->first();
        ASSERT_NO_FATAL_FAILURE(pagedriving::openCellEditor(*page, col));
        if (c.pasted) {
            QGuiApplication::clipboard()->setText(c.typed);
            g->Editor->paste();
        } else {
            QTest::keyClicks(g->Editor, c.typed);
        }
        ASSERT_EQ(g->Editor->text(), c.typed);

        shown.clear();
        EXPECT_FALSE(WndMain->close()) << "the window closed";
        EXPECT_TRUE(WndMain->isVisible());
        ASSERT_EQ(shown.size(), 1u) << "the refusal, told once";
        EXPECT_FALSE(shown[0].isEmpty());
        ASSERT_TRUE(g->EditorMode());
        EXPECT_EQ(g->Editor->text(), c.typed) << "the value typed stays in its cell";
        EXPECT_EQ(g->window()->focusWidget(), g->Editor) << "the cell keeps the focus";
        EXPECT_EQ(dm->ADOConnection.scalar(c.stored), before);

        // Corrected, the close stores it.
        g->Editor->selectAll();
        QTest::keyClicks(g->Editor, c.corrected);
        // The store may ask whether computed results go with the change (answered yes by the hook);
        // what matters is that the close goes ahead and the corrected figure is the one written.
        EXPECT_TRUE(WndMain->FormCloseQuery());
        EXPECT_EQ(dm->ADOConnection.scalar(c.stored).toString(), c.corrected);
        WndMain->show();
        page->EndEditMode();
        dm->CloseDatabase();
    }
}
