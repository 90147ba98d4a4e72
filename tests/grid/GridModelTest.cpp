// The column, header and footer model and the row layout, checked without painting.
#include "GridTestSupport.h"
#include "platform/DisplayFormat.h"
#include <QLocale>
#include <gtest/gtest.h>

using namespace velm::grid;

// A caption with double bars becomes one line per part joined by CRLF; a bound column keeps the
// data kind whatever SetKind asks, and setting a stride drops the binding.
TEST(GridModel, BoundCaptionSplitsAtDoubleBars) {
    MemoryDataSet ds({{"Zor", FieldType::WideString, 10, "№||агро-||подзоны"}});
    TTavDBGrid grid;
    grid.Column(1)->Field.SetField(ds.fields()[0]);
    EXPECT_EQ(grid.Column(1)->Field.Caption.split(QStringLiteral("\r\n")),
              (QStringList{QStringLiteral("№"), QStringLiteral("агро-"), QStringLiteral("подзоны")}));
    EXPECT_EQ(grid.Column(1)->Field.GetKind(), fkData);
    grid.Column(1)->Field.SetKind(6);   // ignored for a bound column
    EXPECT_EQ(grid.Column(1)->Field.GetKind(), fkData);
    grid.Column(1)->Field.SetStride(1);  // unbinds
    EXPECT_EQ(grid.Column(1)->Field.GetField(), nullptr);
}

// The cases require an element index of record times stride: ints with stride 2 give ints[0]=5 for
// record 0 and ints[2]=0 for record 1; texts with stride 4 give "ab" at 0 and "cd" at 4.
TEST(GridModel, UnboundArraysAndRowNumbers) {
    TTavDBGrid grid;
    const qint32 ints[] = {5, 7, 0, 9};
    const double floats[] = {0.0, 2.5};
    const char16_t texts[] = u"ab\0\0cd\0\0";
    TTavField& fi = grid.Column(1)->Field;
    fi.SetIntArray(ints);
    fi.SetStride(2);
    TTavField& ff = grid.Column(2)->Field;
    ff.SetDoubleArray(floats);
    ff.SetStride(1);
    ff.SetDisplayFormat(QStringLiteral("0.00;-0.00;0.00"));
    TTavField& ft = grid.Column(3)->Field;
    ft.SetStringArray(texts);
    ft.SetStride(4);
    TTavField& fn = grid.Column(4)->Field;
    fn.SetKind(6);

    // An unbound field takes a default name from its column position.
    EXPECT_EQ(fi.FieldName, QStringLiteral("Field1"));
    EXPECT_EQ(fi.GetKind(), 5);
    struct Case { int record; QString intText, floatText, floatDisplay, text, number; };
    // A zero element reads back as empty text, yet its display format still renders it, so 0.0
    // shows as the formatted zero.
    const Case cases[] = {
        {0, "5", "", velm::FormatFloat("0.00;-0.00;0.00", 0.0), "ab", "1"},
        {1, "", QLocale().toString(2.5), velm::FormatFloat("0.00;-0.00;0.00", 2.5), "cd", "2"},
    };
    for (const Case& c : cases) {
        grid.RecordIndex = c.record;
        EXPECT_EQ(fi.GetText(), c.intText) << c.record;
        EXPECT_EQ(fi.GetDisplayText(), c.intText) << c.record;
        EXPECT_EQ(ff.GetText(), c.floatText) << c.record;
        EXPECT_EQ(ff.GetDisplayText(), c.floatDisplay) << c.record;
        EXPECT_EQ(ft.GetText(), c.text) << c.record;
        // The numbering column reads record plus one, so records 0 and 1 show "1" and "2".
        EXPECT_EQ(fn.GetText(), c.number) << c.record;
    }
    // Integer display formats are printf-style; anything but one integer conversion prints the number.
    grid.RecordIndex = 0;
    struct Format { const char* format; const char* shown; };
    // "%%" yields a percent sign, while "%s" and two conversions fall back to the bare number "5".
    for (const Format& f : {Format{"%05ld", "00005"}, Format{"№ %d%%", "№ 5%"}, Format{"%s", "5"}, Format{"%d %d", "5"}}) {
        fi.SetDisplayFormat(QString::fromUtf8(f.format));
        EXPECT_EQ(fi.GetDisplayText(), QString::fromUtf8(f.shown)) << f.format;
    }
    // Writing converts; a text that is no number raises and keeps the element.
    qint32 editable[] = {1, 2};
    fi.SetIntArray(editable);
    fi.SetStride(1);
    grid.RecordIndex = 1;
    fi.SetText(QStringLiteral("42"));
    EXPECT_EQ(editable[1], 42);
    EXPECT_THROW(fi.SetText(QStringLiteral("x")), std::invalid_argument);
    EXPECT_EQ(editable[1], 42);
    // Clearing writes zero into the array element itself, not only the shown text.
    fi.Clear();
    EXPECT_EQ(editable[1], 0);
}

