// The grid over the data layer's datasets on a real database: painting reads other records
// without moving, sorting and editing go to the dataset, refusals arrive as silent aborts.
#include "GridClick.h"
#include "GridTestSupport.h"
#include "grid/DbGridDataSet.h"
#include "grid/FigureFit.h"
#include "platform/DisplayFormat.h"
#include "grid/TavInplaceEdit.h"
#include "platform/AppMessageBox.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include <QFontMetrics>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <gtest/gtest.h>

using namespace velm::grid;
namespace db = velm::db;

namespace {
struct DbGridFixture : ::testing::Test {
    db::Connection conn{QStringLiteral(":memory:"), db::Connection::Mode::Memory};
    std::unique_ptr<db::DataSet> ds;
    std::unique_ptr<DbGridDataSet> view;
    std::unique_ptr<TTavDBGrid> grid = makeGrid();
    void SetUp() override {
        conn.exec(QStringLiteral("CREATE TABLE Soils (ID INTEGER PRIMARY KEY, Name VARCHAR(20), PochvaID INTEGER, Area DOUBLE)"));
        for (int i = 1; i <= 60; ++i)
            conn.exec(QStringLiteral("INSERT INTO Soils VALUES (?1, ?2, NULL, ?3)"),
                      {i, QStringLiteral("Участок %1").arg(i, 2, 10, QLatin1Char('0')), double((i * 17) % 61)});
        ds = std::make_unique<db::DataSet>(&conn, QStringLiteral("adtSoils"));
        ds->setTableName(QStringLiteral("Soils"));
        ds->open();
        view = std::make_unique<DbGridDataSet>(*ds);
        const int n = int(view->fields().size());
        grid->SetColCount(n + 1);
        grid->SetFixedRows(1);
        grid->Column(0)->Field.SetKind(6);
        for (int i = 0; i < n; ++i) {
            grid->Column(i + 1)->Field.SetField(view->fields()[size_t(i)]);
            grid->SetColWidth(i + 1, 90);
        }
        grid->SetDataSource(view.get());
    }
};
}  // namespace

