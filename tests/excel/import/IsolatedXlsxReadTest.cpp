// The workbook is parsed in the reader program: whatever the parser does there, this process gets
// the cells it sent, then either the end of the sheet or the damaged-file error naming the file.
#include "FaultyReaderCells.h"
#include "VelmTestPaths.h"
#include "ImportTestSupport.h"
#include "excel/import/CellSink.h"
#include "excel/import/IsolatedSheetRead.h"
#include "excel/import/SheetStream.h"
#include "LatinWords.h"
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

const QStringList kFirstCells = {QStringLiteral("shared Кадастровый номер"), QStringLiteral("ref 0 0 0"),
                                 QStringLiteral("number 1 1 0.30000000000000004")};

// Reads through the faulty reader program, which misbehaves in the `way` named.
void readFaulty(const char* way, const QString& path, CellSink& sink) {
    ReadSheetIsolated(VELM_BIN_DIR "/test_faulty_reader", way, path, sink);
}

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

// A sheet that breaks off inside a CDATA section made the parser the import used before fail an
// assertion and abort (read in this process, that took the whole program down): the reader says
// what is wrong with it.
TEST(IsolatedXlsxRead, AWorkbookThatMadeAParserAbortGivesTheDamagedFileError) {
    TestDir dir;
    const QString path = dir.file(QStringLiteral("обрыв.xlsx"));
    WriteRawXlsx(path, PlotRowsXml(2, 5), "</sheetData><![CDATA[");
    const QString expected = damaged(path, QStringLiteral("XML обрывается в строке 1"));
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

// A stray pointer stops the reader on signal 11 (the faulty reader restores the default handler,
// so a sanitizer build shows the same end).
const QString kStrayPointerEnd = QStringLiteral("программа чтения остановлена сигналом 11");

TEST(IsolatedXlsxRead, AReaderThatDiesGivesTheDamagedFileErrorNamingTheFile) {
    struct Case {
        const char* way;
        QString reason;
    };
    const std::vector<Case> cases = {
        {"abort", QStringLiteral("программа чтения остановлена сигналом 6")},  // as the parser's assertions do
        {"segv", kStrayPointerEnd},  // a stray pointer
        {"kill9", QStringLiteral("программа чтения остановлена сигналом 9")},  // the system's out-of-memory killer
        {"exit3", QStringLiteral("программа чтения завершилась с кодом 3")},  // an exit of its own
        {"bad_alloc", QStringLiteral("программа чтения завершилась с кодом 1")},  // an exception not the reader's
    };
    TestDir dir;
    const QString path = someFile(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        RecordingSink sink;
        EXPECT_EQ(errorOf([&] { readFaulty(c.way, path, sink); }), damaged(path, c.reason));
    }
}

TEST(IsolatedXlsxRead, TheReadersOwnMessageComesBackAsItIs) {
    TestDir dir;
    const QString path = someFile(dir);
    RecordingSink sink;
    const QString message = errorOf([&] { readFaulty("message", path, sink); });
    EXPECT_EQ(message, damaged(path, QStringLiteral("malformed_xml_error: «кавычки»")));
    EXPECT_EQ(sink.calls, kFirstCells);
}

// Records this program cannot replay, and cells that do not fit its memory: the message says what
// went wrong in Russian and names the file.
TEST(IsolatedXlsxRead, AStreamThatMakesNoSenseOrDoesNotFitIsToldInRussianNamingTheFile) {
    struct OutOfMemorySink : RecordingSink {
        void setNumber(int, int, double) override { throw std::bad_alloc(); }
    };
    TestDir dir;
    const QString path = someFile(dir);
    struct Case {
        const char* way;
        bool memoryRunsOut;
        QString message;
    };
    const std::vector<Case> cases = {
        {"unknown_record", false, damaged(path, QStringLiteral("программа чтения передала запись неизвестного вида"))},
        {"after_end", false, damaged(path, QStringLiteral("программа чтения передала данные после конца листа"))},
        {"many", true, QStringLiteral("Файл \"%1\" не прочитан: для его листа не хватило памяти программы.").arg(path)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        RecordingSink recording;
        OutOfMemorySink outOfMemory;
        const QString message =
            errorOf([&] { readFaulty(c.way, path, c.memoryRunsOut ? outOfMemory : recording); });
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(LatinWordsOf(message, path), QStringList());
    }
}

// Many cells and texts far longer than a write to the pipe: every call arrives whole and in order.
TEST(IsolatedXlsxRead, EveryCallCrossesThePipeWholeAndInOrder) {
    RecordingSink expected;
    SendManyCells(expected);
    TestDir dir;
    RecordingSink got;
    readFaulty("many", someFile(dir), got);
    EXPECT_EQ(got.calls.size(), expected.calls.size());
    EXPECT_TRUE(got.calls == expected.calls);
}

// Without its reader program the read still ends with a message that says why.
TEST(IsolatedXlsxRead, AMissingReaderProgramGivesAMessageNamingTheFile) {
    TestDir dir;
    const QString path = someFile(dir);
    RecordingSink sink;
    const QString message = errorOf([&] { ReadSheetIsolated(VELM_BIN_DIR "/no-such-reader", "xlsx", path, sink); });
    EXPECT_EQ(message, QStringLiteral("Не удалось начать чтение файла \"%1\" (программа чтения %2 не найдена).")
                           .arg(path, QStringLiteral(VELM_BIN_DIR "/no-such-reader")));
    EXPECT_TRUE(sink.calls.isEmpty());
}

// Damaged .xls files from the fuzz run of scripts/fuzz-xls.sh, on which freexl read far past its
// buffers (a wild pointer, or a copy past the end of a record or of its table of cells) and took
// the reader down: each is now refused before freexl sees it, saying what is damaged.
TEST(IsolatedXlsxRead, AnXlsThatCrashesItsParserIsRefusedAsDamaged) {
    struct Case { const char* file; const char* damage; };
    const Case cases[] = {
        {"crashes-freexl.xls", "оформление строки 69 выходит за следующую запись"},
        {"string-runs-past-next-record.xls", "оформление строки 193 выходит за следующую запись"},
        {"string-longer-than-two-records.xls", "строка 363 длиннее двух записей"},
        {"string-header-outside-record.xls", "заголовок строки"},
        {"broken-sector-chain.xls", "цепочка секторов книги разорвана"},
        {"sheet-larger-than-format.xls", "размеры листа 167836928 × 768 больше допустимых форматом"},
    };
    for (const Case& c : cases) {
        TestDir dir;
        const QString path = dir.file(QStringLiteral("повреждённая.xls"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELM_SOURCE_DIR "/tests/excel/import/data/") + QLatin1String(c.file), path));
        const QString message = errorOf([&] { ReadWorkbook(path); });
        EXPECT_TRUE(message.startsWith(
            QStringLiteral("Файл \"%1\" не является книгой Excel 97-2003 или повреждён (%2").arg(path, QString::fromUtf8(c.damage))))
            << c.file << ": " << message.toStdString();
    }
}
