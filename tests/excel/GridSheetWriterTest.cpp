// The sheet a grid export writes, read back from the file: merged header cells, footer after
// the last written row, numbers as numbers in their formats, row limits, cancel and failures.
#include "SheetReadBack.h"
#include "TempDir.h"
#include "excel/export/ExportFile.h"
#include "excel/export/ExportFileNames.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace velm::excel;

namespace {

// Two header rows: "Район" spans both rows of column 0; "Стоимость" spans columns 1-2 of row 0
// (turned upright); row 1 numbers the columns. One footer row: "Итого" over columns 0-1
// aligned right, and a total in column 2.
SheetModel registerModel() {
    SheetModel m;
    m.columns = {{20, {}}, {12, QStringLiteral("#,##0.0#")}, {12, QStringLiteral("0.00")}};
    m.headerRows = 2;
    m.captionRow = 0;
    m.headerHeights = {30, 12};
    m.header = {{0, 0, 1, 0, QStringLiteral("Район")},
                {0, 1, 0, 2, QStringLiteral("Стоимость"), true},
                {1, 1, 1, 1, QStringLiteral("2")},
                {1, 2, 1, 2, QStringLiteral("3")}};
    m.footerRows = 1;
    m.footer = {{0, 0, 0, 1, QStringLiteral("Итого"), false, HorzAlign::Right}, {0, 2, 0, 2, QStringLiteral("99")}};
    return m;
}

std::vector<std::vector<QVariant>> rowsOf(int n) {
    std::vector<std::vector<QVariant>> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back({QStringLiteral("Район №%1").arg(i + 1), QVariant(1000.5 + i), i % 2 ? QVariant() : QVariant(qint64(i))});
    return rows;
}

class GridSheetWriterTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.file(QString::fromUtf8(name)); }
    TestDir dir;
};

}  // namespace

TEST_F(GridSheetWriterTest, HeaderMergesDataNumbersAndFooterLookLikeTheGrid) {
    for (bool constantMemory : {false, true}) {
        SCOPED_TRACE(constantMemory ? "constant memory" : "shared strings");
        const SheetModel model = registerModel();
        MemoryRowSource rows(rowsOf(3));
        ExportFileTask task;
        task.path = path(constantMemory ? "Реестр big.xlsx" : "Реестр.xlsx");
        task.model = &model;
        task.rows = &rows;
        task.constantMemoryCells = constantMemory ? 0 : 1'000'000;
        int calls = 0;
        task.callback = [&](int columns, int sheetRows, XlsxSheet& sheet) {
            ++calls;
            EXPECT_EQ(columns, 3);
            EXPECT_EQ(sheetRows, 6);
            sheet.freezePanes(2, 1);
        };
        const ExportFileResult r = ExportGridFile(task, {});
        ASSERT_EQ(r.status, ExportFileResult::Status::Written) << r.error.toStdString();
        EXPECT_EQ(r.dataRows, 3);
        EXPECT_EQ(r.nextRow, 3);
        EXPECT_EQ(calls, 1);

        const ReadSheet s = ReadXlsxSheet(task.path);
        EXPECT_EQ(s.merges, (QStringList{QStringLiteral("B1:C1"), QStringLiteral("A1:A2"), QStringLiteral("A6:B6")}));
        EXPECT_EQ(s.text(0, 0), QStringLiteral("Район"));
        EXPECT_EQ(s.text(0, 1), QStringLiteral("Стоимость"));
        EXPECT_EQ(s.rotationOfStyle.value(s.at(0, 1)->style), 90);
        EXPECT_TRUE(s.boldOfStyle.value(s.at(0, 0)->style));
        EXPECT_EQ(s.numberFormatOfStyle.value(s.at(1, 1)->style), QStringLiteral("@")) << "column numbers stay text";
        EXPECT_FALSE(s.at(1, 1)->number);
        EXPECT_EQ(s.text(2, 0), QStringLiteral("Район №1"));
        ASSERT_TRUE(s.at(3, 1) && s.at(3, 1)->number);
        EXPECT_EQ(s.text(3, 1), QStringLiteral("1001.5"));
        EXPECT_EQ(s.numberFormatOfStyle.value(s.at(3, 1)->style), QStringLiteral("#,##0.0#"));
        EXPECT_EQ(s.numberFormatOfStyle.value(s.at(2, 2)->style), QStringLiteral("0.00"));
        EXPECT_TRUE(s.at(3, 2) && s.at(3, 2)->text.isEmpty()) << "a null value is an empty cell";
        EXPECT_EQ(s.text(5, 0), QStringLiteral("Итого")) << "the footer follows the last data row";
        EXPECT_EQ(s.text(5, 2), QStringLiteral("99"));
        EXPECT_EQ(s.lastRow(), 5);
        EXPECT_EQ(s.autoFilter, QStringLiteral("A2:C2")) << "the filter sits on the last header row";
        EXPECT_TRUE(s.header.contains(QStringLiteral("Страница &P")));
    }
}