TEST_F(DbGridFixture, PaintsTheWindowWithoutMovingTheDataSet) {
    std::vector<QString> painted;
    grid->OnDrawDataCell = [&](TTavDBGrid*, QString& text, int c, int, const QRect&, unsigned) {
        if (c == 2) painted.push_back(text);
    };
    grid->viewport()->grab();
    ASSERT_EQ(int(painted.size()), grid->Link.BufferCount());
    EXPECT_EQ(painted[0], QStringLiteral("Участок 01"));
    EXPECT_EQ(painted.back(), QStringLiteral("Участок %1").arg(grid->Link.BufferCount(), 2, 10, QLatin1Char('0')));
    EXPECT_EQ(ds->recNo(), 1);
    QTest::keyClick(grid.get(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(ds->recNo(), 60);
    EXPECT_EQ(grid->Row(), grid->GetFixedRows() + grid->Link.BufferCount() - 1);
}

// A new record has no number: painting the other rows around it must leave it the record the
// grid writes into, wherever the window stands, and leaving the grid's edit stores it.
TEST_F(DbGridFixture, PaintingDuringAnInsertLeavesTheNewRecordTheOneWrittenAndStored) {
    for (bool scrolledToEnd : {false, true}) {
        if (scrolledToEnd) QTest::keyClick(grid.get(), Qt::Key_End, Qt::ControlModifier);
        ASSERT_TRUE(ds->append());
        grid->viewport()->grab();
        EXPECT_EQ(ds->recNo(), 0) << scrolledToEnd;
        EXPECT_TRUE((*ds)[QStringLiteral("Name")].isNull()) << "the new record, not a painted one";
        (*ds)[QStringLiteral("Name")].setValue(QStringLiteral("Новый %1").arg(scrolledToEnd));
        grid->viewport()->grab();
        ASSERT_TRUE(ds->post());
        EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM Soils WHERE Name = ?1"), {QStringLiteral("Новый %1").arg(scrolledToEnd)}).toInt(), 1);
    }
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM Soils")).toInt(), 62);
}

// A grid hidden with its editor out while its dataset is read again or moves (a dialog closed
// while its project is closed and opened again): shown again, no editor lies over a row that is
// not the current one, and a click on row 2 puts the record there; what is typed goes into it.
TEST_F(DbGridFixture, ShownAgainTheEditorIsOnlyOverTheCurrentRow) {
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        int current;   // the record once the grid is shown again
    };
    const Case cases[] = {
        {"closed and opened again", [&] { ds->close(); ds->open(); }, 1},
        {"moved to record 4", [&] { ds->setRecNo(4); }, 4},
    };
    grid->SetOptions(grid->Options() | goEditing | goAlwaysShowEditor);
    const int row2 = grid->GetFixedRows() + 1;
    auto name = [&](int id) { return conn.scalar(QStringLiteral("SELECT Name FROM Soils WHERE ID = ?1"), {id}).toString(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ds->first();
        clickShownCell(*grid, 2, row2);
        ASSERT_EQ(ds->recNo(), 2);
        ASSERT_TRUE(grid->EditorMode());
        grid->hide();
        c.meanwhile();
        QCoreApplication::processEvents();
        grid->show();
        QCoreApplication::processEvents();
        ASSERT_EQ(ds->recNo(), c.current);
        EXPECT_EQ(grid->viewport()->childAt(grid->CellRect(2, row2).center()), nullptr)
            << "the editor is still over row 2";

        const QString typed = QStringLiteral("Plot %1").arg(c.current);
        clickShownCell(*grid, 2, row2);
        EXPECT_EQ(ds->recNo(), 2) << "the record is the row clicked";
        ASSERT_TRUE(grid->EditorMode());
        QTest::keyClick(grid->Editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(grid->Editor, typed);
        clickShownCell(*grid, 2, row2 + 4);   // leaving the row stores it
        EXPECT_EQ(name(2), typed);
        EXPECT_EQ(name(1), QStringLiteral("Участок 01"));
        EXPECT_EQ(name(4), QStringLiteral("Участок 04"));
    }
}

// Fields come and go at run time (a page's factor fields dropped and made again, a column gone
// from the table at the next open): the columns of the fields that stay keep showing them, the
// column of a field gone is left empty and read-only with its editor closed, and the grid is
// painted and edited as before. Nothing points at a field that is gone.
TEST(DbGridFields, AFieldGoneAtRunTimeLeavesNoColumnPointingAtIt) {
    struct Case {
        const char* what;
        std::function<void(db::Connection&, db::DataSet&)> dropArea;
    };
    const Case cases[] = {
        {"the field removed",
         [](db::Connection&, db::DataSet& ds) {
             ds.close();
             ds.removeField(QStringLiteral("Area"));
             ds.open();
         }},
        {"its column gone at the next open",
         [](db::Connection& c, db::DataSet& ds) {
             ds.close();
             c.exec(QStringLiteral("ALTER TABLE Soils DROP COLUMN Area"));
             ds.open();
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        db::Connection conn{QStringLiteral(":memory:"), db::Connection::Mode::Memory};
        conn.exec(QStringLiteral("CREATE TABLE Soils (ID INTEGER PRIMARY KEY, Name VARCHAR(20), Area DOUBLE)"));
        for (int i = 1; i <= 5; ++i) conn.exec(QStringLiteral("INSERT INTO Soils VALUES (?1, 'Участок', 1.5)"), {i});
        db::DataSet ds(&conn, QStringLiteral("adtSoils"));
        ds.setTableName(QStringLiteral("Soils"));
        ds.open();
        DbGridDataSet view(ds);
        auto grid = makeGrid();
        grid->SetColCount(4);
        grid->SetFixedRows(1);
        grid->Column(0)->Field.SetKind(6);
        for (int c = 1; c < 4; ++c) {
            grid->Column(c)->Field.SetField(view.fields()[size_t(c - 1)]);
            grid->SetColWidth(c, 90);
        }
        grid->SetDataSource(&view);
        grid->SetOptions(grid->Options() | goEditing | goAlwaysShowEditor);
        const int row2 = grid->GetFixedRows() + 1;
        clickShownCell(*grid, 3, row2);
        ASSERT_TRUE(grid->EditorMode());
        const GridField* name = grid->Column(2)->Field.Field;

        k.dropArea(conn, ds);
        QCoreApplication::processEvents();
        ASSERT_EQ(grid->Column(3)->Field.Field, nullptr) << "the gone field's column shows nothing";
        EXPECT_TRUE(grid->Column(3)->Field.ReadOnly);
        EXPECT_FALSE(grid->EditorMode()) << "the editor on the gone field closed";
        ASSERT_EQ(grid->Column(2)->Field.Field, name) << "a field that stays keeps its column";
        const std::vector<GridField*>& live = view.fields();
        ASSERT_NE(std::find(live.begin(), live.end(), name), live.end());

        grid->viewport()->grab();
        clickShownCell(*grid, 2, row2);
        ASSERT_TRUE(grid->EditorMode());
        QTest::keyClick(grid->Editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(grid->Editor, QStringLiteral("Field 2"));
        clickShownCell(*grid, 2, row2 + 2);  // leaving the row stores it
        EXPECT_EQ(conn.scalar(QStringLiteral("SELECT Name FROM Soils WHERE ID = 2")).toString(), QStringLiteral("Field 2"));
        grid->SetDataSource(nullptr);
    }
}

TEST_F(DbGridFixture, HeaderClickSortsTheDataSet) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->CellRect(4, 0).center());
    EXPECT_EQ(ds->indexFieldNames(), QStringLiteral("Area ASC"));
    EXPECT_EQ(ds->recNo(), 1);
    EXPECT_DOUBLE_EQ(ds->field(QStringLiteral("Area")).asFloat(), 1.0);   // the smallest area
}

TEST_F(DbGridFixture, PickListChoiceIsPostedAndRefusalsAreSilent) {
    grid->SetOptions(grid->Options() | goEditing);
    TTavDataColumn* name = grid->Column(2);
    name->PickList = std::make_unique<TPickList>();
    name->PickList->add(QStringLiteral("Суглинок"), 7);
    name->KeyFieldName = QStringLiteral("PochvaID");
    grid->MoveColRow(2, grid->Row(), true, true);
    grid->ShowEditor();
    ASSERT_TRUE(grid->EditorMode());
    grid->Editor->DropDown();
    grid->Editor->PickList()->setCurrentRow(0);
    grid->Editor->CloseUp(true);
    view->post();
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT Name || '/' || PochvaID FROM Soils WHERE ID = 1")).toString(),
              QStringLiteral("Суглинок/7"));

    ds->beforePost.connect([](db::DataSet&) { db::abortSilently(); });
    view->edit();
    ds->field(QStringLiteral("Area")).setValue(5.0);
    EXPECT_THROW(view->post(), SilentAbort);
    // A click on another row leaves the user on the refused record.
    const int row = grid->Row();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->CellRect(3, row + 2).center());
    EXPECT_EQ(grid->Row(), row);
    EXPECT_EQ(view->state(), DataSetState::Edit);
}

TEST(DbGridLookup, LookupListWritesTheKeyField) {
    db::Connection conn(QStringLiteral(":memory:"), db::Connection::Mode::Memory);
    conn.exec(QStringLiteral("CREATE TABLE Pochvy (ID INTEGER PRIMARY KEY, Name VARCHAR(40));"
                             "INSERT INTO Pochvy VALUES (3, 'Чернозём'), (7, 'Суглинок');"
                             "CREATE TABLE Zors (ID INTEGER PRIMARY KEY, PochvaID INTEGER);"
                             "INSERT INTO Zors VALUES (1, 3), (2, NULL);"));
    db::DataSet pochvy(&conn, QStringLiteral("adtPochvy"));
    pochvy.setTableName(QStringLiteral("Pochvy"));
    pochvy.open();
    db::DataSet zors(&conn, QStringLiteral("adtZors"));
    zors.setTableName(QStringLiteral("Zors"));
    zors.addField(QStringLiteral("ID"), db::FieldType::Integer);
    zors.addField(QStringLiteral("PochvaID"), db::FieldType::Integer);
    db::Field* name = zors.addField(QStringLiteral("PochvaName"), db::FieldType::Text, 40, db::FieldKind::Lookup);
    name->setLookup(&pochvy, QStringLiteral("PochvaID"), QStringLiteral("ID"), QStringLiteral("Name"));
    zors.open();
    DbGridDataSet view(zors);
    auto grid = makeGrid();
    grid->SetColCount(4);
    grid->SetFixedRows(1);
    for (int i = 0; i < 3; ++i) grid->Column(i + 1)->Field.SetField(view.fields()[size_t(i)]);
    grid->SetDataSource(&view);
    grid->SetOptions(grid->Options() | goEditing);
    EXPECT_EQ(grid->Column(3)->Field.GetDisplayText(), QStringLiteral("Чернозём"));

    view.setRecNo(2);
    grid->MoveColRow(3, grid->Row(), true, true);
    grid->ShowEditor();
    ASSERT_TRUE(grid->EditorMode());
    EXPECT_EQ(grid->Editor->EditStyle, esPickList);
    EXPECT_TRUE(grid->Editor->UseLookupList);
    grid->Editor->DropDown();
    ASSERT_NE(grid->Editor->LookupList, nullptr);
    ASSERT_EQ(grid->Editor->LookupList->count(), 2);
    grid->Editor->LookupList->setCurrentRow(1);
    grid->Editor->CloseUp(true);
    view.post();
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT PochvaID FROM Zors WHERE ID = 2")).toInt(), 7);
    EXPECT_EQ(grid->Column(3)->Field.GetDisplayText(), QStringLiteral("Суглинок"));
}

// Numbers typed into the grid as a user types them: both decimal separators in any locale, a sign
// where the column takes one; a value the column cannot hold exactly is refused with a message
// and the stored value stays as it was.
TEST(DbGridNumbers, TypedNumbersAreStoredExactlyOrRefusedWithAMessage) {
    db::Connection conn{QStringLiteral(":memory:"), db::Connection::Mode::Memory};
    conn.exec(QStringLiteral("CREATE TABLE Prices (ID INTEGER PRIMARY KEY, Cena MONEY, Nom INTEGER)"));
    conn.exec(QStringLiteral("INSERT INTO Prices VALUES (1, 585, 7)"));
    db::DataSet ds(&conn, QStringLiteral("adtPrices"));
    ds.setTableName(QStringLiteral("Prices"));
    ds.open();
    DbGridDataSet view(ds);
    auto grid = makeGrid();
    grid->SetColCount(3);
    grid->SetFixedRows(1);
    for (int i = 0; i < 3; ++i) {
        grid->Column(i)->Field.SetField(view.fields()[size_t(i)]);
        grid->SetColWidth(i, 90);
    }
    grid->SetDataSource(&view);
    grid->SetOptions(grid->Options() | goEditing | goAlwaysShowEditor);
    QStringList messages;
    velm::SetMessageBoxHook([&](const QString& text, int) { messages << text; return int(velm::ID_OK); });

    struct Case { const char* locale; int col; QString typed; QVariant stored; };   // null: refused
    const Case cases[] = {
        {"C", 1, "612,5", 612.5},
        {"C", 1, "612.5", 612.5},
        {"ru_RU", 1, "612.5", 612.5},
        {"ru_RU", 1, "612,5", 612.5},
        {"C", 1, "-5", -5.0},
        {"C", 1, "100000000000000000000000", {}},   // beyond the money range
        {"C", 1, "1,23456", {}},                    // money keeps four decimals
        {"C", 2, "12,5", {}},                       // not a whole number
        {"C", 2, "-12", qint64(-12)},
        {"C", 2, "3000000000", {}},                 // beyond a 32-bit integer
        // Four decimals, yet more digits than the double keeps: it would be 1234567890123.4568.
        {"C", 1, "1234567890123.4567", {}},
        {"ru_RU", 1, "1234567890123,4567", {}},
        {"C", 1, "123456789012345.6", 123456789012345.6},
    };
    for (const Case& c : cases) {
        QLocale::setDefault(QLocale(QLatin1String(c.locale)));
        messages.clear();
        const QVariant before = ds[QLatin1String(c.col == 1 ? "Cena" : "Nom")].value();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->CellRect(c.col, 1).center());
        ASSERT_TRUE(grid->EditorMode());
        QTest::keyClicks(grid->Editor, c.typed);
        EXPECT_EQ(grid->Editor->text(), c.typed) << "no typed character is dropped";
        QTest::keyClick(grid->Editor, Qt::Key_Tab);   // leaving the cell stores the value
        if (ds.state() != db::DataSetState::Browse) ds.post();
        const QVariant stored = ds[QLatin1String(c.col == 1 ? "Cena" : "Nom")].value();
        if (c.stored.isNull()) {
            EXPECT_EQ(stored, before) << c.typed.toStdString();
            ASSERT_EQ(messages.size(), 1) << c.typed.toStdString();
            EXPECT_TRUE(messages[0].contains(c.typed)) << messages[0].toStdString();
        } else {
            EXPECT_EQ(stored.toDouble(), c.stored.toDouble()) << c.typed.toStdString();
            EXPECT_TRUE(messages.isEmpty()) << c.typed.toStdString();
        }
    }
    QLocale::setDefault(QLocale::c());
    velm::SetMessageBoxHook({});
}

// Moving between the cells of a row with the keys while the editor stays open: the editor shows
// each cell's own value, selected whole so that typing replaces it, and a pick-list cell drops its
// list; what was typed lands in the cell it was typed into.
TEST(DbGridKeys, EditorKeptOpenFollowsTheCellMovedToWithTheKeys) {
    db::Connection conn{QStringLiteral(":memory:"), db::Connection::Mode::Memory};
    conn.exec(QStringLiteral("CREATE TABLE Bands (ID INTEGER PRIMARY KEY, Ot INTEGER, Do INTEGER, Flag BOOLEAN)"));
    conn.exec(QStringLiteral("INSERT INTO Bands VALUES (1, 10, 20, 1)"));
    db::DataSet ds(&conn, QStringLiteral("adtBands"));
    ds.setTableName(QStringLiteral("Bands"));
    ds.open();
    ds[QStringLiteral("Flag")].setDisplayValues(QStringLiteral("Да;Нет"));
    DbGridDataSet view(ds);
    auto grid = makeGrid();
    grid->SetColCount(4);
    grid->SetFixedRows(1);
    for (int i = 0; i < 4; ++i) {
        grid->Column(i)->Field.SetField(view.fields()[size_t(i)]);
        grid->SetColWidth(i, 90);
    }
    grid->Column(3)->PickList = std::make_unique<TPickList>();
    grid->Column(3)->PickList->add(QStringLiteral("Да"), 1);
    grid->Column(3)->PickList->add(QStringLiteral("Нет"), 0);
    grid->SetDataSource(&view);
    grid->SetOptions(grid->Options() | goEditing | goAlwaysShowEditor | goTabs);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->CellRect(1, 1).center());
    ASSERT_TRUE(grid->EditorMode());

    struct Step { const char* typed; Qt::Key key; Qt::KeyboardModifiers mods; int col; const char* shown; int style; };
    const Step steps[] = {
        {"5", Qt::Key_Tab, Qt::NoModifier, 2, "20", esSimple},
        {"7", Qt::Key_Tab, Qt::NoModifier, 3, "Да", esPickList},
        {"", Qt::Key_Backtab, Qt::ShiftModifier, 2, "7", esSimple},
        {"", Qt::Key_Left, Qt::NoModifier, 1, "5", esSimple},
        {"", Qt::Key_Right, Qt::NoModifier, 2, "7", esSimple},
        {"8", Qt::Key_Right, Qt::NoModifier, 3, "Да", esPickList},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.col);
        QTest::keyClicks(grid->Editor, QString::fromUtf8(s.typed));
        QTest::keyClick(grid->Editor, s.key, s.mods);
        ASSERT_TRUE(grid->EditorMode());
        EXPECT_EQ(grid->Col(), s.col);
        EXPECT_EQ(grid->Editor->text(), QString::fromUtf8(s.shown));
        EXPECT_EQ(grid->Editor->EditStyle, s.style);
        EXPECT_EQ(grid->Editor->selectedText(), grid->Editor->text()) << "typing replaces the value shown";
    }
    QTest::keyClick(grid->Editor, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(grid->Editor->PickList()->isVisible());
    grid->Editor->PickList()->setCurrentRow(1);
    QTest::keyClick(grid->Editor->PickList(), Qt::Key_Return);
    ds.post();
    db::Statement st = conn.prepare(QStringLiteral("SELECT Ot, Do, Flag FROM Bands"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.int64(0), 5);
    EXPECT_EQ(st.int64(1), 8);
    EXPECT_EQ(st.int64(2), 0);
}

// The first row of an empty table, typed cell by cell with clicks between the cells: each value
// lands in its own field.
TEST(DbGridKeys, FirstRowOfAnEmptyTableTypedWithClicksBetweenTheCells) {
    db::Connection conn{QStringLiteral(":memory:"), db::Connection::Mode::Memory};
    conn.exec(QStringLiteral("CREATE TABLE Bands (ID INTEGER PRIMARY KEY, Ot INTEGER, Do INTEGER)"));
    db::DataSet ds(&conn, QStringLiteral("adtBands"));
    ds.setTableName(QStringLiteral("Bands"));
    ds.open();
    DbGridDataSet view(ds);
    auto grid = makeGrid();
    grid->SetColCount(3);
    grid->SetFixedRows(1);
    for (int i = 0; i < 3; ++i) {
        grid->Column(i)->Field.SetField(view.fields()[size_t(i)]);
        grid->SetColWidth(i, 90);
    }
    grid->SetDataSource(&view);
    ds.append();
    grid->SetOptions(grid->Options() | goEditing | goAlwaysShowEditor);
    for (const auto& [col, typed] : {std::pair{1, "4"}, std::pair{2, "9"}}) {
        SCOPED_TRACE(col);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->CellRect(col, 1).center());
        ASSERT_TRUE(grid->EditorMode());
        ASSERT_EQ(grid->Col(), col);
        QTest::keyClicks(grid->Editor, QString::fromUtf8(typed));
        EXPECT_EQ(grid->Editor->text(), QString::fromUtf8(typed));
    }
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->CellRect(1, 1).center());
    ds.post();
    db::Statement st = conn.prepare(QStringLiteral("SELECT Ot, Do FROM Bands"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.int64(0), 4);
    EXPECT_EQ(st.int64(1), 9);
}

