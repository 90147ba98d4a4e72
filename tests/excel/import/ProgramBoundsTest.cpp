// What the program itself takes for a workbook stays small whatever the workbook holds: cells take
// room only where they hold something, a text longer than a cell may bring is refused before it is
// gathered, shared strings that no cell names never come over, a row number outside the sheet
// stops the read, and the parser keeps nothing of the blanks between tags. Every file is made by
// the test; the peak is measured in this process, which is the program (the reader's parse runs in
// the reader program, except where the parser is driven here directly).
#include "ImportTestSupport.h"
#include "RawWorkbook.h"
#include "RefusedRowsBooks.h"
#include "excel/import/CellSink.h"
#include "excel/import/LoadContext.h"
#include "excel/import/WorkbookReader.h"
#include "excel/import/XlsxSheetXml.h"
#include <QFile>
#include <gtest/gtest.h>
#include <functional>
#include <string>

using namespace importtest;
using namespace velm::excel;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

const QByteArray kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// A figure of this process's memory in KiB from /proc/self/status ("VmHWM:", "VmRSS:").
long statusKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The megabytes `run` took at its peak beyond what the process held before it. The peak is first
// brought down to what the process holds (where the system allows it; else the figure is the growth
// of the process's own peak, which can only be smaller).
double peakMb(const std::function<void()>& run) {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const long before = statusKb(reset ? "VmRSS:" : "VmHWM:");
    run();
    return double(statusKb("VmHWM:") - before) / 1024.0;
}

QByteArray sheetXml(const QByteArray& rows) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + kMain + "\"><sheetData>" + rows +
           "</sheetData></worksheet>";
}

// The sheet's rows written by `rows`, deflated.
PartPieces sheetOf(const std::function<void(const std::function<void(std::string_view)>&)>& rows) {
    return [rows](const std::function<void(std::string_view)>& put) {
        put("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + kMain.toStdString() + "\"><sheetData>");
        rows(put);
        put("</sheetData></worksheet>");
    };
}

// Rows 2.. of plots: the cadastral number in A (a text in place), the area in B, and one value
// more in column `side` ("XFD", "ZZ").
std::function<void(const std::function<void(std::string_view)>&)> plotRows(int count, const std::string& side) {
    return [=](const std::function<void(std::string_view)>& put) {
        put("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Кадастровый номер</t></is></c>"
            "<c r=\"B1\" t=\"inlineStr\"><is><t>Площадь</t></is></c></row>");
        for (int r = 2; r <= count + 1; ++r) {
            const std::string n = std::to_string(r);
            put("<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>61:44:1:" + n + "</t></is></c><c r=\"B" + n +
                "\"><v>" + n + "</v></c><c r=\"" + side + n + "\"><v>7</v></c></row>");
        }
    };
}

// A table of `count` empty shared strings.
PartPieces emptyStrings(std::size_t count) {
    return [count](const std::function<void(std::string_view)>& put) {
        put("<sst xmlns=\"" + kMain.toStdString() + "\">");
        PutRepeated(put, "<si/>", count);
        put("</sst>");
    };
}

struct Bound {
    const char* name;
    std::vector<std::pair<QByteArray, QByteArray>> parts;
    std::vector<std::pair<QByteArray, PartPieces>> large;
    SheetPart part;        // what the program reads of the sheet
    QString refusal;       // the message, %1 the file; empty: the sheet is read
    int rows = 0;          // rows and columns of the sheet read
    int columns = 0;
    double mostMb = 0;     // the program's peak at most
};

QString readMessage(const QString& path, SheetPart part, int* rows, int* columns) {
    try {
        const SheetData sheet = ReadWorkbook(path, nullptr, part);
        *rows = sheet.rowCount();
        *columns = sheet.columnCount();
    } catch (const WorkbookError& e) {
        return e.text;
    }
    return {};
}

}  // namespace

