// The reader program's records and their replay in this process: whatever pieces the pipe cuts
// them into, every call arrives whole and in order, and the rows before a row limit are replayed
// whole before any cell of a row past it. A sheet brought while it is read gives its rows whole,
// and ends as its read does: read, damaged, out of order or cancelled.
#include "ImportTestSupport.h"
#include "RawWorkbook.h"
#include "excel/import/CellSink.h"
#include "excel/import/IsolatedSheetRead.h"
#include "excel/import/SheetStream.h"
#include <QFile>
#include <gtest/gtest.h>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>

using namespace velm::excel;
using namespace importtest;

namespace {

// Every call the sink receives as one line, with the row first for the cells.
struct Calls : CellSink {
    QStringList lines;
    std::vector<int> rows;  // of each line; -1 for a shared string
    void add(int row, const QString& line) {
        rows.push_back(row);
        lines << line;
    }
    void addSharedString(std::string_view utf8) override {
        add(-1, QStringLiteral("shared ") + QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
    }
    void setSharedString(int row, int column, std::uint32_t index) override {
        add(row, QStringLiteral("ref %1 %2 %3").arg(row).arg(column).arg(index));
    }
    void setText(int row, int column, const QString& s) override {
        add(row, QStringLiteral("text %1 %2 %3").arg(row).arg(column).arg(s));
    }
    void setUtf8Text(int row, int column, std::string_view utf8) override {
        add(row, QStringLiteral("utf8 %1 %2 %3").arg(row).arg(column).arg(QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))));
    }
    void setNumber(int row, int column, double value) override {
        add(row, QStringLiteral("number %1 %2 %3").arg(row).arg(column).arg(value, 0, 'g', 17));
    }
    void setDate(int row, int column, double day) override {
        add(row, QStringLiteral("date %1 %2 %3").arg(row).arg(column).arg(day, 0, 'g', 17));
    }
    void setBool(int row, int column, bool value) override {
        add(row, QStringLiteral("bool %1 %2 %3").arg(row).arg(column).arg(value));
    }
};

// A record of every kind, texts shorter and longer than the pieces below, rows of several cells.
void sendEveryKind(CellSink& s) {
    s.addSharedString("общая строка");
    s.setSharedString(0, 0, 0);
    s.setText(0, 1, QStringLiteral("текст"));
    s.setUtf8Text(0, 2, "свой текст");
    s.setNumber(1, 0, 0.1 + 0.2);
    s.setDate(1, 1, 45000.25);
    s.setBool(1, 2, true);
    std::string longShared(300, 'a');
    longShared += "ё";
    s.addSharedString(longShared);
    s.setSharedString(2, 0, 1);
    s.setUtf8Text(2, 1, std::string(500, 'b'));
    s.setText(2, 2, QString(200, QChar(0x0416)));
    s.setBool(3, 5, false);
    s.setNumber(7, 0, -1e300);
}

// The bytes ServeSheetRead sends for the calls of `send`.
std::string recordsOf(const std::function<void(CellSink&)>& send) {
    std::FILE* file = std::tmpfile();
    ServeSheetRead(fileno(file), send);
    std::string bytes(std::size_t(::lseek(fileno(file), 0, SEEK_END)), '\0');
    ::pread(fileno(file), bytes.data(), bytes.size(), 0);
    std::fclose(file);
    return bytes;
}

// Replays `bytes` in pieces of `piece` bytes. At each stop at the row limit `check` is called and
// the limit raised by one row.
void replayInPieces(const std::string& bytes, std::size_t piece, RecordReplay& replay,
                    const std::function<void(int limit)>& check = {}) {
    int limit = 0;
    if (check) replay.setRowLimit(limit);
    for (std::size_t at = 0; at < bytes.size();) {
        std::string_view b = std::string_view(bytes).substr(at, piece);
        const std::size_t given = b.size();
        replay.take(b);
        at += given - b.size();
        if (replay.atLimit()) {
            check(limit);
            replay.setRowLimit(++limit);
        }
    }
}

const std::size_t kPieces[] = {1, 2, 3, 5, 8, 13, 64, 333, 1 << 20};

}  // namespace

