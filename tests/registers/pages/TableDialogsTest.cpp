// The segment and survey-cost dialogs over a project made from the template.
#include "ProjectFixture.h"
#include "core/schema/TemplateFile.h"
#include "core/shell/formLogin.h"
#include "grid/TavDBGrid.h"
#include "grid/TavInplaceEdit.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include <QApplication>
#include <QListWidget>
#include "registers/pages/formSegments.h"
#include "core/shell/formCadastrToKLADR.h"
#include "platform/db/Field.h"
#include <QTest>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <QFileInfo>
#include <functional>
#include <map>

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

// One segments dialog for the whole run, as the program keeps it: its buttons follow the login
// and the project each time it is shown, and the rows after each post and delete.
TEST_F(TableDialogs, SegmentButtonsFollowTheLoginAndTheProject) {
    const QString withSegments = project.path();
    const QString withoutSegments = project.dir.file(QStringLiteral("empty.velm"));
    schema::WriteTemplate(withoutSegments);
    auto openProject = [](const QString& path) {
        const QFileInfo fi(path);
        CurrentDBDir = fi.absolutePath() + QLatin1Char('/');
        CurrentDBName = fi.fileName();
        return dm->OpenDatabase();
    };
    struct Step {
        const char* what;
        bool admin;
        const QString& project;
        bool add, edit, del;
    };
    const Step steps[] = {
        {"user", false, withSegments, false, false, false},
        {"admin after the change of user", true, withSegments, true, true, true},
        {"admin in a project without segments", true, withoutSegments, true, false, false},
        {"admin in a project with segments", true, withSegments, true, true, true},
        {"user after the administrator", false, withSegments, false, false, false},
    };
    TfrmSegments dialog;
    QString opened = withSegments;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        IsAdmin = s.admin;
        if (s.project != opened) {
            ASSERT_TRUE(openProject(s.project));
            opened = s.project;
        }
        dialog.CreateGrid();
        dialog.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.tbAdd->isEnabled(), s.add);
        EXPECT_EQ(dialog.tbEdit->isEnabled(), s.edit);
        EXPECT_EQ(dialog.tbDelete->isEnabled(), s.del);
        dialog.hide();
    }

    // The administrator types the first segment of the empty project and moves down: the row
    // is posted and can be deleted; deleting it leaves nothing to edit or delete.
    IsAdmin = true;
    ASSERT_TRUE(openProject(withoutSegments));
    dialog.show();
    QCoreApplication::processEvents();
    grid::TTavDBGrid* g = dialog.Grid();
    ASSERT_NE(g, nullptr);
    QTest::mouseClick(dialog.tbAdd, Qt::LeftButton);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(1, g->Row()).center());
    QTest::keyClicks(g->EditorMode() ? static_cast<QWidget*>(g->Editor) : static_cast<QWidget*>(g), "Stores");
    QTest::keyClick(g->EditorMode() ? static_cast<QWidget*>(g->Editor) : static_cast<QWidget*>(g), Qt::Key_Down);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Segments"), 1);
    EXPECT_TRUE(dialog.tbDelete->isEnabled()) << "after the post";
    project.answers = {ID_YES};
    dialog.tbDeleteClick();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Segments"), 0);
    EXPECT_FALSE(dialog.tbDelete->isEnabled()) << "after the delete";
    dialog.hide();
}

namespace {

// Whether the grid takes typing.
bool editing(const TfrmSegments& dialog) { return dialog.Grid() && (dialog.Grid()->RequestedOptions & grid::goEditing); }

// What a user does to a segment name: a double click on the cell, typing, Return and moving on;
// then Ctrl+Delete on the row.
void typeIntoFirstName(grid::TTavDBGrid* g) {
    const QPoint cell = g->CellRect(1, g->GetFixedRows()).center();
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, cell);
    auto target = [g] { return g->EditorMode() ? static_cast<QWidget*>(g->Editor) : static_cast<QWidget*>(g); };
    QTest::keyClicks(target(), "ZZ");
    QTest::keyClick(target(), Qt::Key_Return);
    QTest::keyClick(target(), Qt::Key_Down);
    QTest::keyClick(target(), Qt::Key_Delete, Qt::ControlModifier);
}

}  // namespace

