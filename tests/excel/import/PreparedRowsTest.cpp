// Rows made ready on a thread of their own ahead of the row loop: the loop's outcome is the one
// of a row body run in turn, also when making a row ready fails.
#include "ImportTestSupport.h"
#include "excel/import/PreparedRows.h"
#include <gtest/gtest.h>
#include <stdexcept>

using namespace importtest;
using namespace velm::excel;

namespace {
struct Number {
    double value = 0;
};
}  // namespace

// A sheet of 3,000 numbers: every 100th row gets a note while it is made ready, and making row
// 2,500 ready fails. The rows before it are stored with their notes in order, the error ends the
// loop at that row, and nothing after it is stored.
TEST(PreparedRows, AnErrorMakingARowReadyEndsTheLoopThereAndKeepsTheRowsBefore) {
    ImportDb d;
    d.db.exec(QStringLiteral("CREATE TABLE Numbers (Row INTEGER, Value REAL)"));
    SheetData sheet;
    sheet.setText(0, 0, QStringLiteral("Число"));
    for (int r = 1; r < 3000; ++r) sheet.setNumber(r, 0, r * 0.5);
    ImportJob job;
    job.relations.push_back({1, QStringLiteral("Value")});
    Recorder rec;
    std::atomic<bool> cancel{false};
    LoadContext ctx(job, sheet, rec, cancel, d.db);
    velm::db::Statement insert = d.db.prepare(QStringLiteral("INSERT INTO Numbers VALUES (?, ?)"));
    const auto prepare = [&](int row, Number& n) {
        if (row == 2500) throw std::runtime_error("сбой чтения");
        if (row % 100 == 0) ctx.rowNote(row, QStringLiteral("отмечена"));
        n.value = *ctx.numberCell(row, job.relations[0]);
        return true;
    };
    const auto store = [&](int row, Number& n) {
        insert.reset();
        insert.bindInt64(1, row).bindReal(2, n.value).exec();
        return true;
    };
    try {
        ForEachPreparedRow<Number>(ctx, prepare, store, LoadContext::RowRerun::Allowed);
        FAIL() << "the error did not reach the caller";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "сбой чтения");
    }
    EXPECT_EQ(ctx.storedRows(), 2498);
    EXPECT_EQ(ctx.lastRow(), 2500);
    EXPECT_EQ(d.rows(QStringLiteral("SELECT COUNT(*), MIN(Row), MAX(Row), SUM(Value) FROM Numbers")),
              QStringList{QStringLiteral("2498|2|2499|1560625.5")});
    QStringList notes;
    for (int r = 100; r < 2500; r += 100) notes << QStringLiteral("Строка %1: отмечена").arg(r);
    EXPECT_EQ(rec.lines, notes);
}
