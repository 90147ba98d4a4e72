// The segment and survey-cost dialogs over a project made from the template.
#include "ProjectFixture.h"
#include "core/shell/formLogin.h"
#include "grid/TavDBGrid.h"
#include "grid/TavInplaceEdit.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include <QApplication>
#include <QListWidget>
#include "registers/pages/formSegments.h"
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velm;

namespace {

class TableDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        project.sql(
            "INSERT INTO Segments (ID, NameVRI, CodeCalcVRI, SegmentNo) VALUES (7, 'Сельхоз', '1', 1), (8, 'Жилье', '2', 2);"
            "INSERT INTO Parcels (ID, CadastralNo2, SegmentID) VALUES (1, 'a', 7), (2, 'b', 7), (3, 'c', 7), (4, 'd', 8);"
            "INSERT INTO MejCosts (Ot, Do, Cost, PerGa) VALUES (2, 5, 300, 1), (0, 2, 1000, 0), (5, 10, 200, 1);");
        ASSERT_TRUE(project.open());
        IsAdmin = true;
    }
    void TearDown() override { IsAdmin = false; }
    qint64 scalar(const char* sql) { return project.db().scalar(sql).toLongLong(); }
    ProjectFixture project;
};

}  // namespace

TEST_F(TableDialogs, DeletingASegmentAsksWithItsPlotsAndDetachesThem) {
    TfrmSegments dialog;
    dialog.CreateGrid();
    ASSERT_NE(dialog.Grid(), nullptr);
    dm->adtSegments->locate("ID", 7);

    project.answers = {ID_NO};
    QTest::mouseClick(dialog.tbDelete, Qt::LeftButton);
    ASSERT_EQ(project.shown.size(), 1u);
    EXPECT_EQ(project.shown[0], "С удаляемой записью связаны участки: 3 шт.\r\nВы действительно хотите удалить эту запись?");
    EXPECT_EQ(project.kinds[0], 36);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Parcels WHERE SegmentID = 7"), 3);

    project.answers = {ID_YES};
    QTest::mouseClick(dialog.tbDelete, Qt::LeftButton);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Parcels WHERE SegmentID IS NULL"), 3);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Segments"), 1);
    EXPECT_EQ(scalar("SELECT SegmentID FROM Parcels WHERE ID = 4"), 8);
    EXPECT_EQ(dm->adtSegments->recordCount(), 1);

    // The last segment has one plot; a segment without plots gets the plain question.
    project.sql("INSERT INTO Segments (ID, NameVRI) VALUES (9, 'Пустой')");
    dm->adtSegments->close();
    dm->adtSegments->open();
    dm->adtSegments->locate("ID", 9);
    project.answers = {ID_YES};
    QTest::mouseClick(dialog.tbDelete, Qt::LeftButton);
    EXPECT_EQ(project.shown.back(), "Вы действительно хотите удалить выделенную запись?");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Segments WHERE ID = 9"), 0);
}

TEST_F(TableDialogs, ChooseModeClosesWithOk) {
    TfrmSegments dialog;
    dialog.CreateGrid();
    dialog.SetChooseMode(false);
    dialog.show();
    EXPECT_FALSE(dialog.tbSelect->isVisible());
    dialog.SetChooseMode(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.tbSelect->isVisible());
    dm->adtSegments->locate("ID", 8);
    QTest::mouseClick(dialog.tbSelect, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.CurrentSegmentId(), 8);
}

TEST_F(TableDialogs, SurveyCostsInOrderOfTheirLowerBoundWithAGridWhileShown) {
    TfrmMejCosts dialog;
    EXPECT_EQ(dialog.Grid(), nullptr);
    dialog.show();
    ASSERT_NE(dialog.Grid(), nullptr);
    db::DataSet& t = *dm->adtMejCosts;
    QList<double> bounds;
    for (t.first(); !t.eof(); t.next()) bounds << t.field("Ot").value().toDouble();
    EXPECT_EQ(bounds, (QList<double>{0, 2, 5}));
    EXPECT_EQ(dialog.Grid()->Column(4)->PickList->texts(), (QStringList{"Да", "Нет"}));

    t.first();
    project.answers = {ID_NO};
    QTest::mouseClick(dialog.tbDelete, Qt::LeftButton);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM MejCosts"), 3);
    project.answers = {ID_YES};
    QTest::mouseClick(dialog.tbDelete, Qt::LeftButton);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM MejCosts WHERE Ot = 0"), 0);

    dialog.hide();
    EXPECT_EQ(dialog.Grid(), nullptr);
}