// The administrator left the dialog in edit mode; a user who then gets it stores nothing, by
// typing or by any of its buttons, whether the dialog was hidden in between or its pencil was
// only disabled while it was shown.
TEST_F(TableDialogs, AUserStoresNothingWhereTheAdministratorLeftEditMode) {
    struct Case {
        const char* what;
        bool hiddenBetween;
    };
    const Case cases[] = {{"dialog hidden and shown to the user", true}, {"pencil disabled while shown", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IsAdmin = true;
        TfrmSegments dialog;
        dialog.CreateGrid();
        dialog.show();
        QCoreApplication::processEvents();
        QTest::mouseClick(dialog.tbEdit, Qt::LeftButton);
        ASSERT_TRUE(editing(dialog));
        if (c.hiddenBetween) dialog.hide();
        IsAdmin = false;
        if (c.hiddenBetween) dialog.show();
        else dialog.UpdateButtons();   // as the idle pass after the change of user
        QCoreApplication::processEvents();
        EXPECT_FALSE(dialog.tbEdit->isEnabled());
        EXPECT_FALSE(editing(dialog));
        typeIntoFirstName(dialog.Grid());
        for (QToolButton* b : {dialog.tbAdd, dialog.tbEdit, dialog.tbDelete}) {
            b->setEnabled(true);   // the handlers check the role on their own
            project.answers = {ID_YES};
            QTest::mouseClick(b, Qt::LeftButton);
            typeIntoFirstName(dialog.Grid());
        }
        dialog.hide();
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Segments WHERE NameVRI LIKE '%ZZ%'"), 0);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Segments"), 2);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Parcels WHERE SegmentID IS NULL"), 0);
    }
}

namespace {

QWidget* typingTarget(grid::TTavDBGrid* g) { return g->EditorMode() ? static_cast<QWidget*>(g->Editor) : static_cast<QWidget*>(g); }

// The segment names painted in the grid's rows, top down.
QStringList paintedNames(grid::TTavDBGrid* g) {
    std::map<int, QString> rows;
    auto previous = g->OnDrawDataCell;
    g->OnDrawDataCell = [&rows](grid::TTavDBGrid*, QString& text, int col, int row, const QRect&, unsigned) {
        if (col == 1) rows[row] = text;
    };
    g->grab();
    g->OnDrawDataCell = previous;
    QStringList names;
    for (const auto& [row, text] : rows) names << text;
    return names;
}

// "+", then a segment typed cell by cell from its name on (Home to the name first), ending with `last` in the last cell.
void typeSegment(TfrmSegments& dialog, const QStringList& cells, Qt::Key last) {
    grid::TTavDBGrid* g = dialog.Grid();
    QTest::mouseClick(dialog.tbAdd, Qt::LeftButton);
    QTest::keyClick(g, Qt::Key_Home);   // to the name, the first column
    for (int i = 0; i < cells.size(); ++i) {
        QTest::keyClicks(typingTarget(g), cells[i]);
        QTest::keyClick(typingTarget(g), i + 1 < cells.size() ? Qt::Key_Tab : last);
    }
}

}  // namespace

// After "+" the new row is painted below the stored rows, which all stay in view.
TEST_F(TableDialogs, ANewSegmentRowIsPaintedBelowTheStoredRows) {
    TfrmSegments dialog;
    dialog.CreateGrid();
    dialog.show();
    QCoreApplication::processEvents();
    grid::TTavDBGrid* g = dialog.Grid();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(paintedNames(g), (QStringList{"Сельхоз", "Жилье"}));
    QTest::mouseClick(dialog.tbAdd, Qt::LeftButton);
    EXPECT_EQ(paintedNames(g), (QStringList{"Сельхоз", "Жилье", ""}));
    EXPECT_EQ(g->Row(), g->GetFixedRows() + 2) << "the cursor is on the new row";
    QTest::keyClicks(typingTarget(g), "Offices");
    ASSERT_TRUE(g->EditorMode());
    EXPECT_TRUE(g->CellRect(g->Col(), g->GetFixedRows() + 2).contains(g->Editor->geometry().center())) << "typed into the new row";
}

// Segments typed one after another as a user types them: every row reaches the table, whether
// it is ended by moving down or by Return in its last cell; a segment number that is not a whole
// number is refused with one message however many keys are typed.
TEST_F(TableDialogs, EverySegmentTypedReachesTheTable) {
    struct Case {
        const char* what;
        int rows;
        Qt::Key last;
        const char* number;   // typed into "Номер сегмента"
        int stored;           // rows stored
        int messages;         // boxes shown
    };
    const Case cases[] = {
        {"six rows, each ended by Down", 6, Qt::Key_Down, "3", 6, 0},
        {"one row ended by Return in its last cell", 1, Qt::Key_Return, "4", 1, 0},
        {"three rows ended by Return", 3, Qt::Key_Return, "5", 3, 0},
        {"a number followed by letters", 1, Qt::Key_Return, "1abcdefgh", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        project.sql("DELETE FROM Segments WHERE ID > 8");
        dm->adtSegments->close();
        dm->adtSegments->open();
        TfrmSegments dialog;
        dialog.CreateGrid();
        dialog.show();
        QCoreApplication::processEvents();
        project.shown.clear();
        for (int i = 0; i < c.rows; ++i)
            typeSegment(dialog, {QStringLiteral("Kind %1").arg(i), QStringLiteral("c%1").arg(i), QStringLiteral("v%1").arg(i),
                                 QString::fromLatin1(c.number)},
                        c.last);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Segments WHERE NameVRI LIKE 'Kind %'"), c.stored) << "before edit mode is left";
        EXPECT_EQ(int(project.shown.size()), c.messages) << (project.shown.empty() ? std::string() : project.shown.front().toStdString());
        QTest::mouseClick(dialog.tbEdit, Qt::LeftButton);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Segments WHERE NameVRI LIKE 'Kind %'"), c.stored);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Segments"), 2 + c.stored) << "no empty rows";
        dialog.hide();
    }
}