namespace {

// The figure a drawn text stands for, and the unit of its last digit ("7.48e+10": 7.48e10 and
// 1e8; "74761973689.14": 0.01); nothing when the text is no figure (a "#" mark of a cut figure).
std::optional<std::pair<double, double>> drawnFigure(const QString& drawn, QChar point) {
    QString t = drawn;
    t.replace(point, QLatin1Char('.'));
    static const QRegularExpression form(QStringLiteral("^-?(\\d+)(?:\\.(\\d+))?(?:e([+-]\\d+))?$"));
    const QRegularExpressionMatch m = form.match(t);
    if (!m.hasMatch()) return std::nullopt;
    const int exponent = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    return std::pair{t.toDouble(), std::pow(10.0, exponent - int(m.captured(2).size()))};
}

}  // namespace

// A figure too wide for its cell is never drawn as a part of itself: clipped as text, a figure
// aligned right showed its last digits ("000000000000.0000" for 9e15). Over the grids that draw
// figures (a register's bound column in the value format, the statistics' arrays) and narrowing
// widths, every drawn text fits its cell and is the whole figure, the same figure rounded to the
// digits shown, or "#" marks of a cut figure; the cell's hint holds the whole figure.
TEST(DbGridNumbers, AFigureTooWideForItsCellIsNeverDrawnAsItsLastDigits) {
    const double figures[] = {9e15, 355964185326088.625, 74761973689.1371};
    const QString format = QStringLiteral("0.0000;-0.0000;#");
    for (const char* locale : {"C", "ru_RU"}) {
        QLocale::setDefault(QLocale(QLatin1String(locale)));
        const QChar point = QLocale().decimalPoint().at(0);
        db::Connection conn{QStringLiteral(":memory:"), db::Connection::Mode::Memory};
        conn.exec(QStringLiteral("CREATE TABLE Plots (ID INTEGER PRIMARY KEY, Cost DOUBLE)"));
        for (double v : figures) conn.exec(QStringLiteral("INSERT INTO Plots (Cost) VALUES (?1)"), {v});
        db::DataSet ds(&conn, QStringLiteral("adtPlots"));
        ds.setTableName(QStringLiteral("Plots"));
        ds.open();
        ds.field(QStringLiteral("Cost")).setDisplayFormat(format);
        DbGridDataSet view(ds);
        std::vector<double> stats(std::begin(figures), std::end(figures));

        enum Kind { Register, Statistics };
        for (Kind kind : {Register, Statistics}) {
            auto grid = makeGrid(700, 200);
            grid->SetColCount(2);
            grid->SetFixedRows(1);
            grid->FixedCols = 1;
            grid->Column(0)->Field.SetKind(TTavField::KindRowNumber);
            TTavField& f = grid->Column(1)->Field;
            if (kind == Register) {
                f.SetField(view.fields()[1]);
                grid->SetDataSource(&view);
            } else {
                // As the statistics page sets its figure columns.
                f.SetProperties(QStringLiteral("Среднее"), 10, format, 1, true);
                f.SetDoubleArray(stats.data());
                f.SetStride(1);
                grid->SetRowCount(1 + int(stats.size()));
                grid->OnGetCellHint = [](TTavDBGrid*, int, int, QString& hint, int&, int&) { hint.clear(); };
            }
            grid->SetColWidth(0, 30);
            const int zero = grid->ZeroWidth();
            for (int width : {zero * 22, zero * 10, zero * 6, zero * 3, 12}) {
                SCOPED_TRACE(testing::Message() << locale << ", grid " << kind << ", width " << width);
                grid->SetColWidth(1, width);
                std::map<int, QString> drawn;
                grid->OnDrawDataCell = [&](TTavDBGrid*, QString& text, int c, int r, const QRect&, unsigned) {
                    if (c == 1) drawn[r] = text;
                };
                grid->viewport()->grab();
                ASSERT_EQ(drawn.size(), std::size(figures));
                const QFontMetrics fm(grid->font());
                for (int i = 0; i < int(std::size(figures)); ++i) {
                    const QString full = grid->ShownText(1, i + 1);
                    EXPECT_EQ(full, velm::FormatFloat(format, figures[i]));
                    const QString text = drawn[i + 1];
                    SCOPED_TRACE(full.toStdString() + " drawn as " + text.toStdString());
                    EXPECT_LE(fm.horizontalAdvance(text), std::max(width - 4, fm.horizontalAdvance(QStringLiteral("#"))));
                    if (text == full) continue;
                    EXPECT_FALSE(full.endsWith(text));
                    // The whole figure is at hand: the cell's hint.
                    QTest::mouseMove(grid->viewport(), grid->CellRect(1, i + 1).center());
                    EXPECT_EQ(grid->Hint, full);
                    if (const auto shown = drawnFigure(text, point))
                        EXPECT_LE(std::fabs(shown->first - figures[i]), shown->second / 2 * (1 + 1e-9) + figures[i] * 1e-15);
                    else
                        EXPECT_TRUE(QRegularExpression(QStringLiteral("^#+$")).match(text).hasMatch());
                }
                grid->OnDrawDataCell = nullptr;
            }
            grid->SetDataSource(nullptr);
        }
    }
    QLocale::setDefault(QLocale::c());
}

