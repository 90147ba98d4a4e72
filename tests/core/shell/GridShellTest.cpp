// The shell's grid helpers and the change-history viewer on a project made from the template.
#include "ProjectFixture.h"
#include "core/ChangeHistory.h"
#include "core/shell/GridFieldErrorTarget.h"
#include "core/shell/GridFunctions.h"
#include "core/shell/formLogs.h"
#include "grid/DbGridDataSet.h"
#include "grid/TavDBGrid.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include <gtest/gtest.h>
#include <memory>

using namespace velm;

namespace {

// SetUp seeds three soil rows, opens the project and sets the globals that LogOperation copies
// into each Logs row; the tests that need a grid then call buildSoilGrid, and TearDown takes it
// apart.
struct GridShellTest : ::testing::Test {
    void SetUp() override {
        // The three rows give record numbers 1 to 3, which the edit and field-error tests move
        // between.
        project.sql(QStringLiteral("INSERT INTO Pochvy (ID, Name) VALUES (1, 'Чернозем'), (2, 'Суглинок'), (3, 'Супесь')"));
        ASSERT_TRUE(project.open());
        // These three values are what the history viewer is expected to show in its columns 1 to 3
        // for every logged row.
        ComputerName = QStringLiteral("COMP");
        WindowsUserName = QStringLiteral("ivanov");
        DatabaseUserName = QStringLiteral("admin");
        CurrentOperation = BASE_OPERATION();
        // This object name is used when LogOperation is given an empty object: the first history
        // row, logged with QString(), shows the name for aRegPochvy.
        CurrentOperation.ObjectProgName = QStringLiteral("aRegPochvy");
    }

    // A page grid over the soil types (a logged table): row number, ID, Name.
    void buildSoilGrid() {
        // The view wraps the data module's soil dataset, so posts through the grid reach the
        // Pochvy table and its beforePost signal.
        view = std::make_unique<grid::DbGridDataSet>(*dm->adtPochvy);
        g = std::make_unique<grid::TTavDBGrid>();
        g->SetColCount(3);
        g->SetFixedRows(2);
        // Column 0 shows the row number, not a field, which leaves Name in column 2.
        g->Column(0)->Field.SetKind(grid::TTavField::KindRowNumber);
        g->Column(1)->Field.SetField(view->findField(QStringLiteral("ID")));
        g->Column(2)->Field.SetField(view->findField(QStringLiteral("Name")));
        for (int c = 0; c < 3; ++c) g->SetColWidth(c, 80);
        g->SetDataSource(view.get());
        // Starting on column 1 lets the field-error test see the grid move to column 2.
        g->SetCol(1);
        g->resize(400, 300);
        g->show();
    }
    // The data source is detached and the grid destroyed before the view it points at.
    void TearDown() override {
        if (g) g->SetDataSource(nullptr);
        g.reset();
        view.reset();
    }

    QString cell(int c) const { return g->Column(c)->Field.GetDisplayText(); }
    // Counts the rows in Logs, to check how many operations were recorded.
    int logRows() { return project.db().scalar(QStringLiteral("SELECT COUNT(*) FROM Logs")).toInt(); }
    // Looks up the display name stored for a ProgName in a vocabulary table; the table and column
    // go into the SQL text, and the ProgName is bound as ?1.
    QString name(const char* table, const char* column, const char* progName) {
        return project.db()
            .scalar(QStringLiteral("SELECT %1 FROM %2 WHERE ProgName = ?1").arg(QLatin1String(column), QLatin1String(table)),
                    {QLatin1String(progName)})
            .toString();
    }

