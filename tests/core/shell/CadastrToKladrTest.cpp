// The mapping of cadastral districts to classifier districts, through its dialog.
#include "GridClick.h"
#include "ShellWindowFixture.h"
#include "core/shell/ShellGridDialogs.h"
#include "core/shell/formCadastrToKLADR.h"
#include "core/shell/formTreeKLADR.h"
#include "grid/TavDBGrid.h"
#include "grid/TavInplaceEdit.h"
#include <functional>
#include <QTreeWidget>

// Fixture that registers the shell's grid dialogs on the window, makes a project with 120 plots
// and shows the cadastral-to-classifier mapping dialog.
class CadastrToKladrTest : public ShellWindowTest {
protected:
    void SetUp() override {
        ShellWindowTest::SetUp();
        // The dialog the program makes at its start, read again by every open of a project.
        RegisterShellGridDialogs(window.get());
        // frmCadastrToKLADR is the global that the registration above fills in; null here would
        // mean registration made no dialog.
        dialog = frmCadastrToKLADR;
        ASSERT_NE(dialog, nullptr);
        path = createProject(QStringLiteral("Проект"));
        AddPlots(path, 120);  // cadastral districts 00 .. 39
        dialog->show();
    }
    // Counts the Parcels rows whose KLADR equals the given code, with the code bound as a
    // parameter.
    int plotsWith(const QString& code) {
        return dm->ADOConnection.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels WHERE KLADR = ?1"), {code}).toInt();
    }
    QString path;
    TfrmCadastrToKLADR* dialog = nullptr;   // the window's own
};