TEST_F(GridSheetWriterTest, AnXlsFileTakesAtMostTheRowLimitAndTellsWhereTheNextStarts) {
    // Without a conversion: the limit applies to the rows, checked on the sheet the worker
    // writes before converting (the conversion itself is covered by the page tests).
    const SheetModel model = registerModel();
    MemoryRowSource rows(rowsOf(kXlsRowLimit + 5));
    XlsxWorkbook book(path("limit.xlsx"), {});
    const GridSheetResult r = WriteGridSheet(book.addSheet(), model, rows, 3, kXlsRowLimit, nullptr, {}, {});
    ASSERT_TRUE(book.close());
    EXPECT_EQ(r.dataRows, kXlsRowLimit);
    EXPECT_EQ(r.sheetRows, 2 + kXlsRowLimit + 1);
    MemoryRowSource rest(rowsOf(kXlsRowLimit + 5));
    XlsxWorkbook second(path("rest.xlsx"), {});
    const GridSheetResult r2 = WriteGridSheet(second.addSheet(), model, rest, 3 + kXlsRowLimit, kXlsRowLimit, nullptr, {}, {});
    ASSERT_TRUE(second.close());
    EXPECT_EQ(r2.dataRows, 2) << "the second file takes the records the first left";
    const ReadSheet s = ReadXlsxSheet(path("rest.xlsx"));
    EXPECT_EQ(s.text(2, 0), QStringLiteral("Район №%1").arg(kXlsRowLimit + 4));
    EXPECT_EQ(s.text(4, 0), QStringLiteral("Итого"));
}

TEST_F(GridSheetWriterTest, CancelKeepsTheRowsWrittenWithTheFooterRightAfterThem) {
    const SheetModel model = registerModel();
    MemoryRowSource rows(rowsOf(50));
    std::atomic<bool> cancel{false};
    ExportFileTask task;
    task.path = path("cancel.xlsx");
    task.model = &model;
    task.rows = &rows;
    task.cancel = &cancel;
    bool called = false;
    task.callback = [&](int, int, XlsxSheet&) { called = true; };
    // The user presses "Отмена" while the 8th row is under way.
    const ExportFileResult r = ExportGridFile(task, [&](int position, int, const QString&) {
        if (position == 8) cancel = true;
    });
    ASSERT_EQ(r.status, ExportFileResult::Status::Cancelled);
    EXPECT_EQ(r.dataRows, 8) << "the row under way is finished";
    EXPECT_FALSE(called) << "the page's layout step is not reached";
    const ReadSheet s = ReadXlsxSheet(task.path);
    EXPECT_EQ(s.text(9, 0), QStringLiteral("Район №8"));
    EXPECT_EQ(s.text(10, 0), QStringLiteral("Итого"));
    EXPECT_EQ(s.lastRow(), 10);
    EXPECT_TRUE(s.header.isEmpty()) << "the page header of the unreached steps is left out";
}

TEST_F(GridSheetWriterTest, AFailedSaveIsAnErrorAndLeavesNoFile) {
    const SheetModel model = registerModel();
    struct Case { const char* name; QString target; bool hideOffice; };
    const Case cases[] = {
        {"read-only file system", QStringLiteral("/proc/Реестр.xlsx"), false},
        {"missing folder", dir.file(QStringLiteral("none/Реестр.xlsx")), false},
        {"no office program to convert", dir.file(QStringLiteral("Реестр.ods")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray savedPath = qgetenv("PATH");
        if (c.hideOffice) qputenv("PATH", "/nonexistent");
        MemoryRowSource rows(rowsOf(3));
        ExportFileTask task;
        task.path = c.target;
        task.model = &model;
        task.rows = &rows;
        const ExportFileResult r = ExportGridFile(task, {});
        qputenv("PATH", savedPath);
        EXPECT_EQ(r.status, ExportFileResult::Status::Failed);
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(task.path));
    }
    EXPECT_TRUE(QDir(dir.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << "no work folder is left behind";
}