// At 1280x800 the dialog opens with every column in view, the codes and the number included.
TEST_F(TableDialogs, SegmentsDialogShowsEveryColumn) {
    QWidget main;
    main.resize(1280, 800);
    TfrmSegments dialog(&main);
    dialog.CreateGrid();
    dialog.show();
    QCoreApplication::processEvents();
    grid::TTavDBGrid* g = dialog.Grid();
    ASSERT_NE(g, nullptr);
    // Every column in view, or, on a screen too narrow for them, the dialog as wide as the screen.
    bool allShown = true;
    for (int c = 1; c < g->GetColCount(); ++c) {
        const QRect cell = g->CellRect(c, g->GetFixedRows());
        allShown = allShown && !cell.isEmpty() && cell.right() <= g->viewport()->width();
    }
    const int room = dialog.screen()->availableGeometry().width();
    EXPECT_TRUE(allShown || dialog.width() == room) << dialog.width() << " of " << room;
}

// A row still being typed is not stored: deleting it, by the button or by Ctrl+Delete, asks the
// plain question, and Yes drops it (the stored rows stay), as Escape would; No keeps it being typed.
TEST_F(TableDialogs, DeletingASegmentBeingTypedDropsIt) {
    struct Case { const char* what; bool byKey; int answer; int stored; } cases[] = {
        {"the delete button, Yes", false, ID_YES, 0},
        {"Ctrl+Delete, Yes", true, ID_YES, 0},
        {"the delete button, No", false, ID_NO, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TfrmSegments dialog;
        dialog.CreateGrid();
        dialog.show();
        QCoreApplication::processEvents();
        grid::TTavDBGrid* g = dialog.Grid();
        ASSERT_NE(g, nullptr);
        QTest::mouseClick(dialog.tbAdd, Qt::LeftButton);
        QTest::keyClick(g, Qt::Key_Home);
        QTest::keyClicks(typingTarget(g), "Storage");
        project.shown.clear();
        project.answers = {c.answer};
        if (const QString dir = qEnvironmentVariable("VELM_SCREENSHOT_DIR"); !dir.isEmpty())
            dialog.grab().save(dir + QStringLiteral("/segments-row-typed-before-delete.png"));
        if (c.byKey) QTest::keyClick(typingTarget(g), Qt::Key_Delete, Qt::ControlModifier);
        else QTest::mouseClick(dialog.tbDelete, Qt::LeftButton);
        EXPECT_EQ(project.shown, std::vector<QString>{"Вы действительно хотите удалить выделенную запись?"});
        if (const QString dir = qEnvironmentVariable("VELM_SCREENSHOT_DIR"); !dir.isEmpty())
            dialog.grab().save(dir + QStringLiteral("/segments-after-delete-%1.png").arg(int(&c - cases)));
        QTest::mouseClick(dialog.tbEdit, Qt::LeftButton);  // leaving edit mode stores what is still typed
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Segments WHERE NameVRI = 'Storage'"), c.stored);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Segments WHERE ID IN (7, 8)"), 2) << "the stored rows stay";
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Parcels WHERE SegmentID IS NULL"), 0);
        project.sql("DELETE FROM Segments WHERE ID > 8");
        dm->adtSegments->close();
        dm->adtSegments->open();
        dialog.hide();
    }
}