TEST_F(CadastrToKladrTest, FillChooseAndProcess) {
    ASSERT_NE(dialog->DBCadastrToKLADR, nullptr);
    db::DataSet& rows = *dialog->adtCadastrToKLADR;
    // Fill makes one mapping row for each of the 40 cadastral districts among the plots; the
    // second click checks that existing districts are not added again.
    click(dialog->bbFillCadastr);
    EXPECT_EQ(rows.recordCount(), 40);
    click(dialog->bbFillCadastr);
    EXPECT_EQ(rows.recordCount(), 40) << "a second fill adds nothing";

    // The user picks the district of cadastral district 01 from the dropped address tree.
    ASSERT_TRUE(rows.locate(QStringLiteral("CADASTR"), QStringLiteral("01")));
    // Calls the grid's edit-button handler directly, as a click on the cell's button would, to
    // open the address tree for the current row 01.
    dialog->DBCadastrToKLADREditButtonClick();
    ASSERT_TRUE(frmTreeKLADR->isVisible());
    QTreeWidget* tree = frmTreeKLADR->TreeKLADR;
    QTreeWidgetItem* district = tree->findItems(QStringLiteral("Бондарский р-н"), Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ASSERT_NE(district, nullptr);
    // A click on the district both chooses it and closes the tree; the checks that follow confirm
    // the row was posted and that no message was shown.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(district).center());
    EXPECT_FALSE(frmTreeKLADR->isVisible());
    EXPECT_FALSE(rows.isEditing()) << "the choice is posted";
    EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
    EXPECT_EQ(rows.findField(QStringLiteral("KLADR"))->asString(), QStringLiteral("6800100000000"));
    EXPECT_EQ(rows.findField(QStringLiteral("KLADRAddress"))->asString(), QStringLiteral("Бондарский р-н"));

    click(dialog->bbProcess);
    // 120 plots over 40 districts gives 3 plots each. Only district 01 is mapped, so 3 plots take
    // the new code and the other 117 keep 6800000000000.
    EXPECT_EQ(plotsWith(QStringLiteral("6800100000000")), 3);
    EXPECT_EQ(plotsWith(QStringLiteral("6800000000000")), 117) << "districts without a code keep their plots' codes";
}

TEST_F(CadastrToKladrTest, OnlyTheAdministratorWritesThePlots) {
    click(dialog->bbFillCadastr);
    // The mapping is written straight into the table so the refusal is tested apart from the tree;
    // shown is cleared so that only messages from Process count.
    dm->ADOConnection.exec(QStringLiteral("UPDATE CadastrToKLADR SET KLADR = '6800100000000'"));
    IsAdmin = false;
    shown.clear();
    click(dialog->bbProcess);
    EXPECT_EQ(shown, QStringList{QStringLiteral("Действие доступно только администратору!!!")});
    // No plot took the code, so the refusal came before any write to Parcels.
    EXPECT_EQ(plotsWith(QStringLiteral("6800100000000")), 0);
}

// As "user" the mapping is read only: the fill, typing into its grid, deleting a row and the
// address tree store nothing, each refused in its handler.
TEST_F(CadastrToKladrTest, AUserChangesNoMapping) {
    click(dialog->bbFillCadastr);
    // CADASTR is text, so the > '05' comparison removes rows 06..39 and leaves 00..05, which is
    // the 6 that count() expects below.
    dm->ADOConnection.exec(QStringLiteral("DELETE FROM CadastrToKLADR WHERE CADASTR > '05'"));
    // The dataset is reopened to show the trimmed table, and the dialog is shown again after the
    // rights drop to those of a user.
    dialog->adtCadastrToKLADR->close();
    dialog->adtCadastrToKLADR->open();
    dialog->hide();
    IsAdmin = false;
    dialog->show();
    QCoreApplication::processEvents();
    grid::TTavDBGrid* g = dialog->DBCadastrToKLADR;
    ASSERT_NE(g, nullptr);
    auto count = [] { return dm->ADOConnection.scalar(QStringLiteral("SELECT COUNT(*) FROM CadastrToKLADR")).toInt(); };
    auto mapped = [] {
        return dm->ADOConnection.scalar(QStringLiteral("SELECT COUNT(*) FROM CadastrToKLADR WHERE IFNULL(KLADR, '') <> ''")).toInt();
    };
    // When the grid is in editor mode the keys go to the in-place editor, otherwise to the grid
    // itself, so each action types where a user's keys would land.
    auto target = [g] { return g->EditorMode() ? static_cast<QWidget*>(g->Editor) : static_cast<QWidget*>(g); };
    struct Action {
        const char* what;
        std::function<void()> run;
    };
    // After each of these actions the table must still hold 6 rows, none mapped and none with code
    // '99', with no pending edit and the tree closed.
    const Action actions[] = {
        {"Заполнить", [&] { click(dialog->bbFillCadastr); }},
        {"typing 99 and Return",
         [&] {
             // Clicks column 1 of the first data row, the one just below the fixed rows.
             QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(1, g->GetFixedRows()).center());
             QTest::keyClicks(target(), "99");
             QTest::keyClick(target(), Qt::Key_Return);
             // Pressing Down after Return moves off the row, which would post an edit if the
             // dataset had taken one.
             QTest::keyClick(target(), Qt::Key_Down);
         }},
        {"Ctrl+Delete", [&] { QTest::keyClick(target(), Qt::Key_Delete, Qt::ControlModifier); }},
        {"a district chosen in the tree",
         [&] {
             dialog->DBCadastrToKLADREditButtonClick();
             // If the handler refuses before showing the tree, there is nothing to click, and the
             // checks after the action still run.
             if (!frmTreeKLADR->isVisible()) return;
             QTreeWidget* tree = frmTreeKLADR->TreeKLADR;
             QTreeWidgetItem* district = tree->findItems(QStringLiteral("Бондарский р-н"), Qt::MatchExactly | Qt::MatchRecursive).value(0);
             if (district) QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(district).center());
         }},
    };
    for (const Action& a : actions) {
        SCOPED_TRACE(a.what);
        shown.clear();
        a.run();
        EXPECT_EQ(count(), 6);
        EXPECT_EQ(mapped(), 0);
        EXPECT_EQ(dm->ADOConnection.scalar(QStringLiteral("SELECT COUNT(*) FROM CadastrToKLADR WHERE CADASTR = '99'")).toInt(), 0);
        EXPECT_FALSE(dialog->adtCadastrToKLADR->isEditing());
        EXPECT_FALSE(frmTreeKLADR->isVisible());
    }
}