TEST(SheetRecords, EveryKindCutIntoPiecesAnywhereReplaysWholeAndInOrder) {
    Calls expected;
    sendEveryKind(expected);
    const std::string bytes = recordsOf(sendEveryKind);
    for (const std::size_t piece : kPieces) {
        SCOPED_TRACE(piece);
        Calls got;
        RecordReplay replay(got);
        replayInPieces(bytes, piece, replay);
        EXPECT_TRUE(replay.sawEnd());
        EXPECT_EQ(got.lines, expected.lines);
    }
    // The reader's own message, cut anywhere too.
    const std::string failed = recordsOf([](CellSink& s) {
        s.setNumber(0, 0, 1);
        throw WorkbookError(QStringLiteral("лист повреждён: «кавычки»"));
    });
    for (const std::size_t piece : kPieces) {
        SCOPED_TRACE(piece);
        Calls got;
        RecordReplay replay(got);
        replayInPieces(failed, piece, replay);
        EXPECT_TRUE(replay.sawError());
        EXPECT_EQ(replay.error(), QStringLiteral("лист повреждён: «кавычки»"));
        EXPECT_EQ(got.lines, QStringList{QStringLiteral("number 0 0 1")});
    }
}

// The replay stops before the first cell of a row at the limit, wherever the pieces are cut: what
// has arrived of the rows before it (and the shared strings between) is replayed, nothing after.
TEST(SheetRecords, ARowLimitHoldsBackTheCellsOfLaterRowsOnly) {
    Calls expected;
    sendEveryKind(expected);
    const std::string bytes = recordsOf(sendEveryKind);
    for (const std::size_t piece : kPieces) {
        SCOPED_TRACE(piece);
        Calls got;
        RecordReplay replay(got);
        int stops = 0;
        replayInPieces(bytes, piece, replay, [&](int limit) {
            ++stops;
            std::size_t before = 0;  // the calls before the first cell at or past the limit
            while (before < expected.rows.size() && expected.rows[before] < limit) ++before;
            EXPECT_EQ(got.lines, expected.lines.mid(0, qsizetype(before))) << "limit " << limit;
        });
        EXPECT_EQ(stops, 8);  // rows 0 .. 7 held back in turn
        EXPECT_TRUE(replay.sawEnd());
        EXPECT_EQ(got.lines, expected.lines);
    }
}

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
        {"breaking off after many rows", PlotRowsXml(2, 3000) + "<row r=\"3001\"><c r=\"A3001\"><v>1", "", 2500,
         SheetStream::End::Failed,
         QStringLiteral("Файл \"%1\" не является книгой Excel или повреждён (XML обрывается в строке 1).").arg(path)},
        {"a row given again after rows handed on",
         PlotRowsXml(2, 2000) + "<row r=\"3\"><c r=\"B3\"><v>777</v></c></row>", "</sheetData></worksheet>", 1500,
         SheetStream::End::Disordered, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteRawXlsx(path, c.rows, c.tail);
        SheetData whole;
        if (c.end == SheetStream::End::Read) whole = ReadXlsxFile(path);
        Streamed s(path);
        const int brought = s.bringAll(whole);
        if (c.end == SheetStream::End::Read) EXPECT_EQ(brought, c.rowsBrought);
        else EXPECT_GE(brought, c.rowsBrought);  // the rows handed on before the fault showed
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

// A stream drained without its rows taken still ends as its read does.
TEST(SheetStream, ADrainedStreamEndsAsItsReadDoes) {
    TestDir dir;
    const QString path = dir.file(QStringLiteral("книга.xlsx"));
    WriteRawXlsx(path, PlotRowsXml(2, 5000) + "<row r=\"5001\"><c r=\"A5001\"><v>1", "");
    Streamed s(path);
    ASSERT_TRUE(s.stream.bring(s.sheet, 100));
    s.stream.drain();
    EXPECT_EQ(s.stream.end(), SheetStream::End::Failed);
    EXPECT_EQ(s.stream.error(),
              QStringLiteral("Файл \"%1\" не является книгой Excel или повреждён (XML обрывается в строке 1).").arg(path));
}