TEST_F(TableDialogs, OnlyTheAdministratorChangesTheTables) {
    struct Case { bool admin; bool enabled; } cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        IsAdmin = c.admin;
        TfrmMejCosts dialog;
        dialog.show();
        EXPECT_EQ(dialog.tbAdd->isEnabled(), c.enabled);
        EXPECT_EQ(dialog.tbEdit->isEnabled(), c.enabled);
        EXPECT_EQ(dialog.tbDelete->isEnabled(), c.enabled);
        // The handler refuses on its own too.
        const qint64 before = scalar("SELECT COUNT(*) FROM MejCosts");
        project.answers = {ID_YES};
        dialog.tbDeleteClick();
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM MejCosts"), c.admin ? before - 1 : before);
        dialog.hide();
    }
}

TEST_F(TableDialogs, AddedSegmentIsStoredWhenEditModeIsLeft) {
    TfrmSegments dialog;
    dialog.CreateGrid();
    dialog.show();
    QTest::mouseClick(dialog.tbAdd, Qt::LeftButton);
    ASSERT_TRUE(dialog.tbEdit->isChecked());
    db::DataSet& t = *dm->adtSegments;
    ASSERT_TRUE(t.isEditing());
    t.field("NameVRI").setValue(QString("Промышленность"));
    t.field("SegmentNo").setValue(5);
    QTest::mouseClick(dialog.tbEdit, Qt::LeftButton);  // leaves edit mode, posting the row
    EXPECT_FALSE(t.isEditing());
    EXPECT_EQ(scalar("SELECT SegmentNo FROM Segments WHERE NameVRI = 'Промышленность'"), 5);
}


// A new segment is typed in cell by cell, as a user enters one: every column but the row number
// takes what is typed, and leaving edit mode stores the row.
TEST_F(TableDialogs, SegmentTypedIntoANewRowIsStored) {
    TfrmSegments dialog;
    dialog.CreateGrid();
    dialog.show();
    grid::TTavDBGrid* g = dialog.Grid();
    ASSERT_NE(g, nullptr);
    QTest::mouseClick(dialog.tbAdd, Qt::LeftButton);
    const int row = g->Row();
    int col = 1;
    for (const char* text : {"Industry", "7", "07", "5"}) {
        SCOPED_TRACE(text);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(col++, row).center());
        QTest::keyClicks(g->EditorMode() ? static_cast<QWidget*>(g->Editor) : static_cast<QWidget*>(g), QString::fromUtf8(text));
        ASSERT_TRUE(g->EditorMode()) << "the column takes input";
        EXPECT_EQ(g->Editor->text(), QString::fromUtf8(text));
    }
    QTest::mouseClick(dialog.tbEdit, Qt::LeftButton);
    db::Statement st = project.db().prepare("SELECT NameVRI, CodeCalcVRI, CodeVRI, SegmentNo FROM Segments WHERE NameVRI = 'Industry'");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(1), "7");
    EXPECT_EQ(st.text(2), "07");
    EXPECT_EQ(st.int64(3), 5);
}

