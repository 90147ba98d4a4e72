// A workbook is read or refused within seconds whatever its spelling: a sheet whose root declares
// half a million namespace prefixes, and an .ods whose repeats make more cells than the program
// takes written in every form the office suite reads (flat, with a document type, in UTF-16, with
// counts the suite reads past a blank or a sign). Every read runs against a deadline that cancels it
// and fails the test; no figure of time is checked.
#include "ImportTestSupport.h"
#include "RawWorkbook.h"
#include "excel/import/OdsRepeats.h"
#include "excel/import/WorkbookReader.h"
#include "platform/ReaderProcess.h"
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

using namespace importtest;
using namespace velm::excel;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

// How a read against a deadline ended.
struct Outcome {
    QString message;  // the WorkbookError's, empty when the sheet was read
    bool outOfTime = false;
    int rows = 0, columns = 0;
};

// Reads `path` as the import does; once `seconds` have passed the read is cancelled.
Outcome readWithin(const QString& path, int seconds, SheetPart part = {}) {
    std::atomic<bool> cancel{false};
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread deadline([&] {
        std::unique_lock lock(m);
        if (!cv.wait_for(lock, std::chrono::seconds(seconds), [&] { return done; })) cancel = true;
    });
    Outcome o;
    try {
        const SheetData sheet = ReadWorkbook(path, &cancel, part);
        o.rows = sheet.rowCount();
        o.columns = sheet.columnCount();
    } catch (const WorkbookError& e) {
        o.message = e.text;
    }
    {
        const std::lock_guard lock(m);
        done = true;
    }
    cv.notify_all();
    deadline.join();
    o.outOfTime = cancel.load();
    return o;
}

const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// A short prefix of its own for each number: "p" and letters (none begins with "xml").
std::string prefixName(int n) {
    std::string name = "p";
    do {
        name += char('a' + n % 26);
        n /= 26;
    } while (n > 0);
    return name;
}

}  // namespace

// 500,000 prefixes declared on the sheet's root, the one its elements use ("s1") declared first: each
// prefixed element walked them all, and the import did not end in two minutes.
TEST(SpellingBounds, ASheetRootDeclaringHalfAMillionPrefixesIsReadWithinSeconds) {
    constexpr int kPrefixes = 500000, kRows = 4000, kColumns = 10;
    TestDir dir;
    const QString path = dir.file(QStringLiteral("префиксы.xlsx"));
    WriteWorkbookParts(path, {}, {{"xl/worksheets/sheet1.xml", [](const std::function<void(std::string_view)>& put) {
                                       std::string root = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><s1:worksheet xmlns:s1=\"" +
                                                          kMain + "\"";
                                       for (int i = 0; i < kPrefixes; ++i) root += " xmlns:" + prefixName(i) + "=\"u\"";
                                       put(root + "><s1:sheetData>");
                                       for (int r = 1; r <= kRows; ++r) {
                                           std::string row = "<s1:row>";
                                           for (int c = 0; c < kColumns; ++c) row += "<s1:c><s1:v>" + std::to_string(r) + "</s1:v></s1:c>";
                                           put(row + "</s1:row>");
                                       }
                                       put("</s1:sheetData></s1:worksheet>");
                                   }}});
    const struct {
        const char* name;
        SheetPart part;
        int rows;
    } reads[] = {{"the import's whole read", {}, kRows}, {"the preview's first rows", {100, 0, false, true}, 100}};
    for (const auto& read : reads) {
        SCOPED_TRACE(read.name);
        const Outcome o = readWithin(path, 60, read.part);
        EXPECT_FALSE(o.outOfTime);
        EXPECT_EQ(o.message.toStdString(), std::string());
        EXPECT_EQ(o.rows, read.rows);
        EXPECT_EQ(o.columns, kColumns);
    }
}

