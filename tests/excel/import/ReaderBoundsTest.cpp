// The reader program is bounded: a part that declares more than a sheet can need is refused
// before it is inflated, the reader cannot take more address space than its bound, and it does
// not outlive the program that started it.
#include "ImportTestSupport.h"
#include "VelmTestPaths.h"
#include "RawWorkbook.h"
#include "excel/import/CellSink.h"
#include "excel/import/IsolatedSheetRead.h"
#include "excel/import/ZipDirectory.h"
#include "platform/ReaderProcess.h"
#include <QFile>
#include <gtest/gtest.h>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

using namespace velm;
using namespace velm::excel;
using namespace importtest;

namespace {

const char* const kFaultyReader = VELM_BIN_DIR "/test_faulty_reader";

// Makes the archive's entries named `part` declare `bytes` once inflated, as a decompression
// bomb's do: in the local header and in the central directory alike.
void declareInflatedSize(const QString& path, const QByteArray& part, quint32 bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray zip = f.readAll();
    const auto signatureAt = [&](qsizetype at, quint32 signature) {
        return at >= 0 && QByteArray(zip.constData() + at, 4) ==
                              QByteArray::fromRawData(reinterpret_cast<const char*>(&signature), 4);
    };
    int patched = 0;
    for (qsizetype name = zip.indexOf(part); name >= 0; name = zip.indexOf(part, name + 1)) {
        qsizetype sizeAt = -1;
        if (signatureAt(name - 30, 0x04034b50u)) sizeAt = name - 30 + 22;
        if (signatureAt(name - 46, 0x02014b50u)) sizeAt = name - 46 + 24;
        if (sizeAt < 0) continue;
        for (int i = 0; i < 4; ++i) zip[sizeAt + i] = char((bytes >> (8 * i)) & 0xff);
        ++patched;
    }
    ASSERT_EQ(patched, 2);
    f.seek(0);
    f.write(zip);
}

struct TextSink : CellSink {
    QString text;
    void addSharedString(std::string_view) override {}
    void setSharedString(int, int, std::uint32_t) override {}
    void setText(int, int, const QString& s) override { text = s; }
    void setNumber(int, int, double) override {}
    void setBool(int, int, bool) override {}
};

// Gone, or a zombie waiting to be reaped: it runs no more.
bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

}  // namespace

// A 4 MB workbook whose sheet inflated to 4 GB took as much memory in the reader.
TEST(ReaderBounds, APartDeclaringMoreThanTheCapIsRefusedNamingIt) {
    TestDir dir;
    const QString path = dir.file(QStringLiteral("бомба.xlsx"));
    WriteRawXlsx(path, PlotRowsXml(2, 50));
    declareInflatedSize(path, "xl/worksheets/sheet1.xml", 0xfffffff0u);
    try {
        ReadWorkbook(path);
        ADD_FAILURE() << "read";
    } catch (const WorkbookError& e) {
        EXPECT_EQ(e.text, QStringLiteral("Файл \"%1\" не прочитан: его часть \"xl/worksheets/sheet1.xml\" в "
                                         "распакованном виде занимает 4095 МБ, больше допустимых 1024 МБ.")
                              .arg(path));
    }
}