TEST_F(TableDialogs, EscapeClosesBothDialogs) {
    TfrmSegments segments;
    segments.CreateGrid();
    TfrmMejCosts costs;
    for (QDialog* d : std::initializer_list<QDialog*>{&segments, &costs}) {
        SCOPED_TRACE(d->objectName().toStdString());
        d->show();
        QApplication::setActiveWindow(d);
        QCoreApplication::processEvents();  // the survey-cost grid is laid out once shown
        auto* table = static_cast<TTableDialog*>(d);
        ASSERT_NE(table->Grid(), nullptr);
        // With the focus in the grid, where the user works.
        QTest::mouseClick(table->Grid()->viewport(), Qt::LeftButton, {}, table->Grid()->CellRect(1, table->Grid()->GetFixedRows()).center());
        ASSERT_TRUE(table->Grid()->hasFocus() || (table->Grid()->Editor && table->Grid()->Editor->hasFocus())) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() + QApplication::focusWidget()->metaObject()->className() : "none");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(d->isVisible());
    }
}

// A survey-cost band typed into a new row as a user enters one, the per-hectare flag picked.
TEST_F(TableDialogs, SurveyCostTypedIntoANewRowIsStored) {
    TfrmMejCosts dialog;
    dialog.show();
    QCoreApplication::processEvents();
    grid::TTavDBGrid* g = dialog.Grid();
    ASSERT_NE(g, nullptr);
    QTest::mouseClick(dialog.tbAdd, Qt::LeftButton);
    const int row = g->Row();
    int col = 1;
    for (const char* text : {"10", "20", "250"}) {
        SCOPED_TRACE(text);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(col++, row).center());
        QTest::keyClicks(g->EditorMode() ? static_cast<QWidget*>(g->Editor) : static_cast<QWidget*>(g), QString::fromUtf8(text));
        ASSERT_TRUE(g->EditorMode()) << "the column takes input";
        EXPECT_EQ(g->Editor->text(), QString::fromUtf8(text));
    }
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(col, row).center());
    ASSERT_TRUE(g->EditorMode());
    QTest::keyClick(g->Editor, Qt::Key_Down, Qt::AltModifier);  // drops the list "Да", "Нет"
    QListWidget* list = g->Editor->PickList();
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->count(), 2);
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(g->Editor->text(), "Да");
    QTest::mouseClick(dialog.tbEdit, Qt::LeftButton);
    db::Statement st = project.db().prepare("SELECT Ot, Do, Cost, PerGa FROM MejCosts WHERE Ot = 10");
    ASSERT_TRUE(st.step());
    EXPECT_DOUBLE_EQ(st.real(1), 20);
    EXPECT_DOUBLE_EQ(st.real(2), 250);
    EXPECT_EQ(st.int64(3), 1);
}

// The first row of an empty table is typed in like any other: a new project gets its first
// segment and its first survey-cost band.
TEST_F(TableDialogs, FirstRowOfAnEmptyTableIsTypedIn) {
    project.sql("DELETE FROM MejCosts; UPDATE Parcels SET SegmentID = NULL; DELETE FROM Segments;");
    dm->adtSegments->close();
    dm->adtMejCosts->close();
    struct Case { const char* table; std::function<TTableDialog*()> make; const char* check; };
    const Case cases[] = {
        {"Segments", [] { auto* d = new TfrmSegments; d->CreateGrid(); return static_cast<TTableDialog*>(d); },
         "SELECT COUNT(*) FROM Segments WHERE NameVRI = '42'"},
        {"MejCosts", [] { return static_cast<TTableDialog*>(new TfrmMejCosts); }, "SELECT COUNT(*) FROM MejCosts WHERE Ot = 42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        TTableDialog* d = c.make();
        std::unique_ptr<QDialog> owner(d);
        d->show();
        QCoreApplication::processEvents();
        grid::TTavDBGrid* g = d->Grid();
        ASSERT_NE(g, nullptr);
        QTest::mouseClick(d->tbAdd, Qt::LeftButton);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(1, g->Row()).center());
        QTest::keyClicks(g->EditorMode() ? static_cast<QWidget*>(g->Editor) : static_cast<QWidget*>(g), "42");
        ASSERT_TRUE(g->EditorMode()) << "the new row takes input";
        QTest::mouseClick(d->tbEdit, Qt::LeftButton);
        EXPECT_EQ(scalar(c.check), 1);
        d->hide();
    }
}
