// The workbook is parsed in a child process: whatever the parser does there, this process gets
// the cells it sent, then either the end of the sheet or the damaged-file error naming the file.
#include "ImportTestSupport.h"
#include "excel/import/CellSink.h"
#include "excel/import/IsolatedXlsxRead.h"
#include "excel/import/SheetStream.h"
#include "RawWorkbook.h"
#include <QFile>
#include <gtest/gtest.h>
#include <csignal>
#include <functional>
#include <new>
#include <thread>
#include <unistd.h>

using namespace velm::excel;
using namespace importtest;

namespace {

// Every call the sink receives, as one line.
struct RecordingSink : CellSink {
    QStringList calls;
    void addSharedString(std::string_view utf8) override {
        calls << QStringLiteral("shared %1").arg(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
    }
    void setSharedString(int row, int column, std::uint32_t index) override {
        calls << QStringLiteral("ref %1 %2 %3").arg(row).arg(column).arg(index);
    }
    void setText(int row, int column, const QString& s) override {
        calls << QStringLiteral("text %1 %2 %3").arg(row).arg(column).arg(s);
    }
    void setNumber(int row, int column, double value) override {
        calls << QStringLiteral("number %1 %2 %3").arg(row).arg(column).arg(value, 0, 'g', 17);
    }
    void setBool(int row, int column, bool value) override {
        calls << QStringLiteral("bool %1 %2 %3").arg(row).arg(column).arg(value);
    }
};

// The first cells every child reader below sends before it ends its own way.
void sendFirstCells(CellSink& sink) {
    sink.addSharedString("Кадастровый номер");
    sink.setSharedString(0, 0, 0);
    sink.setNumber(1, 1, 0.1 + 0.2);
}
const QStringList kFirstCells = {QStringLiteral("shared Кадастровый номер"), QStringLiteral("ref 0 0 0"),
                                 QStringLiteral("number 1 1 0.30000000000000004")};

QString damaged(const QString& path, const QString& reason) {
    return QStringLiteral("Файл \"%1\" не является книгой Excel или повреждён (%2).").arg(path, reason);
}

// The message of the WorkbookError the read throws.
QString errorOf(const std::function<void()>& read) {
    try {
        read();
    } catch (const WorkbookError& e) {
        return e.text;
    }
    return QStringLiteral("(no error)");
}

// Any existing file will do: the child readers below do not open it.
QString someFile(TestDir& dir) {
    const QString path = dir.file(QStringLiteral("книга.xlsx"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("PK");
    return path;
}

}  // namespace

// A sheet that breaks off inside a CDATA section makes the parser fail an assertion and abort:
// read in this process, that took the whole program down.
TEST(IsolatedXlsxRead, AWorkbookThatMakesTheParserAbortGivesTheDamagedFileError) {
    TestDir dir;
    const QString path = dir.file(QStringLiteral("обрыв.xlsx"));
    WriteRawXlsx(path, PlotRowsXml(2, 5), "</sheetData><![CDATA[");
    const QString expected = damaged(path, QStringLiteral("the reader stopped on signal 6"));
    EXPECT_EQ(errorOf([&] { ReadWorkbook(path); }), expected);
    // The same through the read that hands rows on while the file is read.
    std::atomic<bool> cancel{false};
    SheetStream stream(cancel);
    std::thread reader([&] { stream.readXlsx(path); });
    SheetData sheet;
    EXPECT_FALSE(stream.bring(sheet, 100));
    reader.join();
    EXPECT_EQ(stream.end(), SheetStream::End::Failed);
    EXPECT_EQ(stream.error(), expected);
}

// A stray pointer stops the reader on signal 11; in a build with AddressSanitizer its handler
// reports the fault and ends the reader with status 1 instead.
#if defined(__SANITIZE_ADDRESS__)
const QString kStrayPointerEnd = QStringLiteral("the reader ended with status 1");
#else
const QString kStrayPointerEnd = QStringLiteral("the reader stopped on signal 11");
#endif

TEST(IsolatedXlsxRead, AReaderThatDiesGivesTheDamagedFileErrorNamingTheFile) {
    struct Case {
        const char* name;
        XlsxChildRead read;
        QString reason;
    };
    const std::vector<Case> cases = {
        {"abort, as the parser's assertions do",
         [](const QString&, CellSink& s) { sendFirstCells(s); std::abort(); },
         QStringLiteral("the reader stopped on signal 6")},
        {"a stray pointer",
         [](const QString&, CellSink& s) { sendFirstCells(s); ::raise(SIGSEGV); },
         kStrayPointerEnd},
        {"an exit of its own",
         [](const QString&, CellSink& s) { sendFirstCells(s); ::_exit(3); },
         QStringLiteral("the reader ended with status 3")},
        {"an exception that is not the reader's",
         [](const QString&, CellSink& s) { sendFirstCells(s); throw std::bad_alloc(); },
         QStringLiteral("the reader ended with status 1")},
    };
    TestDir dir;
    const QString path = someFile(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink sink;
        EXPECT_EQ(errorOf([&] { ReadXlsxIsolated(path, sink, c.read); }), damaged(path, c.reason));
    }
}

TEST(IsolatedXlsxRead, TheReadersOwnMessageComesBackAsItIs) {
    TestDir dir;
    const QString path = someFile(dir);
    RecordingSink sink;
    const QString message = errorOf([&] {
        ReadXlsxIsolated(path, sink, [](const QString& p, CellSink& s) {
            sendFirstCells(s);
            throw XlsxDamaged(p, QStringLiteral("malformed_xml_error: «кавычки»"));
        });
    });
    EXPECT_EQ(message, damaged(path, QStringLiteral("malformed_xml_error: «кавычки»")));
    EXPECT_EQ(sink.calls, kFirstCells);
}

// Many cells and texts far longer than a write to the pipe: every call arrives whole and in order.
TEST(IsolatedXlsxRead, EveryCallCrossesThePipeWholeAndInOrder) {
    static const auto send = [](CellSink& s) {
        s.addSharedString("");
        s.addSharedString(std::string(300000, 'x') + "ё");
        for (int r = 0; r < 30000; ++r) {
            s.setSharedString(r, 0, std::uint32_t(r % 2));
            s.setNumber(r, 1, r * 1.25 - 7);
            s.setBool(r, 2, r % 3 == 0);
            s.setText(r, 3, r % 1000 == 0 ? QString(70000, QChar(0x0416)) : QStringLiteral("ул. %1").arg(r));
        }
        s.setText(30000, 4, QString());
    };
    RecordingSink expected;
    send(expected);
    TestDir dir;
    RecordingSink got;
    ReadXlsxIsolated(someFile(dir), got, [](const QString&, CellSink& s) { send(s); });
    EXPECT_EQ(got.calls.size(), expected.calls.size());
    EXPECT_TRUE(got.calls == expected.calls);
}