    ProjectFixture project;
    std::unique_ptr<grid::DbGridDataSet> view;
    std::unique_ptr<grid::TTavDBGrid> g;
};

TEST_F(GridShellTest, HistoryViewerListsLoggedRowsWithTheirObjectAndOperationNames) {
    // Each Begin opens a new operation, and LogOperation writes it as one row: here tbAdd with
    // count 1, then aNewBase/frmNewDB with count 3.
    CurrentOperation.Begin(QDateTime::currentDateTime());
    LogOperation(CurrentOperation, QString(), QStringLiteral("tbAdd"), 1);
    CurrentOperation.Begin(QDateTime::currentDateTime());
    LogOperation(CurrentOperation, QStringLiteral("aNewBase"), QStringLiteral("frmNewDB"), 3);

    TfrmLogs viewer;
    viewer.show();
    grid::TTavDBGrid* logs = viewer.DBLogs;
    ASSERT_NE(logs, nullptr);
    EXPECT_EQ(logs->objectName(), QStringLiteral("DBLogs"));
    EXPECT_FALSE(logs->Options() & grid::goEditing) << "the viewer does not edit";

    // Captions in header row 0 (58 pixels high), the visible columns numbered in row 1.
    ASSERT_EQ(logs->GetColCount(), 9);
    ASSERT_EQ(logs->GetFixedRows(), 2);
    EXPECT_EQ(logs->RowHeight(0), 58);
    EXPECT_EQ(logs->Header.CaptionRow, 0);
    const QStringList captions = {QStringLiteral("№ п/п"), QStringLiteral("Компьютер"),
                                  QStringLiteral("Пользователь\r\nкомпьютера"), QStringLiteral("Пользователь"),
                                  QStringLiteral("Объект"), QStringLiteral("Действие"),
                                  QStringLiteral("Кол-во\r\nзаписей\r\n(строк)"), QStringLiteral("Начало"),
                                  QStringLiteral("Окончание")};
    for (int c = 0; c < 9; ++c) {
        EXPECT_EQ(logs->Column(c)->Field.GetCaption(), captions[c]) << c;
        // Header row 1 numbers the columns with two digits: column 0 gets "01", column 8 gets
        // "09".
        EXPECT_EQ(logs->GetHeaderCell(c, 1)->Caption, QStringLiteral("%1").arg(c + 1, 2, 10, QLatin1Char('0')));
        // Each width is the display width in characters times the width of the digit zero.
        EXPECT_EQ(logs->ColWidth(c), logs->ZeroWidth() * logs->Column(c)->Field.GetDisplayWidth()) << c;
    }

    // The newest row is current; both rows show the names looked up in the vocabularies.
    grid::GridDataSet* ds = logs->DataSet();
    ASSERT_EQ(ds->recordCount(), 2);
    // With two rows, the current record is number 2, the one logged last.
    EXPECT_EQ(ds->recNo(), 2);
    struct Row {
        int recNo;
        const char* object;
        const char* operation;
        const char* count;
    } rows[] = {{1, "aRegPochvy", "tbAdd", "1"}, {2, "aNewBase", "frmNewDB", "3"}};
    for (const Row& r : rows) {
        ds->setRecNo(r.recNo);
        const auto text = [logs](int c) { return logs->Column(c)->Field.GetDisplayText(); };
        // The row-number column gives its text through GetText, equal to the record number.
        EXPECT_EQ(logs->Column(0)->Field.GetText(), QString::number(r.recNo));
        EXPECT_EQ(text(1), QStringLiteral("COMP"));
        EXPECT_EQ(text(2), QStringLiteral("ivanov"));
        EXPECT_EQ(text(3), QStringLiteral("admin"));
        EXPECT_EQ(text(4), name("Objects", "ObjName", r.object));
        EXPECT_EQ(text(5), name("Operations", "OpName", r.operation));
        // Without this check, a failed lookup would pass the comparison above, since both sides
        // would be empty.
        EXPECT_FALSE(text(4).isEmpty());
        EXPECT_EQ(text(6), QLatin1String(r.count));
    }

    // A row written while the viewer is closed is there when it is shown again, and current.
    viewer.hide();
    CurrentOperation.Begin(QDateTime::currentDateTime());
    LogOperation(CurrentOperation, QString(), QStringLiteral("tbDelete"), 1);
    viewer.show();
    // Showing the viewer again keeps the same grid and refreshes its data, so the third row
    // appears and becomes current.
    EXPECT_EQ(viewer.DBLogs, logs) << "the grid is built once";
    EXPECT_EQ(ds->recordCount(), 3);
    EXPECT_EQ(ds->recNo(), 3);
    EXPECT_EQ(logs->Column(5)->Field.GetDisplayText(), name("Operations", "OpName", "tbDelete"));
}

// A null grid is accepted and nothing happens.
TEST(NumberVisibleColumns, NumbersOnlyTheColumnsThatHaveWidth) {
    NumberVisibleColumns(nullptr, 1);
    grid::TTavDBGrid g;
    g.SetColCount(5);
    g.SetFixedRows(3);
    for (int c = 0; c < 5; ++c) g.SetColWidth(c, 40);
    g.SetColWidth(2, -1);   // hidden
    g.SetColWidth(3, 0);    // no width
    // Widths -1 and 0 are both skipped and the count carries on, so columns 0, 1 and 4 get 01, 02
    // and 03 in header row 2.
    NumberVisibleColumns(&g, 2);
    const QStringList expected = {QStringLiteral("01"), QStringLiteral("02"), QString(), QString(), QStringLiteral("03")};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(g.GetHeaderCell(c, 2)->Caption, expected[c]) << c;
        EXPECT_TRUE(g.GetHeaderCell(c, 1)->Caption.isEmpty()) << "other header rows are left alone";
    }
}