TEST(ReaderBounds, TheDirectoryGivesEveryPartWithItsDeclaredSize) {
    TestDir dir;
    const QString path = dir.file(QStringLiteral("книга.xlsx"));
    WriteRawXlsx(path, PlotRowsXml(2, 50));
    const auto parts = ReadZipDirectory(path);
    ASSERT_TRUE(parts);
    QStringList names;
    for (const ZipPart& p : *parts) names << p.name;
    EXPECT_TRUE(names.contains(QStringLiteral("xl/worksheets/sheet1.xml")));
    EXPECT_TRUE(names.contains(QStringLiteral("xl/sharedStrings.xml")));
    for (const ZipPart& p : *parts) EXPECT_GT(p.inflatedBytes, 0u) << p.name.toStdString();
    // Under the cap the sound workbook still reads.
    EXPECT_NO_THROW(RefuseOversizedParts(path));
    // Not an archive: nothing to say, the parser speaks for it.
    const QString text = dir.file(QStringLiteral("текст.xlsx"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a zip at all, not even close to twenty-two bytes of an end record");
    f.close();
    EXPECT_FALSE(ReadZipDirectory(text));
}

TEST(ReaderBounds, AReaderCannotTakeMoreAddressSpaceThanItsBound) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers need an unbounded address space";
#endif
    TestDir dir;
    const QString path = dir.file(QStringLiteral("книга.xlsx"));
    WriteRawXlsx(path, PlotRowsXml(2, 3));
    TextSink sink;
    ReadSheetIsolated(kFaultyReader, "hog", path, sink);
    EXPECT_EQ(sink.text, QStringLiteral("refused"));
}

// A reader outlived a killed program and grew to 1 GB on its own.
TEST(ReaderBounds, AReaderEndsWhenTheProgramThatStartedItDies) {
    std::string id;
    // The faulty reader starts a reader of its own, hands on its id and dies at once.
    const ChildEnd end = RunReaderProcess(
        kFaultyReader, {"orphan", "-"}, [&](const char* data, std::size_t size) { id.append(data, size); }, 60);
    ASSERT_TRUE(end.clean) << end.reason;
    ASSERT_FALSE(id.empty());
    const pid_t orphan = pid_t(std::stol(id));
    // The system's signal is prompt; the wait is only there to let it arrive.
    for (int i = 0; i < 3000 && running(orphan); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool survived = running(orphan);
    if (survived) ::kill(orphan, SIGKILL);
    EXPECT_FALSE(survived);
}

// A sheet of many pieces, deflated as office programs write it: inflated whole, and searched
// piece by piece with a text at the very end.
TEST(ReaderBounds, ALargeDeflatedPartInflatesWholeAndIsSearchedThrough) {
    TestDir dir;
    const QString path = dir.file(QStringLiteral("большая.xlsx"));
    Rows rows = {{QStringLiteral("Кадастровый номер"), QStringLiteral("Площадь")}};
    for (int r = 1; r <= 60000; ++r) rows.push_back({QStringLiteral("61:44:%1:%2").arg(r % 97).arg(r), r * 1.5});
    WriteXlsx(path, rows);
    const QString sheet = QStringLiteral("xl/worksheets/sheet1.xml");
    const auto xml = InflateZipPart(path, sheet);
    ASSERT_TRUE(xml);
    std::uint64_t declared = 0;
    const auto parts = ReadZipDirectory(path);
    ASSERT_TRUE(parts);
    for (const ZipPart& p : *parts)
        if (p.name == sheet) declared = p.inflatedBytes;
    EXPECT_GT(declared, 2u << 20);
    EXPECT_EQ(xml->size(), declared);
    EXPECT_TRUE(xml->ends_with("</worksheet>"));
    EXPECT_TRUE(ZipPartContains(path, sheet, "</worksheet>"));
    EXPECT_FALSE(ZipPartContains(path, sheet, "inlineStr"));
    // Declaring less than it holds: refused, not read past.
    EXPECT_FALSE(InflateZipPart(path, sheet, declared - 1));
}

// Parts read in turn through one archive, as the reader reads a workbook: small and large, stored
// and deflated, a large one after a small one and the other way round, each whole and as written
// (what one part was inflated through serves the next). A part whose directory declares a byte
// more or less than it holds is refused either way, and the archive reads its other parts on.
TEST(ReaderBounds, PartsReadInTurnThroughOneArchiveComeWholeAndASizeThatLiesIsRefused) {
    TestDir dir;
    std::string large;  // some megabytes: inflated piece by piece
    for (int i = 0; large.size() < (3u << 20); ++i) large += "<row r=\"" + std::to_string(i) + "\"><c>участок</c></row>";
    const std::string small = "<x>малая часть</x>";
    const QByteArray stored = "<a>хранится как есть</a>";
    const auto write = [&](const QString& path) {
        WriteWorkbookParts(path, {{"a/stored.xml", stored}},
                           {{"a/large.xml", [&](const auto& put) { put(large); }},
                            {"a/small.xml", [&](const auto& put) { put(small); }}});
    };
    const QString sound = dir.file(QStringLiteral("части.xlsx"));
    write(sound);
    {
        ZipArchive zip(sound);
        ASSERT_TRUE(zip.directory());
        EXPECT_EQ(zip.inflate(QStringLiteral("a/small.xml")), small);
        EXPECT_EQ(zip.inflate(QStringLiteral("a/large.xml")), large);
        EXPECT_EQ(zip.inflate(QStringLiteral("a/stored.xml")), stored.toStdString());
        std::string streamed;
        EXPECT_EQ(zip.stream(QStringLiteral("a/large.xml"), [&](const char* d, std::size_t n) { streamed.append(d, n); }),
                  PartStream::Read);
        EXPECT_EQ(streamed, large);
        EXPECT_TRUE(zip.contains(QStringLiteral("a/small.xml"), "часть"));
        EXPECT_EQ(zip.stream(QStringLiteral("a/none.xml"), [](const char*, std::size_t) {}), PartStream::Missing);
    }
    const struct {
        const char* part;
        std::size_t holds;
    } parts[] = {{"a/large.xml", large.size()}, {"a/small.xml", small.size()}, {"a/stored.xml", std::size_t(stored.size())}};
    for (const auto& p : parts)
        for (const int lie : {-1, +1}) {
            SCOPED_TRACE(std::string(p.part) + (lie < 0 ? " declared a byte short" : " declared a byte long"));
            const QString path = dir.file(QStringLiteral("лжёт.xlsx"));
            write(path);
            declareInflatedSize(path, p.part, quint32(p.holds + lie));
            ZipArchive zip(path);
            EXPECT_FALSE(zip.inflate(QString::fromLatin1(p.part)));
            EXPECT_EQ(zip.stream(QString::fromLatin1(p.part), [](const char*, std::size_t) {}), PartStream::Damaged);
            EXPECT_EQ(zip.inflate(QStringLiteral("a/small.xml")).has_value(), std::string(p.part) != "a/small.xml");
        }
}