// Each file of the table costs the program no more than its bound, read or refused.
TEST(ProgramBounds, EveryFileIsReadOrRefusedWithinItsBound) {
    const std::vector<Bound> bounds = {
        // 16 bytes per column up to the last one of every row: 537 MB for these 17 KB.
        {"2,000 rows with a number in the last column", {}, {{"xl/worksheets/sheet1.xml", sheetOf(plotRows(2000, "XFD"))}},
         {}, {}, 2001, 16384, 16},
        // Copied whole twice on its way: 1.86 GB for 900 MB.
        {"one shared string of 64 MB",
         {},
         {{"xl/sharedStrings.xml",
           [](const std::function<void(std::string_view)>& put) {
               put("<sst xmlns=\"" + kMain.toStdString() + "\"><si><t>");
               PutRepeated(put, "a", std::size_t(64) << 20);
               put("</t></si></sst>");
           }}},
         {}, s("Файл \"%1\" не прочитан: текст №1 общей таблицы текстов длиннее 1 МБ."), 0, 0, 16},
        // Every string of the table came over, 16 bytes each in the program: 1.07 GB for 7·10⁷; then
        // the reader kept them all (546 MB, 44 s), though no sheet of a few bytes could name them.
        {"10,000,000 empty shared strings",
         {{"xl/worksheets/sheet1.xml", sheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>")}},
         {{"xl/sharedStrings.xml", emptyStrings(10000000)}},
         {}, s("Файл \"%1\" не прочитан: в его общей таблице текстов больше текстов, чем могут назвать ячейки его листов."),
         0, 0, 16},
        // More strings than a sheet has rows, which the first sheet does not name but another could.
        {"2,000,000 empty shared strings and another sheet that could name them",
         {{"xl/worksheets/sheet1.xml", sheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>")}},
         {{"xl/sharedStrings.xml", emptyStrings(2000000)},
          {"xl/worksheets/sheet2.xml", sheetOf([](const std::function<void(std::string_view)>& put) {
               PutRepeated(put, "<row><c t=\"s\"><v>1999999</v></c></row>", 2000000);
           })}},
         {}, {}, 1, 1, 16},
        {"a text in place of 64 MB",
         {},
         {{"xl/worksheets/sheet1.xml", sheetOf([](const std::function<void(std::string_view)>& put) {
               put("<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>");
               PutRepeated(put, "ж", std::size_t(32) << 20);
               put("</t></is></c></row>");
           })}},
         {}, s("Файл \"%1\" не прочитан: значение ячейки A2 длиннее 1 МБ."), 0, 0, 16},
        // The preview of 100,000 plots with a side value each in column ZZ: 1.13 GB.
        {"the preview's rows of 100,000 plots with a value in column ZZ", {},
         {{"xl/worksheets/sheet1.xml", sheetOf(plotRows(100000, "ZZ"))}}, {100, 0}, {}, 100, 702, 16},
        // Row numbers that overflowed a signed integer in the reader.
        {"a row numbered 2147483648", {{"xl/worksheets/sheet1.xml", sheetXml("<row r=\"2147483648\"><c><v>1</v></c></row>")}},
         {}, {}, s("Файл \"%1\" не прочитан: номер строки «2147483648» вне листа (от 1 до 1048576)."), 0, 0, 16},
        {"a row numbered -9223372036854775808",
         {{"xl/worksheets/sheet1.xml", sheetXml("<row r=\"-9223372036854775808\"><c><v>1</v></c></row>")}}, {}, {},
         s("Файл \"%1\" не прочитан: номер строки «-9223372036854775808» вне листа (от 1 до 1048576)."), 0, 0, 16},
        {"a row past the sheet's last",
         {{"xl/worksheets/sheet1.xml", sheetXml("<row r=\"1048577\"><c><v>1</v></c></row>")}}, {}, {},
         s("Файл \"%1\" не прочитан: номер строки «1048577» вне листа (от 1 до 1048576)."), 0, 0, 16},
    };
    TestDir dir;
    for (const Bound& b : bounds) {
        SCOPED_TRACE(b.name);
        const QString path = dir.file(QStringLiteral("граница.xlsx"));
        WriteWorkbookParts(path, b.parts, b.large);
        int rows = 0, columns = 0;
        QString message;
        const double mb = peakMb([&] { message = readMessage(path, b.part, &rows, &columns); });
        EXPECT_EQ(message, b.refusal.isEmpty() ? QString() : b.refusal.arg(path));
        EXPECT_EQ(rows, b.rows);
        EXPECT_EQ(columns, b.columns);
        EXPECT_LT(mb, b.mostMb);
    }
}

// The import of plots whose rows reach the sheet's last column: every plot stored, the program's
// own peak a few megabytes (537 MB for 2,000 such rows, 2.1 GB for 8,000).
TEST(ProgramBounds, PlotsWithAValueInTheLastColumnAreStoredInLittleMemory) {
    for (const bool mapped : {true, false}) {
        SCOPED_TRACE(mapped ? "the last column mapped" : "the last column not mapped");
        ImportDb d;
        const QString path = d.dir.file(QStringLiteral("XFD.xlsx"));
        WriteWorkbookParts(path, {}, {{"xl/worksheets/sheet1.xml", sheetOf(plotRows(8000, "XFD"))}});
        ImportJob job;
        job.kind = ImportKind::Parcels;
        job.fileName = path;
        job.relations = {{1, "CadastralNo2"}, {2, "Area"}};
        if (mapped) job.relations.push_back({16384, "InnerArea"});
        Recorder rec;
        ImportOutcome out;
        const double mb = peakMb([&] { out = d.run(job, rec); });
        EXPECT_EQ(out.storedRows, 8000);
        EXPECT_TRUE(out.failure.isEmpty()) << out.failure.toStdString();
        EXPECT_LT(mb, 64);
        EXPECT_EQ(d.rows(s("SELECT COUNT(*), SUM(Area) FROM Parcels")), QStringList{s("8000|32012000")});
    }
}

// A region's plots keep their own names and addresses: shared strings each named by one cell. The
// program holds what its cells share, not every string of the table, and lets go of a row's texts
// with the row: its peak does not follow the rows, while a text every row shares is kept once.
TEST(ProgramBounds, TextsNamedByOneCellLeaveWithTheirRows) {
    constexpr int kPlots = 150000;
    const std::string padding(240, 'x');
    ImportDb d;
    const QString path = d.dir.file(QStringLiteral("names.xlsx"));
    // String 0 is the use every plot shares; string 2k+1 is plot k's number, 2k+2 its name.
    const PartPieces strings = [&](const std::function<void(std::string_view)>& put) {
        put("<sst xmlns=\"" + kMain.toStdString() + "\"><si><t>Пашня</t></si>");
        for (int k = 0; k < kPlots; ++k) {
            const std::string n = std::to_string(k + 1);
            put("<si><t>61:44:7:" + n + "</t></si><si><t>Участок " + n + " " + padding + "</t></si>");
        }
        put("</sst>");
    };
    const PartPieces sheet = sheetOf([&](const std::function<void(std::string_view)>& put) {
        put("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Номер</t></is></c></row>");
        for (int k = 0; k < kPlots; ++k) {
            const std::string r = std::to_string(k + 2);
            put("<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"s\"><v>" + std::to_string(2 * k + 1) + "</v></c><c r=\"B" + r +
                "\"><v>3</v></c><c r=\"C" + r + "\" t=\"s\"><v>" + std::to_string(2 * k + 2) + "</v></c><c r=\"D" + r +
                "\" t=\"s\"><v>0</v></c></row>");
        }
    });
    WriteWorkbookParts(path, {}, {{"xl/sharedStrings.xml", strings}, {"xl/worksheets/sheet1.xml", sheet}});
    ImportJob job;
    job.kind = ImportKind::Parcels;
    job.fileName = path;
    job.relations = {{1, "CadastralNo2"}, {2, "Area"}, {3, "Name"}, {4, "Utilization"}};
    Recorder rec;
    ImportOutcome out;
    const double mb = peakMb([&] { out = d.run(job, rec); });
    EXPECT_TRUE(out.failure.isEmpty()) << out.failure.toStdString();
    EXPECT_EQ(out.storedRows, kPlots);
    // The table's strings are 38 MB as UTF-8; held whole, with a row's place kept for every row,
    // they took the program to about 147 MB, against 50-70 MB now. A sanitizer keeps what is freed
    // aside for a while (223 MB here under the address sanitizer): its peak says nothing of these.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    (void)mb;
#else
    EXPECT_LT(mb, 96);
#endif
    qint64 nameLetters = 0;
    for (int k = 1; k <= kPlots; ++k) nameLetters += 8 + QString::number(k).size() + 1 + qint64(padding.size());
    EXPECT_EQ(d.rows(s("SELECT COUNT(*), COUNT(DISTINCT Name), SUM(LENGTH(Name)) FROM Parcels "
                       "WHERE Utilization = 'Пашня'")),
              QStringList{s("%1|%1|%2").arg(kPlots).arg(nameLetters)});
    EXPECT_EQ(d.rows(s("SELECT CadastralNo2, Name FROM Parcels WHERE CadastralNo2 = '61:44:7:150000'")),
              QStringList{s("61:44:7:150000|Участок 150000 ") + QString::fromStdString(padding)});
}

namespace {
struct NoCells : CellSink {
    int calls = 0;
    void addSharedString(std::string_view) override { ++calls; }
    void setSharedString(int, int, std::uint32_t) override { ++calls; }
    void setText(int, int, const QString&) override { ++calls; }
    void setNumber(int, int, double) override { ++calls; }
    void setBool(int, int, bool) override { ++calls; }
};
}  // namespace

// A run of blanks between tags gathered until the next tag: 1.01 GB in the reader for 900 MB.
TEST(ProgramBounds, BlanksBetweenTagsAreNotKeptByTheSheetParser) {
    NoCells sink;
    WorksheetXml parser(sink);
    const std::string head = "<worksheet xmlns=\"" + kMain.toStdString() + "\"><sheetData><row r=\"2\"><c r=\"A2\">";
    const double mb = peakMb([&] {
        parser.feed(head.data(), head.size());
        PutRepeated([&](std::string_view piece) { parser.feed(piece.data(), piece.size()); }, " \n\t", std::size_t(24) << 20);
        const std::string tail = "<v>5</v></c></row></sheetData></worksheet>";
        parser.feed(tail.data(), tail.size());
        parser.finish();
    });
    EXPECT_EQ(sink.calls, 1);
    EXPECT_LT(mb, 16);
}

// Workbooks whose every row is refused: a line per row, each naming its column by the title the
// header row holds. The protocol quotes a title cut to a hundred letters and hands on its first
// and its last lines only, counting those between in a line before the last ones; the program's peak follows neither the title
// nor the rows (a title of 500,000 letters over 1,000 rows took 997 MB, 10^6 refused rows of one
// text 577 MB). The rows are a tenth of the sizes bench_import_dialog measures.
TEST(ProgramBounds, RefusedRowsKeepTheProtocolShortAndThePeakSmall) {
    const int kept = ImportJob::kProtocolLines;
    for (const RefusedRowsBook& book : RefusedRowsBooks(0.1)) {
        SCOPED_TRACE(book.name);
        ImportDb d;
        const QString path = d.dir.file(QStringLiteral("отказы.xlsx"));
        WriteRefusedRowsBook(path, book);
        ImportJob job;
        job.kind = ImportKind::Parcels;
        job.fileName = path;
        job.relations = RefusedRowsPairs(book);
        Recorder rec;
        ImportOutcome out;
        const double mb = peakMb([&] { out = d.run(job, rec); });
        EXPECT_TRUE(out.failure.isEmpty()) << out.failure.toStdString();
        EXPECT_EQ(out.storedRows, 0);
        EXPECT_EQ(EndOfLoadLine(job, out), s("Сохранено строк: 0, пропущено строк: %1, обновлено участков: 0, добавлено "
                                             "участков: 0").arg(book.rows));
        const QString title = book.titleChars > kQuotedChars ? QString(kQuotedChars, QChar(u'Ж')) + QChar(0x2026)
                                                             : QString(book.titleChars, QChar(u'Ж'));
        ASSERT_FALSE(rec.lines.isEmpty());
        EXPECT_EQ(rec.lines.first(), s("Строка 2 пропущена, cтолбец \"%1\": содержит неверный кадастровый номер").arg(title));
        const int tail = ImportJob::kProtocolTailLines;
        const auto refused = [&](int row) {
            return s("Строка %1 пропущена, cтолбец \"%2\": содержит неверный кадастровый номер").arg(row).arg(title);
        };
        if (book.rows > kept + tail) {
            // The first lines, the count of those between and the last lines.
            ASSERT_EQ(rec.lines.size(), kept + 1 + tail);
            EXPECT_EQ(rec.lines.at(kept - 1), refused(kept + 1));
            EXPECT_EQ(rec.lines.at(kept),
                      s("Не показано строк протокола: %1 (протокол показывает не более %2 строк)").arg(book.rows - kept - tail).arg(kept));
            EXPECT_EQ(rec.lines.at(kept + 1), refused(book.rows + 2 - tail));
            EXPECT_EQ(rec.lines.last(), refused(book.rows + 1));
        } else {
            EXPECT_EQ(rec.lines.size(), book.rows);
        }
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        (void)mb;
#else
        EXPECT_LT(mb, 48);
#endif
    }
}