TEST_F(GridShellTest, LeavingGridEditRecordsOneEditRowWithTheCountOfPosts) {
    // A null grid is accepted both ways and reports success.
    EXPECT_TRUE(ToggleGridEdit(nullptr, true));
    EXPECT_TRUE(ToggleGridEdit(nullptr, false));
    buildSoilGrid();
    grid::GridDataSet* ds = g->DataSet();

    // Entering and leaving without a change records nothing.
    ASSERT_TRUE(ToggleGridEdit(g.get(), true));
    EXPECT_TRUE(g->Options() & grid::goEditing);
    EXPECT_TRUE(g->Options() & grid::goAlwaysShowEditor);
    // Leaving edit mode without a change writes no Logs row.
    ASSERT_TRUE(ToggleGridEdit(g.get(), false));
    EXPECT_EQ(logRows(), 0);

    // Two records changed: the first is posted by moving on, the second by leaving.
    ASSERT_TRUE(ToggleGridEdit(g.get(), true));
    ds->setRecNo(1);
    g->Column(2)->Field.SetText(QStringLiteral("Чернозем типичный"));
    // Moving to the next record posts the first change; the second stays in edit until the grid
    // leaves edit mode.
    ds->next();
    g->Column(2)->Field.SetText(QStringLiteral("Суглинок легкий"));
    EXPECT_EQ(ds->state(), grid::DataSetState::Edit);
    ASSERT_TRUE(ToggleGridEdit(g.get(), false));
    EXPECT_EQ(ds->state(), grid::DataSetState::Browse);
    EXPECT_FALSE(g->Options() & (grid::goEditing | grid::goAlwaysShowEditor));

    // The whole edit session is recorded as one tbEdit row, whose count of 2 is the number of
    // posted records.
    EXPECT_EQ(logRows(), 1);
    EXPECT_EQ(project.db()
                  .scalar(QStringLiteral("SELECT o.ProgName || '/' || p.ProgName || '/' || l.\"Count\" FROM Logs l "
                                         "JOIN Objects o ON o.ID = l.ObjectID JOIN Operations p ON p.ID = l.OperationID"))
                  .toString(),
              QStringLiteral("aRegPochvy/tbEdit/2"));
    EXPECT_EQ(project.db().scalar(QStringLiteral("SELECT COUNT(*) FROM Pochvy WHERE Name IN ('Чернозем типичный', "
                                                 "'Суглинок легкий')")).toInt(), 2);
    EXPECT_EQ(CurrentOperation.Count, 0) << "the operation is reset once written";
}

TEST_F(GridShellTest, FieldErrorThroughTheGridTargetSelectsTheColumnAndKeepsTheEdit) {
    buildSoilGrid();
    // The target wraps the grid and is registered as the soil page's grid, so ShowFieldError can
    // find it.
    GridFieldErrorTarget target(g.get());
    dm->Pages.regPochvyGrid = &target;
    const QString message = QStringLiteral("Введите название почвы!");
    // An empty Name makes the handler report through ShowFieldError, which this test expects to
    // refuse the post.
    dm->adtPochvy->beforePost.connect([&](db::DataSet& soil) {
        if (soil.field(QStringLiteral("Name")).asString().isEmpty()) ShowFieldError(dm->Pages.regPochvyGrid, message, "Name");
    });
    grid::GridDataSet* ds = g->DataSet();

    ASSERT_TRUE(ToggleGridEdit(g.get(), true));
    ds->setRecNo(2);
    g->Column(2)->Field.SetText(QString());
    // The cursor starts on column 1, so a move to column 2 shows that the field error selected the
    // Name column.
    ASSERT_EQ(g->Col(), 1);
    EXPECT_FALSE(ToggleGridEdit(g.get(), false)) << "a refused post fails the leave";
    EXPECT_EQ(g->Col(), 2) << "the grid is on the column of the field";
    EXPECT_EQ(ds->state(), grid::DataSetState::Edit) << "the record stays in edit";
    EXPECT_TRUE(g->Options() & grid::goEditing) << "and the grid editable, to correct it";
    EXPECT_EQ(ds->recNo(), 2);
    // The fixture keeps each message shown, so the test can check that exactly one was shown.
    ASSERT_EQ(project.shown.size(), 1u);
    EXPECT_EQ(project.shown[0], message);
    EXPECT_EQ(logRows(), 0) << "nothing is recorded for a failed leave";

    // A field the grid has no column for leaves the column; a destroyed grid is left alone.
    g->SetCol(1);
    // Neither an unknown name nor "name" in the wrong case matches the Name column.
    target.selectFieldColumn(QStringLiteral("NoSuchField"));
    target.selectFieldColumn(QStringLiteral("name"));
    EXPECT_EQ(g->Col(), 1) << "names are compared exactly";
    // The pending edit is cancelled before the grid is detached and destroyed.
    dm->adtPochvy->cancel();
    g->SetDataSource(nullptr);
    g.reset();
    // The target stops pointing at the grid once the grid is destroyed.
    EXPECT_EQ(target.grid(), nullptr);
    // After that, both calls must return without touching the destroyed grid.
    target.selectFieldColumn(QStringLiteral("Name"));
    target.focusGrid();
}

}  // namespace