// The .ods of 1,048,576 rows of 16,384 numbers, 800-900 bytes in every spelling, is refused by the
// check before its conversion; the same spellings of a table of six numbers are counted as six.
// The plain bomb was refused before; the others kept the office suite busy for its five minutes.
TEST(SpellingBounds, EverySpellingOfAnOdsWhoseRepeatsMakeTooManyCellsIsRefusedWithinSeconds) {
    const auto content = [](const QByteArray& prolog, const char* root, const char* rows, const char* columns) {
        return prolog + "<office:" + root +
               " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
               " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" office:version=\"1.2\""
               + (QByteArray(root) == "document" ? " office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\"" : "") +
               "><office:body><office:spreadsheet><table:table table:name=\"Лист1\">"
               "<table:table-row table:number-rows-repeated=\"" + rows + "\"><table:table-cell "
               "table:number-columns-repeated=\"" + columns + "\" office:value-type=\"float\" office:value=\"7\"/>"
               "</table:table-row></table:table></office:spreadsheet></office:body></office:" + root + ">";
    };
    const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const QByteArray manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest "
        "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
        "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/></manifest:manifest>";
    const auto utf16 = [](const QByteArray& utf8) {
        QByteArray xml = utf8;
        xml.replace("encoding=\"UTF-8\"", "encoding=\"UTF-16\"");
        QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        return QByteArray(encoder(QString::fromUtf8(xml)));
    };
    enum Form { Packed, Flat };
    const struct {
        const char* name;
        Form form;
        std::function<QByteArray(const char* rows, const char* columns)> xml;
        const char *rows, *columns;  // of the bomb
    } spellings[] = {
        {"the plain bomb", Packed, [&](const char* r, const char* c) { return content(declaration, "document-content", r, c); },
         "1048576", "16384"},
        {"written flat", Flat, [&](const char* r, const char* c) { return content(declaration, "document", r, c); }, "1048576",
         "16384"},
        {"with a document type", Packed,
         [&](const char* r, const char* c) {
             return content(declaration + "<!DOCTYPE office:document-content [ <!-- ] > --> <!ATTLIST office:document-content "
                                          "note CDATA \"]>\"> ]>",
                            "document-content", r, c);
         },
         "1048576", "16384"},
        {"in UTF-16", Packed, [&](const char* r, const char* c) { return utf16(content(declaration, "document-content", r, c)); },
         "1048576", "16384"},
        {"a count followed by a blank", Packed,
         [&](const char* r, const char* c) { return content(declaration, "document-content", r, c); }, "1048576 ", "16384"},
        {"a count with a plus sign", Packed,
         [&](const char* r, const char* c) { return content(declaration, "document-content", r, c); }, "1048576", "+16384"},
    };
    TestDir dir;
    const auto write = [&](const QString& path, Form form, const QByteArray& xml) {
        if (form == Flat) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(xml);
            return;
        }
        WriteWorkbookParts(path, {{"[Content_Types].xml", {}}, {"_rels/.rels", {}}, {"xl/workbook.xml", {}},
                                  {"xl/_rels/workbook.xml.rels", {}}, {"xl/sharedStrings.xml", {}},
                                  {"xl/worksheets/sheet1.xml", {}},
                                  {"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                  {"META-INF/manifest.xml", manifest}, {"content.xml", xml}});
    };
    for (const auto& spelling : spellings) {
        SCOPED_TRACE(spelling.name);
        const QString bomb = dir.file(QStringLiteral("бомба.ods"));
        write(bomb, spelling.form, spelling.xml(spelling.rows, spelling.columns));
        EXPECT_LT(QFileInfo(bomb).size(), 4096);
        const Outcome o = readWithin(bomb, 30);
        EXPECT_FALSE(o.outOfTime);
        EXPECT_TRUE(o.message.startsWith(s("Файл \"%1\" не прочитан: повторы строк и ячеек в его таблицах дают больше "
                                           "16777216 ячеек").arg(bomb)))
            << o.message.toStdString();

        // Three rows of two numbers, spelt alike: counted, not refused (the suite has the rest).
        const QString small = dir.file(QStringLiteral("малая.ods"));
        QByteArray rows = "3", columns = "2";
        if (QByteArray(spelling.rows).endsWith(' ')) rows = "3 ";
        if (QByteArray(spelling.columns).startsWith('+')) columns = "+2";
        write(small, spelling.form, spelling.xml(rows.constData(), columns.constData()));
        EXPECT_EQ(CheckOdsRepeats(small), std::optional<std::uint64_t>(6));
    }
}

// What the office suite reads as a count, the check reads alike: blanks before it, a sign, the
// digits up to the first other character; no digits or a count below one is one.
TEST(SpellingBounds, TheCheckReadsACountAsTheOfficeSuiteDoes) {
    const struct {
        const char* count;
        std::uint64_t cells;  // of a row of five cells repeated so
    } counts[] = {{"3", 15}, {"3 ", 15}, {" 3", 15}, {"\t3", 15}, {"&#10;3", 15}, {"+3", 15}, {"03", 15},
                  {"3.5", 15}, {"3x", 15}, {"-3", 5}, {"0", 5}, {"x", 5}, {"", 5}, {"+", 5}};
    TestDir dir;
    for (const auto& c : counts) {
        SCOPED_TRACE(c.count);
        const QString ods = dir.file(QStringLiteral("счёт.ods"));
        WriteWorkbookParts(ods, {{"content.xml",
                                  QByteArray("<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                                             "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\"><office:body>"
                                             "<office:spreadsheet><table:table><table:table-row table:number-rows-repeated=\"") +
                                      c.count + "\"><table:table-cell table:number-columns-repeated=\"5\" "
                                      "office:value-type=\"float\" office:value=\"1\"/></table:table-row></table:table>"
                                      "</office:spreadsheet></office:body></office:document-content>"}});
        EXPECT_EQ(CheckOdsRepeats(ods), std::optional<std::uint64_t>(c.cells));
    }
}

// The office suite converts within the address space a reader has and within a time that follows
// the file's size: 66 s for a small file, five minutes at most, where every file
// had five minutes and no bound of memory. The suite here is a script that tells its bound.
TEST(SpellingBounds, TheOfficeSuiteConvertsWithinAnAddressSpaceAndATimeForTheFilesSize) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers need an unbounded address space";
#endif
    TestDir dir;
    const QString ods = dir.file(QStringLiteral("книга.ods"));
    WriteWorkbookParts(ods, {});
    const QString told = dir.file(QStringLiteral("bound.txt"));
    QFile office(dir.file(QStringLiteral("soffice")));
    ASSERT_TRUE(office.open(QIODevice::WriteOnly));
    office.write("#!/bin/sh\nulimit -v > '" + QFile::encodeName(told) + "'\n");
    office.close();
    office.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray kept = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.dir.path()) + ":/usr/bin:/bin");
    QString message;
    try {
        ConvertWithOffice(ods, dir.dir.path(), QStringLiteral("xlsx"));
    } catch (const WorkbookError& e) {
        message = e.text;
    }
    qputenv("PATH", kept);
    EXPECT_EQ(message, s("Файл \"%1\" не удалось преобразовать офисным пакетом.").arg(ods));
    QFile bound(told);
    ASSERT_TRUE(bound.open(QIODevice::ReadOnly));
    EXPECT_EQ(bound.readAll().trimmed(), QByteArray::number(qulonglong(velm::kReaderAddressSpaceBytes >> 10)));

    const struct {
        qint64 bytes;
        int seconds;
        const char* said;
    } limits[] = {{850, 66, "66 с"}, {100 * 1024, 66, "66 с"}, {100 * 1024 + 1, 72, "72 с"},
                  {1 << 20, 126, "126 с"}, {qint64(900) << 20, 300, "5 минут"}};
    for (const auto& l : limits) {
        EXPECT_EQ(OfficeTimeLimitSeconds(l.bytes), l.seconds) << l.bytes;
        EXPECT_EQ(TimeLimitText(OfficeTimeLimitSeconds(l.bytes)), s(l.said)) << l.bytes;
    }
}