// Whatever the grid was doing when "+" is pressed, what is typed next goes into the new row and
// the stored row above keeps its name.
TEST_F(TableDialogs, TypingAfterAddGoesIntoTheNewRow) {
    struct Case { const char* what; bool editing; bool editorOpen; } cases[] = {
        {"browsing", false, false},
        {"in edit mode on the last stored row", true, false},
        {"with the editor open on the last stored row's name", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TfrmSegments dialog;
        dialog.CreateGrid();
        dialog.show();
        QCoreApplication::processEvents();
        grid::TTavDBGrid* g = dialog.Grid();
        ASSERT_NE(g, nullptr);
        const int last = g->GetFixedRows() + 1;
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(1, last).center());
        if (c.editing) QTest::mouseClick(dialog.tbEdit, Qt::LeftButton);
        if (c.editorOpen) {
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(1, last).center());
            ASSERT_TRUE(g->EditorMode());
        }
        QTest::mouseClick(dialog.tbAdd, Qt::LeftButton);
        EXPECT_EQ(g->Row(), last + 1) << "the new row is current";
        QTest::keyClick(g, Qt::Key_Home);
        QTest::keyClicks(typingTarget(g), "Garages");
        QTest::mouseClick(dialog.tbEdit, Qt::LeftButton);
        EXPECT_EQ(project.db().scalar("SELECT NameVRI FROM Segments WHERE ID = 8").toString(), "Жилье");
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Segments WHERE NameVRI = 'Garages'"), 1);
        project.sql("DELETE FROM Segments WHERE ID > 8");
        dm->adtSegments->close();
        dm->adtSegments->open();
        dialog.hide();
    }
}

// Ctrl+A in a cell being edited selects its text, so that what is typed next replaces it.
TEST_F(TableDialogs, CtrlASelectsTheTextOfTheCellEditor) {
    TfrmSegments dialog;
    dialog.CreateGrid();
    dialog.show();
    QCoreApplication::processEvents();
    grid::TTavDBGrid* g = dialog.Grid();
    ASSERT_NE(g, nullptr);
    QTest::mouseClick(dialog.tbEdit, Qt::LeftButton);
    const int row = g->GetFixedRows();  // "Сельхоз"
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(1, row).center());
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(1, row).center());
    ASSERT_TRUE(g->EditorMode());
    QTest::keyClick(g->Editor, Qt::Key_End);
    QTest::keyClick(g->Editor, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(g->Editor->selectedText(), "Сельхоз");
    QTest::keyClicks(g->Editor, "Arable");
    EXPECT_EQ(g->Editor->text(), "Arable");
    QTest::mouseClick(dialog.tbEdit, Qt::LeftButton);
    EXPECT_EQ(project.db().scalar("SELECT NameVRI FROM Segments WHERE ID = 7").toString(), "Arable");
}

// A value typed into a cell of a dialog with a grid, and the dialog closed before the cell is
// left: the segments dialog and the district mapping both store it, as one behaviour. The
// mapping once kept the row in edit behind its closed window, and the value never reached the
// project.
TEST_F(TableDialogs, BothDialogsStoreTheValueTypedWhenTheyClose) {
    project.sql("INSERT INTO CadastrToKLADR (CADASTR, KLADR) VALUES ('01', '6800100000000')");
    struct Case {
        const char* dialog;
        std::function<QDialog*()> make;
        std::function<grid::TTavDBGrid*(QDialog*)> grid;
        std::function<void(QDialog*)> enterEditing;  // what the user presses before typing
        const char* field;
        const char* typed;
        const char* stored;
    };
    const Case cases[] = {
        {"frmSegments",
         [] {
             auto* d = new TfrmSegments;
             d->CreateGrid();
             return d;
         },
         [](QDialog* d) { return static_cast<TTableDialog*>(d)->Grid(); },
         [](QDialog* d) { QTest::mouseClick(static_cast<TTableDialog*>(d)->tbEdit, Qt::LeftButton); }, "NameVRI",
         "Industry", "SELECT NameVRI FROM Segments WHERE ID = 7"},
        {"frmCadastrToKLADR", [] { return new TfrmCadastrToKLADR; },
         [](QDialog* d) { return static_cast<TfrmCadastrToKLADR*>(d)->DBCadastrToKLADR; }, [](QDialog*) {}, "CADASTR", "02",
         "SELECT CADASTR FROM CadastrToKLADR WHERE KLADR = '6800100000000'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        std::unique_ptr<QDialog> d(c.make());
        d->show();
        QApplication::setActiveWindow(d.get());
        QCoreApplication::processEvents();
        grid::TTavDBGrid* g = c.grid(d.get());
        ASSERT_NE(g, nullptr);
        c.enterEditing(d.get());
        int col = -1;
        for (int i = 0; i < g->GetColCount(); ++i)
            if (g->Column(i)->Field.Field && g->Column(i)->Field.Field->fieldName() == QLatin1String(c.field)) col = i;
        ASSERT_GE(col, 0);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(col, g->GetFixedRows()).center());
        ASSERT_TRUE(g->EditorMode());
        g->Editor->selectAll();
        QTest::keyClicks(g->Editor, QString::fromUtf8(c.typed));
        ASSERT_EQ(g->Editor->text(), QString::fromUtf8(c.typed));
        d->close();  // the window's own close button
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(project.db().scalar(c.stored).toString(), QString::fromUtf8(c.typed));
    }
}