// The dialog left on row 2 and the project read again under it (compacted, or opened again from
// the recent list): a click on row 2 puts the editor and the record there, and the district number
// typed goes into row 2, row 1 unchanged.
TEST_F(CadastrToKladrTest, ACodeTypedAfterTheProjectIsReadAgainGoesIntoTheRowClicked) {
    struct Way {
        const char* what;
        std::function<void()> readAgain;
    };
    // The project is read again under the dialog in two ways: compaction through aCompress, and
    // reopening the first recent item with the admin login scripted.
    const Way ways[] = {
        {"compacted", [&] { press("aCompress"); }},
        {"opened again from the recent list",
         [&] {
             DialogScript s;
             s.then(QStringLiteral("frmLogin"), loginStep(QStringLiteral("admin"), kAdminPassword));
             ASSERT_FALSE(window->Ribbon->RecentItems().isEmpty());
             window->Ribbon->RecentItems().at(0)->trigger();
             expectScriptDone(s);
         }},
    };
    // Returns the table's CADASTR codes sorted and joined by commas, for example "01,02,03" before
    // the edit.
    auto codes = [] {
        return dm->ADOConnection
            .scalar(QStringLiteral("SELECT GROUP_CONCAT(CADASTR, ',') FROM (SELECT CADASTR FROM CadastrToKLADR ORDER BY CADASTR)"))
            .toString();
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        // Each way starts from the same three rows, 01, 02 and 03, and the dataset is reopened so
        // the grid shows them.
        dm->ADOConnection.exec(QStringLiteral("DELETE FROM CadastrToKLADR"));
        dm->ADOConnection.exec(QStringLiteral("INSERT INTO CadastrToKLADR (CADASTR) VALUES ('01'), ('02'), ('03')"));
        if (!dialog->isVisible()) dialog->show();
        dialog->adtCadastrToKLADR->close();
        dialog->adtCadastrToKLADR->open();
        QCoreApplication::processEvents();
        grid::TTavDBGrid* g = dialog->DBCadastrToKLADR;
        ASSERT_NE(g, nullptr);
        // Data rows start below the fixed rows, so first + 1 is the second data row, which is
        // record 2.
        const int first = g->GetFixedRows();
        // The user stands on row 2 and closes the dialog.
        clickShownCell(*g, 1, first + 1);
        ASSERT_EQ(dialog->adtCadastrToKLADR->recNo(), 2);
        click(dialog->BitBtn1);
        ASSERT_FALSE(dialog->isVisible());

        way.readAgain();
        // The program goes on with its events before the user opens the dialog again.
        QCoreApplication::processEvents();
        ASSERT_TRUE(dm->Connected());
        ASSERT_TRUE(window->DatabaseReady);
        shown.clear();

        dialog->show();
        QCoreApplication::processEvents();
        // The grid object must be the same after the reload, so g and first still describe what is
        // shown.
        ASSERT_EQ(g, dialog->DBCadastrToKLADR);
        clickShownCell(*g, 1, first + 1);
        EXPECT_EQ(dialog->adtCadastrToKLADR->recNo(), 2) << "the record is the row clicked";
        ASSERT_TRUE(g->EditorMode());
        QWidget* editor = g->Editor;
        // Ctrl+A selects the editor's text so "07" replaces 02 instead of being added to it;
        // sorted, the codes become 01,03,07.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, "07");
        // Clicking BitBtn1 again after typing must leave the typed code stored in row 2.
        click(dialog->BitBtn1);
        EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
        EXPECT_EQ(codes(), QStringLiteral("01,03,07")) << "row 2 holds the code typed, row 1 is unchanged";
    }
}
