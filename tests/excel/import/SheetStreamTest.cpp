// A sheet brought while it is read gives its rows whole, and ends as its read does: read,
// damaged, out of order or cancelled, also when drained without its rows taken.
#include "ImportTestSupport.h"
#include "RawWorkbook.h"
#include "excel/import/SheetStream.h"
#include "excel/import/WorkbookReader.h"
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>

using namespace velm::excel;
using namespace importtest;

namespace {

// A sheet brought while it is read: the stream's reader on a thread of its own, as the import runs it.
struct Streamed {
    std::atomic<bool> cancel{false};
    SheetStream stream{cancel};
    SheetData sheet;
    std::thread reader;
    explicit Streamed(const QString& path) : reader([this, path] { stream.readXlsx(path); }) {}
    ~Streamed() {
        stream.stop();
        reader.join();
    }
    // Brings the rows one by one as a loader does: each row brought holds what the sheet read
    // whole holds in it.
    int bringAll(const SheetData& whole) {
        int row = 1;
        for (; stream.bring(sheet, row); ++row) {
            for (int c = 1; c <= 2; ++c)
                if (row <= whole.rowCount() && sheet.text(row, c) != whole.text(row, c)) {
                    ADD_FAILURE() << "row " << row << " column " << c;
                    return row;
                }
            sheet.releaseRows(row - 1, row - 1);
        }
        return row - 1;
    }
};

}  // namespace

TEST(SheetStream, RowsComeWholeAndTheStreamEndsAsTheReadDoes) {
    TestDir dir;
    const QString path = dir.file(QStringLiteral("книга.xlsx"));
    struct Case {
        const char* name;
        QByteArray rows, tail;
        int rowsBrought;
        SheetStream::End end;
        QString error;
    };
    const std::vector<Case> cases = {
        {"sound", PlotRowsXml(2, 3000), "</sheetData></worksheet>", 3000, SheetStream::End::Read, {}},
        {"with empty rows between", PlotRowsXml(2, 700) + PlotRowsXml(1900, 2000), "</sheetData></worksheet>", 2000,
         SheetStream::End::Read, {}},
        {"breaking off after many rows", PlotRowsXml(2, 3000) + "<row r=\"3001\"><c r=\"A3001\"><v>1", "", 0,
         SheetStream::End::Failed,
         QStringLiteral("Файл \"%1\" не является книгой Excel или повреждён (XML обрывается в строке 1).").arg(path)},
        {"a row given again after rows handed on",
         PlotRowsXml(2, 2000) + "<row r=\"3\"><c r=\"B3\"><v>777</v></c></row>", "</sheetData></worksheet>", 0,
         SheetStream::End::Disordered, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteRawXlsx(path, c.rows, c.tail);
        SheetData whole;
        if (c.end == SheetStream::End::Read) whole = ReadXlsxFile(path);
        Streamed s(path);
        const int brought = s.bringAll(whole);
        // How many rows were handed on before a fault showed depends on how far the reader got.
        if (c.end == SheetStream::End::Read) EXPECT_EQ(brought, c.rowsBrought);
        EXPECT_EQ(s.stream.end(), c.end);
        EXPECT_EQ(s.stream.error(), c.error);
    }
}

// A cancel while the sheet is brought ends the read (the reader program is stopped) as failed.
TEST(SheetStream, ACancelMidSheetEndsTheRead) {
    TestDir dir;
    const QString path = dir.file(QStringLiteral("книга.xlsx"));
    WriteRawXlsx(path, PlotRowsXml(2, 20000));
    Streamed s(path);
    ASSERT_TRUE(s.stream.bring(s.sheet, 1000));
    s.cancel = true;
    EXPECT_FALSE(s.stream.bring(s.sheet, 20000));
    EXPECT_EQ(s.stream.end(), SheetStream::End::Failed);
    s.stream.drain();
    EXPECT_EQ(s.stream.end(), SheetStream::End::Failed);
}

// A stream drained without its rows taken still ends as its read does. The sheet holds more rows
// than the stream queues, so that the reader is still on them when the first ones are taken.
TEST(SheetStream, ADrainedStreamEndsAsItsReadDoes) {
    TestDir dir;
    const QString path = dir.file(QStringLiteral("книга.xlsx"));
    WriteRawXlsx(path, PlotRowsXml(2, 20000) + "<row r=\"20001\"><c r=\"A20001\"><v>1", "");
    Streamed s(path);
    ASSERT_TRUE(s.stream.bring(s.sheet, 100));
    s.stream.drain();
    EXPECT_EQ(s.stream.end(), SheetStream::End::Failed);
    EXPECT_EQ(s.stream.error(),
              QStringLiteral("Файл \"%1\" не является книгой Excel или повреждён (XML обрывается в строке 1).").arg(path));
}
