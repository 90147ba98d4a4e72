// A sheet stored while it is read lets go of the rows stored: what is left reads as before, the
// rows let go of read as empty, and the sheet goes on taking blocks of rows after them.
#include "excel/import/SheetData.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <deque>
#include <random>
#include <vector>

using velm::excel::SheetData;

namespace {
QString u(const char* t) { return QString::fromUtf8(t); }

// Row r (1-based) of a block made the way the stream makes one: a text in place, a text kept as
// UTF-8, a number.
void fillRow(SheetData& block, int row0, int r) {
    block.setText(row0, 0, u("участок %1").arg(r));
    block.setUtf8Text(row0, 1, (u("адрес %1").arg(r)).toStdString());
    block.setNumber(row0, 2, r);
}
}  // namespace

TEST(SheetData, RowsLetGoOfLeaveButTheHeaderAndTheRowsHeldReadAsBefore) {
    SheetData sheet;
    sheet.setText(0, 0, u("Кадастровый номер"));
    sheet.setUtf8Text(0, 1, u("Адрес").toStdString());
    // Blocks of 100 rows, rows 2..1001; rows are let go of as the store would, up to 900.
    for (int first = 2; first <= 1001; first += 100) {
        SheetData block;
        for (int r = first; r < first + 100; ++r) fillRow(block, r - first, r);
        sheet.appendBlock(std::move(block), first - 1);
        if (first > 200) sheet.releaseRows(first - 200, first - 101);
    }
    sheet.releaseRows(802, 900);
    EXPECT_EQ(sheet.rowCount(), 1001);
    EXPECT_EQ(sheet.columnCount(), 3);
    struct Case {
        int row;
        QString a, b, c;
    };
    for (const Case& c : {Case{1, u("Кадастровый номер"), u("Адрес"), {}}, Case{2, {}, {}, {}}, Case{900, {}, {}, {}},
                          Case{901, u("участок 901"), u("адрес 901"), u("901")},
                          Case{1001, u("участок 1001"), u("адрес 1001"), u("1001")}, Case{1002, {}, {}, {}}}) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(sheet.text(c.row, 1), c.a);
        EXPECT_EQ(sheet.text(c.row, 2), c.b);
        EXPECT_EQ(sheet.text(c.row, 3), c.c);
        EXPECT_EQ(sheet.isEmpty(c.row, 1), c.a.isEmpty());
    }
    // A block after the rows let go of lands after them.
    SheetData block;
    fillRow(block, 0, 1002);
    sheet.appendBlock(std::move(block), 1001);
    EXPECT_EQ(sheet.text(1002, 2), u("адрес 1002"));
    EXPECT_EQ(sheet.rowCount(), 1002);
    // A sheet cleared starts again from its first row.
    sheet.clear();
    EXPECT_EQ(sheet.rowCount(), 0);
    sheet.setUtf8Text(0, 0, "x");
    EXPECT_EQ(sheet.text(1, 1), u("x"));
}

// Rows let go of come back as the room of the rows of later blocks, as the stream hands them
// back to its reader: a row filled in such room holds its own cells only, and the room kept is
// bounded (a long row's is let go of).
TEST(SheetData, RowsLetGoOfMakeRoomForLaterBlocksAndNoMore) {
    SheetData sheet;
    SheetData::SpareRows spare;
    int taken = 0;
    for (int first = 1; first <= 3000; first += 500) {
        SheetData block;
        block.addSpareRows(std::move(spare));
        for (int r = first; r < first + 500; ++r) {
            // Every third row holds its number alone: no cell of a row before it may show.
            if (r % 3 == 0)
                block.setNumber(r - first, 2, r);
            else
                fillRow(block, r - first, r);
        }
        sheet.appendBlock(std::move(block), first - 1);
        if (first > 1) sheet.releaseRows(first - 500, first - 1);
        spare = sheet.takeSpareRows();
        taken += static_cast<int>(spare.rows.size());
        EXPECT_LE(spare.rows.size(), SheetData::kMaxSpareRows);
    }
    EXPECT_GT(taken, 0);
    for (int r = 2501; r <= 3000; ++r) {
        SCOPED_TRACE(r);
        ASSERT_EQ(sheet.text(r, 1), r % 3 == 0 ? QString() : u("участок %1").arg(r));
        ASSERT_EQ(sheet.text(r, 2), r % 3 == 0 ? QString() : u("адрес %1").arg(r));
        ASSERT_EQ(sheet.text(r, 3), QString::number(r));
    }
    // The room of a row longer than a spare row keeps is not kept.
    SheetData wide;
    for (int c = 0; c < static_cast<int>(SheetData::kMaxSpareCells) + 1; ++c) wide.setNumber(0, c, c);
    wide.setNumber(1, 0, 1);
    wide.releaseRows(1, 2);
    EXPECT_EQ(wide.takeSpareRows().rows.size(), 1u);
}

// The rows of a sheet come at the end and leave at the front, in chunks: whatever the steps, the
// rows held read as those of a plain double-ended queue given the same steps, a row keeps its
// place while others come and go, and a copy or a move holds the same rows.
TEST(RowQueue, HoldsTheRowsAPlainQueueHoldsWhateverTheSteps) {
    using Row = std::vector<int>;
    velm::excel::RowQueue<Row> rows;
    std::deque<Row> plain;
    std::mt19937 random(11);
    int next = 0;
    const auto same = [&] {
        ASSERT_EQ(rows.size(), plain.size());
        ASSERT_EQ(rows.empty(), plain.empty());
        for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(rows[i], plain[i]) << i;
    };
    for (int step = 0; step < 20000; ++step) {
        switch (random() % 8) {
        case 0:
        case 1:
        case 2:
            rows.push_back(Row{next});
            plain.push_back(Row{next});
            ++next;
            break;
        case 3: {
            // A row filled stays where it is while rows come after it.
            rows.emplace_back();
            plain.emplace_back();
            Row* filled = &rows[rows.size() - 1];
            filled->push_back(next);
            plain.back().push_back(next++);
            for (int k = 0; k < 300; ++k) {
                rows.emplace_back();
                plain.emplace_back();
            }
            ASSERT_EQ(filled, &rows[rows.size() - 301]);
            break;
        }
        case 4: {
            const std::size_t more = plain.size() + random() % 600;
            rows.resize(more);
            plain.resize(more);
            break;
        }
        default: {
            const std::size_t leave = std::min<std::size_t>(plain.size(), random() % 400);
            for (std::size_t k = 0; k < leave; ++k) {
                ASSERT_EQ(rows.front(), plain.front());
                rows.pop_front();
                plain.pop_front();
            }
        }
        }
        if (step % 500 == 0) {
            same();
            const velm::excel::RowQueue<Row> copy = rows;
            ASSERT_EQ(copy.size(), plain.size());
            for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(copy[i], plain[i]);
            velm::excel::RowQueue<Row> moved = std::move(rows);
            ASSERT_TRUE(rows.empty());
            rows = std::move(moved);
        }
    }
    same();
    rows.clear();
    EXPECT_TRUE(rows.empty());
    rows.push_back(Row{1});
    EXPECT_EQ(rows[0], Row{1});
}