// The rule itself, a character a pixel: fewer decimals first, then the exponent form with as
// many digits as fit (a carry included), then "#" marks; never a figure that is not 0 shown as 0.
TEST(FigureFit, AFigureIsShownInTheLongestFormThatFits) {
    const struct {
        const char* text;
        int room;
        const char* shown;
    } cases[] = {
        {"9000000000000000.0000", 21, "9000000000000000.0000"},
        {"9000000000000000.0000", 16, "9000000000000000"},
        {"9000000000000000.0000", 10, "9e+15"},
        {"355964185326088.6250", 17, "355964185326088.6"},
        {"355964185326088.6250", 12, "3.559642e+14"},
        {"74761973689.1371", 14, "74761973689.14"},
        {"74761973689.1371", 9, "7.476e+10"},
        {"74761973689.1371", 4, "####"},
        {"99999.99", 5, "1e+5"},
        {"-0.00005", 6, "-5e-5"},
        {"abc def", 3, "abc def"},
    };
    QLocale::setDefault(QLocale::c());
    for (const auto& c : cases) {
        const QString shown = FigureForRoom(QString::fromLatin1(c.text), c.room, [](const QString& t) { return int(t.size()); });
        EXPECT_EQ(shown, QString::fromLatin1(c.shown)) << c.text << " in " << c.room;
    }
}