// A span of (3,1) set at (2,1) covers columns 2 to 5 over rows 0 and 1, which any covered cell
// such as (4,0) reports; a span of (0,0) turns every cell back into its own box.
TEST(GridModel, MergeUndoAndSpans) {
    TTavDBGrid grid;
    grid.SetColCount(10);
    grid.SetFixedRows(2);
    TTavHeader& h = grid.Header;
    h.MergeCells(2, 1, QPoint(3, 1));
    EXPECT_EQ(h.GetCellSpan(2, 1), QPoint(3, 1));
    EXPECT_EQ(grid.GetHeaderCell(4, 0)->FirstCol, 2);
    EXPECT_EQ(grid.GetHeaderCell(4, 0)->LastRow, 1);
    h.MergeCells(2, 1, QPoint(0, 0));
    for (int r = 0; r <= 1; ++r)
        for (int c = 2; c <= 5; ++c) {
            const TTavHeaderColumn* cell = grid.GetHeaderCell(c, r);
            EXPECT_EQ(QRect(QPoint(cell->FirstCol, cell->FirstRow), QPoint(cell->LastCol, cell->LastRow)),
                      QRect(QPoint(c, r), QPoint(c, r)))
                << c << "," << r;
        }
    h.MergeCells(5, 0, QPoint(4, 0));
    EXPECT_EQ(h.GetCellSpan(5, 0), QPoint(4, 0));
    EXPECT_EQ(h.GetCellSpan(7, 0), QPoint(2, 0));   // a covered cell: anchor's first column, own last
}

// With three fixed rows the caption row is the last one, 2. Setting the same column count keeps
// the columns, while a new count rebuilds them with an empty caption, Index equal to position and
// Alignment 0.
TEST(GridModel, ColCountAndFixedRowsRebuildOnlyOnChange) {
    TTavDBGrid grid;
    grid.SetColCount(4);
    grid.SetFixedRows(3);
    EXPECT_EQ(grid.Header.CaptionRow, 2);
    grid.Column(2)->Field.SetCaption(QStringLiteral("kept"));
    grid.SetColCount(4);
    EXPECT_EQ(grid.Column(2)->Field.GetCaption(), QStringLiteral("kept"));
    grid.SetColCount(5);
    EXPECT_TRUE(grid.Column(2)->Field.GetCaption().isEmpty());
    EXPECT_EQ(grid.Column(2)->Field.Index, 2);
    EXPECT_EQ(grid.Column(2)->Field.Alignment, 0);
}

// Without a data source the footer records its row count but creates no cells and adds no grid
// rows.
TEST(GridModel, FooterWithoutDataSourceHasNoCells) {
    TTavDBGrid grid;
    const int rows = grid.RowCount();
    grid.Footer.SetRowCount(1);
    EXPECT_EQ(grid.Footer.RowCount, 1);
    EXPECT_EQ(grid.Footer.FooterCells.rows(), 0);
    EXPECT_EQ(grid.RowCount(), rows);
}

// Hiding sets the width to -1; showing again derives it from DisplayWidth, here ZeroWidth times 7.
TEST(GridModel, VisibilitySetsWidthFromDisplayWidth) {
    TTavDBGrid grid;
    TTavField& f = grid.Column(1)->Field;
    f.SetDisplayWidth(7);
    f.SetVisible(false);
    EXPECT_EQ(grid.ColWidth(1), -1);
    f.SetVisible(true);
    EXPECT_EQ(grid.ColWidth(1), grid.ZeroWidth() * 7);
}

TEST(GridLayout, BufferCountFromClientHeight) {
    auto ds = makePlots(100);
    auto grid = makeGrid(600, 300);
    bindAll(*grid, *ds, 3);
    grid->SetRowHeight(0, 18);
    grid->SetRowHeight(1, 40);
    grid->SetRowHeight(2, 18);
    ASSERT_EQ(grid->viewport()->height(), 300);
    // The 76 pixels are the three header rows, 18 + 40 + 18; 219 / 19 is 11.5, truncated to 11.
    EXPECT_EQ(grid->Link.BufferCount(), 11);          // (300 - 76 - 5) / 19
    EXPECT_EQ(grid->RowCount(), 3 + 11);
    ScrollInfo bar = grid->VScrollInfo();
    EXPECT_TRUE(bar.Visible);
    EXPECT_EQ(bar.Min, 1);
    // With 100 records and a page of 11, the bar ends at 100 + 11 - 1 = 110.
    EXPECT_EQ(bar.Max, 110);
    EXPECT_EQ(bar.Page, 11);
    grid->Footer.SetRowCount(1);
    grid->LayoutRows();
    // The footer row takes another 18 pixels: 201 / 19 truncates to 10.
    EXPECT_EQ(grid->Link.BufferCount(), 10);          // (300 - 76 - 18 - 5) / 19
    EXPECT_EQ(grid->RowCount(), 3 + 10 + 1);

    grid->resize(600, 60);                            // too small for one record
    // The height left is negative here, yet at least one record is still buffered.
    EXPECT_EQ(grid->Link.BufferCount(), 1);
}

// A single record gives nothing to scroll, so the vertical bar stays hidden.
TEST(GridLayout, OneRecordShowsNoScrollBar) {
    auto ds = makePlots(1);
    auto grid = makeGrid();
    bindAll(*grid, *ds);
    EXPECT_FALSE(grid->VScrollInfo().Visible);
}
