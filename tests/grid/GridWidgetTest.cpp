// A real grid driven offscreen: painting of a merged header and a footer, pick-list editing,
// sorting by header clicks, keys and the wheel.
#include "GridTestSupport.h"
#include "grid/FigureFit.h"
#include "grid/TavInplaceEdit.h"
#include "platform/AppMessageBox.h"
#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QCoreApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace velm::grid;

namespace {
QPoint centreOf(const TTavDBGrid& g, int c, int r) { return g.CellRect(c, r).center(); }

void clickCell(TTavDBGrid& g, int c, int r) {
    QTest::mouseClick(g.viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(g, c, r));
}

void wheel(TTavDBGrid& g, int delta) {
    const QPointF at = g.CellRect(2, g.GetFixedRows()).center();
    QWheelEvent e(at, g.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(g.viewport(), &e);
}

// Plots with a two-row header: a group "Почва" over the soil columns, the other captions over
// both rows, and a footer row with a total merged over two columns.
struct PaintedGrid {
    std::unique_ptr<MemoryDataSet> ds = makePlots(30);
    std::unique_ptr<TTavDBGrid> grid = makeGrid(700, 300);
    PaintedGrid() {
        bindAll(*grid, *ds, 2);
        TTavHeader& h = grid->Header;
        for (int c = 0; c <= 3; ++c) h.MergeCells(c, 1, QPoint(0, 1));
        h.MergeCells(4, 0, QPoint(2, 0));
        grid->GetHeaderCell(4, 0)->Caption = QStringLiteral("Почва");
        grid->GetHeaderCell(6, 1)->Vertical = true;
        grid->GetHeaderCell(6, 1)->Caption = QStringLiteral("Кратко\r\nимя");
        grid->SetRowHeight(1, 60);
        grid->Footer.SetRowCount(1);
        grid->Footer.MergeCells(1, 0, QPoint(1, 0));
        grid->Footer.cell(1, 0)->Text = QStringLiteral("Итого: 30");
        grid->Footer.cell(3, 0)->Text = QStringLiteral("31 500,00");
        grid->Footer.cell(3, 0)->Alignment = 1;
        grid->LayoutRows();
    }
};
}  // namespace

TEST(GridPainting, MergedHeaderAndFooterAreLaidOutAndPainted) {
    PaintedGrid p;
    TTavDBGrid& g = *p.grid;
    // Layout model: the group caption covers columns 4..6 of row 0; column 1 fills both rows.
    const QRect group = g.BoxRect(4, 0, 6, 0);
    EXPECT_EQ(group.left(), g.CellRect(4, 0).left());
    EXPECT_EQ(group.right(), g.CellRect(6, 0).right());
    const QRect tall = g.BoxRect(1, 0, 1, 1);
    EXPECT_EQ(tall.top(), 0);
    EXPECT_EQ(tall.bottom(), g.CellRect(1, 1).bottom());
    const int footerRow = g.RowCount() - 1;
    EXPECT_EQ(g.RowCount(), 2 + g.Link.BufferCount() + 1);
    EXPECT_FALSE(g.SelectCell(2, footerRow));   // footer cells can never become current

    const QImage shot = g.viewport()->grab().toImage();
    QDir().mkpath(QStringLiteral("/work/screens"));
    shot.save(QStringLiteral("/work/screens/grid_merged_header_footer.png"));
    // Inside a merged area no grid line is drawn: the pixel on the line between columns 4 and 5
    // in row 0 has the header colour; between rows 0 and 1 of column 1 likewise.
    const QRect c4 = g.CellRect(4, 0);
    EXPECT_EQ(shot.pixelColor(c4.right() + 1, c4.top() + 3), g.FixedColor);
    const QRect c1 = g.CellRect(1, 0);
    EXPECT_EQ(shot.pixelColor(c1.left() + 3, c1.bottom() + 1), g.FixedColor);
    // ... but between two separate header cells of row 1 there is one.
    const QRect c5 = g.CellRect(5, 1);
    EXPECT_NE(shot.pixelColor(c5.right() + 1, c5.top() + 30), g.FixedColor);
    // The footer's merged cell is one box with bold text in the middle; its right cell has text at the right.
    const QRect f3 = g.CellRect(3, footerRow);
    bool inkRight = false, inkLeft = false;
    for (int y = f3.top(); y <= f3.bottom(); ++y) {
        for (int x = f3.right() - 12; x < f3.right(); ++x) inkRight |= shot.pixelColor(x, y).lightness() < 100;
        for (int x = f3.left(); x < f3.left() + 6; ++x) inkLeft |= shot.pixelColor(x, y).lightness() < 100;
    }
    EXPECT_TRUE(inkRight);
    EXPECT_FALSE(inkLeft);
    // The current row is painted in the info colour.
    const QRect row = g.CellRect(4, g.Row());
    EXPECT_EQ(shot.pixelColor(row.left() + 1, row.top() + 1), QColor(0xFF, 0xFF, 0xE1));
}

TEST(GridPainting, PaintLockedAndFrozenKeepThePicture) {
    PaintedGrid p;
    TTavDBGrid& g = *p.grid;
    const QImage before = g.viewport()->grab().toImage();
    g.SetFrozen(true);
    ASSERT_NE(g.Snapshot(), nullptr);
    p.ds->setRecNo(5);
    EXPECT_EQ(g.viewport()->grab().toImage(), before);
    g.SetFrozen(false);
    EXPECT_NE(g.viewport()->grab().toImage(), before);
}

TEST(GridPainting, CellsTextWinsOverTheField) {
    PaintedGrid p;
    TTavDBGrid& g = *p.grid;
    g.SetCell(2, 2, QStringLiteral("своё"));
    QString drawn;
    g.OnDrawDataCell = [&](TTavDBGrid*, QString& text, int c, int r, const QRect&, unsigned) {
        if (c == 2 && r == 2) drawn = text;
    };
    g.viewport()->grab();
    EXPECT_EQ(drawn, QStringLiteral("своё"));
}

// An upright caption longer than its row is tall lifts the row (never lowers it), so that no
// caption is cut at the top whatever the screen font; captions lying flat or spanning rows do not count.
TEST(GridPainting, UprightCaptionsLiftTheirRowToTheLongestLine) {
    PaintedGrid p;
    TTavDBGrid& g = *p.grid;
    const QString longLine = QStringLiteral("Код литологичес-");
    g.GetHeaderCell(6, 1)->Caption = longLine + QStringLiteral("\r\nкого строения");
    g.SetRowHeight(1, 20);
    g.GetHeaderCell(5, 1)->Caption = QStringLiteral("Очень длинная подпись, лежащая ровно");
    g.FitRowToUprightCaptions(1);
    EXPECT_GE(g.RowHeight(1), g.TextWidth(longLine) + 6) << "the longest line fits above the 6-pixel foot";
    EXPECT_LT(g.RowHeight(1), g.TextWidth(QStringLiteral("Очень длинная подпись, лежащая ровно")));
    const int fitted = g.RowHeight(1);
    g.GetHeaderCell(6, 1)->Caption = QStringLiteral("Код");
    g.FitRowToUprightCaptions(1);
    EXPECT_EQ(g.RowHeight(1), fitted) << "a row is never lowered";
    // Column 1 spans both header rows: upright there, it does not decide row 0 alone.
    g.GetHeaderCell(1, 0)->Vertical = true;
    g.GetHeaderCell(1, 0)->Caption = longLine + longLine;
    const int row0 = g.RowHeight(0);
    g.FitRowToUprightCaptions(0);
    EXPECT_EQ(g.RowHeight(0), row0);
}

TEST(GridEditing, PickListWritesKeyFieldAndSiblings) {
    auto ds = makePlots(5);
    auto grid = makeGrid();
    bindAll(*grid, *ds);
    grid->SetOptions(grid->Options() | goEditing);
    TTavDataColumn* name = grid->Column(5);    // Pochva
    TTavDataColumn* brief = grid->Column(6);   // Pochva2
    name->PickList = std::make_unique<TPickList>();
    name->PickList->add(QStringLiteral("Чернозём"), 3);
    name->PickList->add(QStringLiteral("Суглинок"), 7);
    name->KeyFieldName = QStringLiteral("PochvaID");
    brief->PickList = std::make_unique<TPickList>();
    brief->PickList->add(QStringLiteral("Сугл."), 7);
    brief->KeyFieldName = QStringLiteral("PochvaID");

    clickCell(*grid, 5, 3);   // moves to record 2
    ASSERT_EQ(ds->recNo(), 2);
    clickCell(*grid, 5, 3);   // a second click opens the editor
    ASSERT_TRUE(grid->EditorMode());
    EXPECT_EQ(grid->Editor->EditStyle, esPickList);
    grid->Editor->DropDown();
    ASSERT_TRUE(grid->Editor->ListVisible());
    grid->Editor->PickList()->setCurrentRow(1);
    grid->Editor->CloseUp(true);
    ds->post();
    EXPECT_EQ(ds->at(2, "Pochva").toString(), QStringLiteral("Суглинок"));
    EXPECT_EQ(ds->at(2, "PochvaID").toInt(), 7);
    EXPECT_EQ(ds->at(2, "Pochva2").toString(), QStringLiteral("Сугл."));

    // A typed text that is in no list clears the value, the key and the siblings.
    grid->ShowEditor();
    grid->Editor->Modified = true;
    grid->SetEditText(5, grid->Row(), QStringLiteral("нет такой"));
    grid->UpdateData();
    ds->post();
    EXPECT_TRUE(ds->at(2, "Pochva").isNull());
    EXPECT_TRUE(ds->at(2, "PochvaID").isNull());
    EXPECT_TRUE(ds->at(2, "Pochva2").isNull());
}

TEST(GridEditing, TypingFilterFollowsSizeAndEditFormat) {
    using T = FieldType;
    struct Case { T type; int size; QString format; QString text; bool accepted; };
    const Case cases[] = {
        {T::Float, 0, "+######.##", "123456", true},
        {T::Float, 0, "+######.##", "1234567", false},
        {T::Float, 0, "+######.##", "12.34", true},
        {T::Float, 0, "+######.##", "12.345", false},
        {T::Float, 0, "+######.##", "-1", false},
        {T::Integer, 0, "+###", "+", false},
        {T::Integer, 0, "+###", "-5", false},
        {T::Integer, 0, "+###", "999", true},
        {T::Integer, 0, "+###", "1000", false},
        {T::Integer, 0, "+###", "1x", false},
        {T::WideString, 10, "", "0123456789", true},
        {T::WideString, 10, "", "01234567890", false},
    };
    for (const Case& c : cases) {
        MemoryDataSet ds({{"F", c.type, c.size, "", c.format}});
        EXPECT_EQ(AcceptsTypedText(*ds.fields()[0], c.text), c.accepted) << c.format.toStdString() << " " << c.text.toStdString();
    }
}

TEST(GridEditing, TypedKeysOutsideTheEditFormatAreRefused) {
    auto ds = makePlots(3);
    auto grid = makeGrid();
    bindAll(*grid, *ds);
    grid->SetOptions(grid->Options() | goEditing);
    grid->MoveColRow(3, grid->Row(), true, true);   // Area, "+######.##"
    grid->ShowEditor();
    ASSERT_TRUE(grid->EditorMode());
    grid->Editor->clear();
    QTest::keyClicks(grid->Editor, "-1234567");
    EXPECT_EQ(grid->Editor->text(), QStringLiteral("123456"));
    QTest::keyClick(grid->Editor, Qt::Key_Return);   // writes back
    ds->post();
    EXPECT_DOUBLE_EQ(ds->at(1, "Area").toDouble(), 123456.0);
}

// As in spreadsheets: typing on a selected cell replaces its value; F2 or a double click edits
// the value in place. The editor of an editable page is always shown, a plain grid opens it on
// the first key.
TEST(GridEditing, TypingReplacesTheCellAndF2OrDoubleClickEditInPlace) {
    enum How { Typing, F2, DoubleClick, TypingWithoutEditor };
    struct Case { const char* name; How how; double stored; };
    const Case cases[] = {
        {"typing on the cell", Typing, 65.0},
        {"F2", F2, 103765.0},
        {"double click", DoubleClick, 103765.0},
        {"typing on a grid without an open editor", TypingWithoutEditor, 65.0},
    };
    for (const Case& c : cases) {
        auto ds = makePlots(3);   // the first plot's area is 1037
        auto grid = makeGrid();
        bindAll(*grid, *ds);
        const GridOptions always = c.how == TypingWithoutEditor ? GridOptions{} : goAlwaysShowEditor;
        grid->SetOptions(grid->Options() | goEditing | always);
        const QPoint cell = grid->CellRect(3, grid->GetFixedRows()).center();   // Area
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
        QWidget* target = grid->EditorMode() ? static_cast<QWidget*>(grid->Editor) : grid.get();
        if (c.how == F2) QTest::keyClick(target, Qt::Key_F2);
        if (c.how == DoubleClick) QTest::mouseDClick(grid->Editor, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        for (const char key : {'6', '5'})   // each key goes where the focus is
            QTest::keyClick(grid->EditorMode() ? static_cast<QWidget*>(grid->Editor) : grid.get(), key);
        ASSERT_TRUE(grid->EditorMode()) << c.name;
        QTest::keyClick(grid->Editor, Qt::Key_Tab);   // leaving the cell stores the value
        ds->post();
        EXPECT_DOUBLE_EQ(ds->at(1, "Area").toDouble(), c.stored) << c.name;
    }
}

TEST(GridEditing, EditingRuleWithdrawsEditingFromReadOnlyAndEmpty) {
    auto ds = makePlots(3);
    auto grid = makeGrid();
    bindAll(*grid, *ds);
    grid->SetOptions(grid->Options() | goEditing);
    grid->Column(2)->Field.SetReadOnly(true);
    grid->MoveColRow(2, grid->Row(), true, true);
    EXPECT_FALSE(grid->Options() & goEditing);
    grid->MoveColRow(3, grid->Row(), true, true);
    EXPECT_TRUE(grid->Options() & goEditing);
    ds->close();
    grid->ApplyEditingRule(3);
    EXPECT_FALSE(grid->Options() & goEditing);
    EXPECT_TRUE(grid->Options() & goFixedRowClick);   // always added
}

TEST(GridSorting, HeaderClickCyclesAndPagesCanVeto) {
    auto ds = makePlots(20);
    auto grid = makeGrid();
    bindAll(*grid, *ds);
    int sorts = 0;
    grid->OnSort = [&](TTavDBGrid*) { ++sorts; };
    const int captionRow = grid->Header.CaptionRow;
    clickCell(*grid, 3, captionRow);   // Area
    EXPECT_EQ(grid->SortFieldName, QStringLiteral("Area"));
    EXPECT_TRUE(grid->SortAscending);
    EXPECT_EQ(ds->indexFieldNames(), QStringLiteral("Area ASC"));
    EXPECT_LE(ds->at(1, "Area").toDouble(), ds->at(2, "Area").toDouble());
    clickCell(*grid, 3, captionRow);
    EXPECT_FALSE(grid->SortAscending);
    EXPECT_EQ(ds->indexFieldNames(), QStringLiteral("Area DESC"));
    EXPECT_GE(ds->at(1, "Area").toDouble(), ds->at(2, "Area").toDouble());
    clickCell(*grid, 3, captionRow);
    EXPECT_TRUE(grid->SortFieldName.isEmpty());
    EXPECT_TRUE(ds->indexFieldNames().isEmpty());
    clickCell(*grid, 3, captionRow);
    clickCell(*grid, 2, captionRow);   // another column starts ascending
    EXPECT_EQ(grid->SortFieldName, QStringLiteral("CadastralNo"));
    EXPECT_TRUE(grid->SortAscending);
    EXPECT_EQ(sorts, 4);

    // A page that sorts by re-query vetoes and still hears OnSort.
    grid->OnTitleClick = [](TTavDBGrid*, int, const QString&, bool&, bool& allow) { allow = false; };
    clickCell(*grid, 3, captionRow);
    EXPECT_EQ(grid->SortFieldName, QStringLiteral("Area"));
    EXPECT_EQ(ds->indexFieldNames(), QStringLiteral("CadastralNo ASC"));
    EXPECT_EQ(sorts, 5);
}

TEST(GridNavigation, KeysAndWheelMoveTheCurrentRecord) {
    auto ds = makePlots(50);
    auto grid = makeGrid();
    bindAll(*grid, *ds);
    grid->setFocus();
    QTest::keyClick(grid.get(), Qt::Key_Down);
    EXPECT_EQ(ds->recNo(), 2);
    EXPECT_EQ(grid->TargetRecNo, 2);
    EXPECT_EQ(grid->Row(), grid->GetFixedRows() + 1);
    QTest::keyClick(grid.get(), Qt::Key_PageDown);
    EXPECT_EQ(ds->recNo(), 2 + grid->VisibleRowCount());
    QTest::keyClick(grid.get(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(ds->recNo(), 50);
    EXPECT_EQ(grid->Row(), grid->GetFixedRows() + grid->Link.BufferCount() - 1);
    QTest::keyClick(grid.get(), Qt::Key_Down);   // no record is appended
    EXPECT_EQ(ds->recNo(), 50);
    EXPECT_EQ(ds->recordCount(), 50);
    QTest::keyClick(grid.get(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(ds->recNo(), 1);

    wheel(*grid, -240);   // one notch of any size moves one record
    EXPECT_EQ(ds->recNo(), 2);
    wheel(*grid, -120);
    EXPECT_EQ(ds->recNo(), 3);
    wheel(*grid, 120);
    EXPECT_EQ(ds->recNo(), 2);

    // Home and End move between the first and last visible columns; hidden columns are skipped.
    grid->SetColWidth(6, -1);
    QTest::keyClick(grid.get(), Qt::Key_End);
    EXPECT_EQ(grid->Col(), 5);
    EXPECT_EQ(grid->TargetRecNo, 50);
    QTest::keyClick(grid.get(), Qt::Key_Home);
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(grid->TargetRecNo, 1);
    EXPECT_EQ(ds->recNo(), 2);
    // Tab from the last visible column goes to the first column of the next record.
    grid->MoveColRow(5, grid->Row(), true, true);
    QTest::keyClick(grid.get(), Qt::Key_Tab);
    EXPECT_EQ(ds->recNo(), 3);
    EXPECT_EQ(grid->Col(), 1);
    QTest::keyClick(grid.get(), Qt::Key_Backtab);
    EXPECT_EQ(ds->recNo(), 2);
    EXPECT_EQ(grid->Col(), 5);
}

TEST(GridNavigation, ScrollBarMovesTheDataSetAndFollowsIt) {
    auto ds = makePlots(100);
    auto grid = makeGrid();
    bindAll(*grid, *ds);
    QScrollBar* bar = grid->verticalScrollBar();
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(ds->recNo(), 2);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(ds->recNo(), 100);
    EXPECT_EQ(bar->value(), 100);
    grid->WMVScroll(SB_THUMBPOSITION, 40);
    EXPECT_EQ(ds->recNo(), 40);
    EXPECT_EQ(bar->value(), 40);
}

TEST(GridNavigation, UnboundGridMovesItsOwnRows) {
    auto grid = makeGrid();
    grid->SetColCount(3);
    grid->SetFixedRows(1);
    grid->SetRowCount(1 + 30);
    const int first = grid->Row();
    QTest::keyClick(grid.get(), Qt::Key_Down);
    EXPECT_EQ(grid->Row(), first + 1);
    wheel(*grid, -120);
    EXPECT_EQ(grid->Row(), first + 2);
    for (int i = 0; i < 40; ++i) wheel(*grid, 120);
    EXPECT_EQ(grid->Row(), 1);   // never into the header
    grid->WMVScroll(SB_BOTTOM, 0);
    EXPECT_EQ(grid->Row(), 30);
    EXPECT_GE(grid->TopRow(), 2);   // scrolled so that the current row shows
}

// The horizontal scroll bar comes whenever the columns, the fixed ones with their grid lines
// included, are wider than the viewport: no column is ever cut without a way to reach it.
TEST(GridNavigation, TheScrollBarComesWhenTheColumnsWithTheFixedOnesDoNotFit) {
    struct Case {
        const char* what;
        int fixedWidth, scrolledWidth;
        bool needed;
    };
    const Case cases[] = {{"the scrolled columns alone fit, with the fixed ones not", 200, 60, true},
                          {"everything fits", 40, 40, false},
                          {"the scrolled columns alone do not fit", 10, 200, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto grid = makeGrid();
        grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);  // as every page's grid has it
        grid->SetColCount(6);
        grid->FixedCols = 2;
        grid->resize(500, 200);
        grid->show();
        for (int col = 0; col < 6; ++col) grid->SetColWidth(col, col < 2 ? c.fixedWidth : c.scrolledWidth);
        const int viewport = grid->viewport()->width();
        int total = 0;
        for (int col = 0; col < 6; ++col) total += grid->ColWidth(col) + grid->GridLineWidth;
        ASSERT_EQ(total > viewport, c.needed) << "the case as meant: " << total << " of " << viewport;
        QCoreApplication::processEvents();  // the scroll area lays its bars out
        EXPECT_EQ(grid->horizontalScrollBar()->isVisibleTo(grid.get()), c.needed);
    }
}

// At the end of the horizontal bar the last column with a width is shown whole, and the bar goes
// no further than that: columns of no width after it (hidden ones) never leave an empty grid.
TEST(GridNavigation, TheScrollBarEndsWithTheLastColumnShown) {
    struct Case {
        const char* what;
        std::vector<int> widths;   // column 0 is the fixed one
        int lastShown;
    };
    const Case cases[] = {
        {"columns of no width after the last one", {40, 100, 100, 100, 100, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0}, 6},
        {"every column with a width", {40, 100, 100, 100, 100, 100, 100}, 6},
        {"a last column wider than the room", {40, 100, 100, 100, 900, 0, 0}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto grid = makeGrid();
        grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        grid->SetColCount(int(c.widths.size()));
        grid->FixedCols = 1;
        grid->resize(400, 200);
        grid->show();
        for (int col = 0; col < int(c.widths.size()); ++col) grid->SetColWidth(col, c.widths[std::size_t(col)]);
        QCoreApplication::processEvents();
        QScrollBar* bar = grid->horizontalScrollBar();
        ASSERT_TRUE(bar->isVisibleTo(grid.get()));
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        EXPECT_LE(grid->LeftCol(), c.lastShown) << "the bar's end shows the last column";
        const QRect last = grid->CellRect(c.lastShown, 0);
        EXPECT_GT(last.width(), 0);
        if (c.widths[std::size_t(c.lastShown)] < grid->viewport()->width())
            EXPECT_LE(last.right(), grid->viewport()->width()) << "shown whole";
        // The room left after the last column would not hold the column before the first shown:
        // the bar goes no further than it must.
        const int before = grid->LeftCol() - 1;
        if (before >= grid->FixedCols)
            EXPECT_LT(grid->viewport()->width() - last.right(), grid->ColWidth(before) + grid->GridLineWidth);
    }
}

TEST(GridNavigation, UntouchedInsertIsDroppedByDown) {
    auto ds = makePlots(3);
    auto grid = makeGrid();
    bindAll(*grid, *ds);
    grid->SetOptions(grid->Options() | goEditing);
    grid->setFocus();
    QTest::keyClick(grid.get(), Qt::Key_Insert);
    ASSERT_EQ(ds->state(), DataSetState::Insert);
    QTest::keyClick(grid.get(), Qt::Key_Down);
    EXPECT_EQ(ds->state(), DataSetState::Browse);
    EXPECT_EQ(ds->recordCount(), 3);
}

TEST(GridNavigation, ClickOnARowThatCannotBePostedStays) {
    auto ds = makePlots(10);
    auto grid = makeGrid();
    bindAll(*grid, *ds);
    ds->beforePost = [](MemoryDataSet&) { throw SilentAbort(); };
    ds->edit();
    ds->fields()[2]->setValue(5.0);
    const int row = grid->Row(), col = grid->Col();
    clickCell(*grid, 3, row + 3);
    EXPECT_EQ(grid->Row(), row);
    EXPECT_EQ(grid->Col(), col);
    EXPECT_EQ(ds->recNo(), 1);
    EXPECT_EQ(ds->state(), DataSetState::Edit);
}

TEST(GridNavigation, HeaderBorderDragSizesTheColumn) {
    auto ds = makePlots(3);
    auto grid = makeGrid();
    bindAll(*grid, *ds);
    grid->SetOptions(grid->Options() | goColSizing);
    const QRect cell = grid->CellRect(2, 0);
    const QPoint border(cell.right() + 1, cell.center().y());
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, border);
    QTest::mouseMove(grid->viewport(), border + QPoint(40, 0));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, border + QPoint(40, 0));
    EXPECT_EQ(grid->ColWidth(2), cell.width() + 40);
    EXPECT_TRUE(grid->SortFieldName.isEmpty());   // sizing is no header click
}

TEST(GridHints, TruncatedCellsAndHandlerHints) {
    auto ds = makePlots(5);
    auto grid = makeGrid();
    bindAll(*grid, *ds);
    grid->SetColWidth(2, 20);   // the cadastral number does not fit
    grid->MouseMove(centreOf(*grid, 2, 3));
    EXPECT_EQ(grid->Hint, ds->at(2, "CadastralNo").toString());
    grid->MouseMove(centreOf(*grid, 1, 3));   // "2" fits
    EXPECT_TRUE(grid->Hint.isEmpty());
    grid->OnGetCellHint = [](TTavDBGrid*, int c, int r, QString& hint, int&, int&) {
        hint = QStringLiteral("ячейка %1,%2").arg(c).arg(r);
    };
    grid->MouseMove(centreOf(*grid, 1, 3));
    EXPECT_EQ(grid->Hint, QStringLiteral("ячейка 1,3"));
}

namespace {
// Message boxes recorded instead of shown, for the length of a test.
struct RecordedMessages {
    std::vector<QString> texts;
    std::vector<int> kinds;
    velm::MessageBoxHook previous = velm::SetMessageBoxHook([this](const QString& text, int kind) {
        texts.push_back(text);
        kinds.push_back(kind);
        return int(kind == velm::MB_QUESTION ? velm::ID_NO : velm::ID_OK);
    });
    ~RecordedMessages() { velm::SetMessageBoxHook(previous); }
};
}  // namespace

// With goTabs, Tab and Shift+Tab while editing move between the cells of the grid and store
// what was typed; the focus never leaves for the next widget of the window.
TEST(GridEditing, TabWhileEditingMovesBetweenCellsAndKeepsTheTyping) {
    auto ds = makePlots(3);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* grid = new TTavDBGrid;
    auto* next = new QLineEdit;
    layout->addWidget(grid);
    layout->addWidget(next);
    window.resize(700, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    bindAll(*grid, *ds);
    grid->SetOptions(grid->Options() | goEditing | goTabs);
    clickCell(*grid, 3, grid->GetFixedRows());   // Area
    QTest::keyClicks(grid, "65");
    ASSERT_TRUE(grid->EditorMode());
    QTest::keyClick(grid->Editor, Qt::Key_Tab);
    EXPECT_EQ(grid->Col(), 4);
    EXPECT_FALSE(next->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), "12");   // PochvaID
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(grid->Col(), 3);
    EXPECT_FALSE(next->hasFocus());
    EXPECT_TRUE(grid->hasFocus() || grid->Editor->hasFocus());
    ds->post();
    EXPECT_DOUBLE_EQ(ds->at(1, "Area").toDouble(), 65.0);
    EXPECT_EQ(ds->at(1, "PochvaID").toInt(), 12);
    EXPECT_TRUE(next->text().isEmpty());
}

// A number is entered with either decimal separator; a key or a pasted text the field cannot
// take is refused with a message naming the field, and nothing else is stored.
TEST(GridEditing, NumbersAreRefusedWithAMessageNeverStoredAltered) {
    struct Case { const char* name; int col; const char* text; bool paste; QVariant stored; bool told; };
    const Case cases[] = {
        {"comma", 3, "612,5", false, 612.5, false},
        {"point", 3, "612.5", false, 612.5, false},
        {"minus typed where the format has no sign", 3, "-5", false, 5.0, true},
        {"minus pasted where the format has no sign", 3, "-5", true, 1037.0, true},
        {"letters pasted", 3, "12abc", true, 1037.0, true},
        {"comma pasted", 3, "612,5", true, 612.5, false},
        {"an integer with a fraction", 4, "7,5", false, QVariant(), true},
        {"an integer without a format takes a minus", 4, "-7", false, -7, false},
        {"an integer pasted with letters", 4, "7x", true, QVariant(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedMessages messages;
        auto ds = makePlots(3);   // the first plot's area is 1037, its soil code empty
        auto grid = makeGrid();
        bindAll(*grid, *ds);
        grid->SetOptions(grid->Options() | goEditing);
        clickCell(*grid, c.col, grid->GetFixedRows());
        if (c.paste) {
            QApplication::clipboard()->setText(QString::fromUtf8(c.text));
            QTest::keyClick(grid.get(), Qt::Key_F2);
            ASSERT_TRUE(grid->EditorMode());
            grid->Editor->selectAll();
            QTest::keyClick(grid->Editor, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(grid.get(), QString::fromUtf8(c.text));
        }
        QTest::keyClick(grid->Editor, Qt::Key_Return);
        if (ds->state() != DataSetState::Browse) ds->post();
        const QVariant stored = ds->at(1, c.col == 3 ? "Area" : "PochvaID");
        if (c.stored.isNull()) EXPECT_TRUE(stored.isNull()) << stored.toString().toStdString();
        else EXPECT_DOUBLE_EQ(stored.toDouble(), c.stored.toDouble());
        EXPECT_EQ(!messages.texts.empty(), c.told);
    }
}

// A block copied from a table goes into the cells it covers, down and to the right of the current
// one, whether the editor is open or not. A value one of its cells cannot take, or a block larger
// than the table, is refused whole with a message before anything is stored.
TEST(GridEditing, APastedBlockFillsTheCellsItCoversOrIsRefusedWhole) {
    struct Case {
        const char* name;
        const char* clip;
        bool viaEditor;
        std::vector<std::pair<double, QVariant>> rows;  // Area and PochvaID of plots 1 .. 3 after
        bool told;
    };
    // Before: the areas are 1037, 1074 and 1010, the soil codes empty.
    const Case cases[] = {
        {"a column of numbers", "612,5\r\n700\r\n1 250,5\r\n", false, {{612.5, {}}, {700, {}}, {1250.5, {}}}, false},
        {"a column pasted into the open editor", "1\n2\n", true, {{1, {}}, {2, {}}, {1010, {}}}, false},
        {"two columns", "10\t7\n20\t8", false, {{10, 7}, {20, 8}, {1010, {}}}, false},
        {"a value the column refuses", "5\n-3\n7", false, {{1037, {}}, {1074, {}}, {1010, {}}}, true},
        {"an integer column given a fraction", "1\t2\n3\t4,5", false, {{1037, {}}, {1074, {}}, {1010, {}}}, true},
        {"more rows than the table holds", "1\n2\n3\n4", true, {{1037, {}}, {1074, {}}, {1010, {}}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedMessages messages;
        auto ds = makePlots(3);
        auto grid = makeGrid();
        bindAll(*grid, *ds);
        grid->SetOptions(grid->Options() | goEditing);
        clickCell(*grid, 3, grid->GetFixedRows());   // Area of the first plot
        QApplication::clipboard()->setText(QString::fromUtf8(c.clip));
        if (c.viaEditor) {
            QTest::keyClick(grid.get(), Qt::Key_F2);
            ASSERT_TRUE(grid->EditorMode());
            QTest::keyClick(grid->Editor, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClick(grid.get(), Qt::Key_V, Qt::ControlModifier);
        }
        if (ds->state() != DataSetState::Browse) ds->post();
        for (int r = 1; r <= 3; ++r) {
            EXPECT_DOUBLE_EQ(ds->at(r, "Area").toDouble(), c.rows[size_t(r - 1)].first) << r;
            EXPECT_EQ(ds->at(r, "PochvaID").toInt(), c.rows[size_t(r - 1)].second.toInt()) << r;
        }
        EXPECT_EQ(messages.texts.size(), c.told ? 1u : 0u);
        if (c.told && !messages.texts.empty())
            EXPECT_TRUE(messages.texts[0].startsWith(QStringLiteral("Вставка отменена, ничего не изменено"))) << messages.texts[0].toStdString();
        EXPECT_EQ(ds->recNo(), 1) << "the current cell stays where the block begins";
    }
}

// A row of a pasted block that asks before it is stored, answered "Нет", ends the paste as the user
// answered: nothing changed, said as such, not as a refusal of the block with the error icon.
TEST(GridEditing, APasteAnsweredNoSaysNothingChangedWithoutAnError) {
    RecordedMessages messages;
    auto ds = makePlots(3);  // the areas are 1037, 1074 and 1010
    ds->beforePost = [](MemoryDataSet&) {
        if (velm::AppMessageBox(QStringLiteral("Изменить?"), velm::MB_QUESTION) != velm::ID_YES) throw SilentAbort();
    };
    auto grid = makeGrid();
    bindAll(*grid, *ds);
    grid->SetOptions(grid->Options() | goEditing);
    clickCell(*grid, 3, grid->GetFixedRows());
    QApplication::clipboard()->setText(QStringLiteral("10\n20\n"));
    QTest::keyClick(grid.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(messages.texts, (std::vector<QString>{QStringLiteral("Изменить?"), QStringLiteral("Вставка отменена: ничего не изменено.")}));
    EXPECT_EQ(messages.kinds, (std::vector<int>{velm::MB_QUESTION, velm::MB_INFO}));
    EXPECT_EQ(ds->state(), DataSetState::Browse);
    for (const auto& [r, area] : {std::pair{1, 1037.0}, {2, 1074.0}}) EXPECT_DOUBLE_EQ(ds->at(r, "Area").toDouble(), area) << r;
}

// Ctrl+Delete asks the grid's owner when it has a say, and deletes by itself otherwise.
TEST(GridEditing, CtrlDeleteGoesToTheOwnerWhenItDecides) {
    for (const bool owned : {false, true}) {
        SCOPED_TRACE(owned ? "owner decides" : "grid deletes");
        auto ds = makePlots(3);
        auto grid = makeGrid();
        bindAll(*grid, *ds);
        int asked = 0;
        if (owned) grid->OnDeleteRecord = [&](TTavDBGrid*) { ++asked; };
        QTest::keyClick(grid.get(), Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(ds->recordCount(), owned ? 3 : 2);
        EXPECT_EQ(asked, owned ? 1 : 0);
    }
}

// The pages' table widgets that show figures (the modelling and groupings pages) draw them by the
// grid's rule: a figure too wide for its cell is drawn in a form that fits, never as its last
// digits, and the cell's tooltip holds the whole figure.
TEST(GridPainting, ATableWidgetsFigureTooWideIsDrawnWholeOrShortened) {
    QTableWidget table(1, 1);
    auto* delegate = new FigureItemDelegate(&table);
    table.setItemDelegate(delegate);
    table.resize(300, 100);
    table.show();
    const QString full = QStringLiteral("74761973689.1371");
    table.setItem(0, 0, new QTableWidgetItem(full));
    table.item(0, 0)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (int width : {200, 60, 30}) {
        SCOPED_TRACE(width);
        table.setColumnWidth(0, width);
        QStyleOptionViewItem option;
        option.initFrom(table.viewport());
        option.widget = &table;
        option.rect = table.visualItemRect(table.item(0, 0));
        option.font = table.font();
        option.text = full;
        const QString drawn = delegate->drawnText(option);
        if (width == 200) {
            EXPECT_EQ(drawn, full);
            continue;
        }
        EXPECT_NE(drawn, full);
        EXPECT_FALSE(full.endsWith(drawn));
        EXPECT_TRUE(drawn.contains(QLatin1Char('e')) || drawn.startsWith(QLatin1Char('#')) || drawn.startsWith("747619"));
        QHelpEvent tip(QEvent::ToolTip, option.rect.center(), table.viewport()->mapToGlobal(option.rect.center()));
        QApplication::sendEvent(table.viewport(), &tip);
        EXPECT_EQ(QToolTip::text(), full);
        QToolTip::hideText();
    }
}
