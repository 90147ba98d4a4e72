#include "ImportTestSupport.h"
#include "LatinWords.h"
#include "RawWorkbook.h"
#include "VelmTestPaths.h"
#include "excel/import/OdsRepeats.h"
#include "excel/import/XlsReader.h"
#include "excel/import/XlsxSheetXml.h"
#include <QDate>
#include "excel/import/WorkbookReader.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <functional>
#include <optional>
#include <random>

using namespace velm::excel;
using namespace importtest;

namespace {
const Rows kSample = {
    {QStringLiteral("Кадастровый номер"), QStringLiteral("Площадь, га"), QStringLiteral("Адрес"), QStringLiteral("Пусто")},
    {QStringLiteral("61:44:12345:7"), 1234.5, QStringLiteral("г. Ростов-на-Дону, ул. Ёлочная"), {}},
    {QStringLiteral("61:44:12345:8"), 0.1 + 0.2, {}, {}},
    {{}, {}, {}, QStringLiteral("  последняя  ")},
};

void expectSample(const SheetData& s) {
    EXPECT_EQ(s.rowCount(), 4);
    EXPECT_EQ(s.columnCount(), 4);
    EXPECT_EQ(s.text(1, 1), QStringLiteral("Кадастровый номер"));
    EXPECT_EQ(s.text(2, 2), QStringLiteral("1234.5"));
    EXPECT_EQ(s.text(2, 3), QStringLiteral("г. Ростов-на-Дону, ул. Ёлочная"));
    EXPECT_EQ(s.text(3, 2), QStringLiteral("0.3"));
    EXPECT_TRUE(s.text(3, 3).isEmpty());
    EXPECT_TRUE(s.isEmpty(2, 4));
    EXPECT_EQ(s.text(4, 4), QStringLiteral("  последняя  "));
    EXPECT_TRUE(s.text(9, 9).isEmpty());
}

bool haveOffice() { return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty(); }

// Writes `bytes` to `path` and has the reader read it: its refusal, or none when it read the file
// (a failure of the test, as is a file that cannot be written).
std::optional<QString> RefusalOf(const QString& path, const QByteArray& bytes) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ADD_FAILURE() << "not written: " << path.toStdString();
        return std::nullopt;
    }
    out.write(bytes);
    out.close();
    try {
        ReadWorkbook(path);
    } catch (const WorkbookError& e) {
        return e.text;
    }
    ADD_FAILURE() << "read";
    return std::nullopt;
}
}  // namespace

TEST(WorkbookReader, XlsxCellsNumbersCyrillicAndEmptyCells) {
    TestDir dir;
    const QString path = dir.file(QStringLiteral("Участки.xlsx"));
    WriteXlsx(path, kSample);
    expectSample(ReadWorkbook(path));
}

TEST(WorkbookReader, XlsAndOdsThroughTheOfficeSuiteGiveTheSameCells) {
    if (!haveOffice()) GTEST_SKIP() << "soffice is not installed (scripts/install-deps.sh installs it)";
    TestDir dir;
    const QString xlsx = dir.file(QStringLiteral("book.xlsx"));
    WriteXlsx(xlsx, kSample);
    expectSample(ReadWorkbook(ConvertWorkbook(xlsx, QStringLiteral("xls"))));
    expectSample(ReadWorkbook(ConvertWorkbook(xlsx, QStringLiteral("ods"))));
}

// An .ods file is read through a conversion in temporary folders of the import's own; what an
// import killed during its conversion left there goes when the next one starts, and folders of
// running programs stay.
TEST(WorkbookReader, AnOdsReadRemovesWhatKilledConversionsLeft) {
    if (!haveOffice()) GTEST_SKIP() << "soffice is not installed (scripts/install-deps.sh installs it)";
    TestDir dir;
    const QString xlsx = dir.file(QStringLiteral("book.xlsx"));
    WriteXlsx(xlsx, kSample);
    const QString ods = ConvertWorkbook(xlsx, QStringLiteral("ods"));
    // A process that has ended: its id names folders nobody uses any more.
    QProcess gone;
    gone.start(QStringLiteral("true"));
    ASSERT_TRUE(gone.waitForFinished());
    const qint64 deadPid = gone.processId() ? gone.processId() : 999999;
    const QDir temp(QDir::tempPath());
    const QString dead = QStringLiteral(".velm-import-%1-AbC123").arg(deadPid);
    const QString running = QStringLiteral(".velm-import-%1-QwErTy").arg(QCoreApplication::applicationPid());
    const QString another = QStringLiteral("another-program-%1").arg(deadPid);
    for (const QString& d : {dead, running, another}) ASSERT_TRUE(temp.mkpath(d + QStringLiteral("/profile/user")));

    expectSample(ReadWorkbook(ods));
    QStringList left = temp.entryList({QStringLiteral(".velm-import-*"), another}, QDir::Dirs | QDir::Hidden, QDir::Name);
    EXPECT_EQ(left, (QStringList{running, another})) << left.join(QLatin1String(", ")).toStdString();
    for (const QString& d : {running, another}) QDir(temp.filePath(d)).removeRecursively();
}

// An office suite that fails says why in English, if at all: the user is told in Russian, naming
// the file, whether it ended without a result or was killed.
TEST(WorkbookReader, AConversionThatFailsIsToldInRussianNamingTheFile) {
    TestDir dir;
    const QString ods = dir.file(QStringLiteral("книга.ods"));
    QFile file(ods);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("PK");
    file.close();
    const QString bin = dir.file(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    struct PathOfTheTest {
        const QByteArray kept = qgetenv("PATH");
        explicit PathOfTheTest(const QString& bin) { qputenv("PATH", QFile::encodeName(bin)); }
        ~PathOfTheTest() { qputenv("PATH", kept); }
    } path(bin);
    const struct {
        const char* name;
        QByteArray script;
    } cases[] = {
        {"no result", "echo 'Error: source file could not be loaded'\nexit 0\n"},
        {"killed", "echo 'Fatal exception: Signal 6' >&2\nkill -9 $$\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile office(bin + QStringLiteral("/soffice"));
        ASSERT_TRUE(office.open(QIODevice::WriteOnly | QIODevice::Truncate));
        office.write("#!/bin/sh\n" + c.script);
        office.close();
        office.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QString message;
        try {
            ReadWorkbook(ods);
        } catch (const WorkbookError& e) {
            message = e.text;
        }
        EXPECT_EQ(message, QStringLiteral("Файл \"%1\" не удалось преобразовать офисным пакетом.").arg(ods));
        EXPECT_EQ(LatinWordsOf(message, ods), QStringList());
    }
}

// The cells an .ods's repeats of rows and cells make, counted before the office suite converts it:
// 815 bytes naming 1,048,576 × 16,384 numbers held the import for the suite's five minutes. Empty
// cells repeated across styled rows, as the suite itself writes them, cost nothing.
TEST(WorkbookReader, AnOdsWhoseRepeatsMakeTooManyCellsIsRefusedBeforeItsConversion) {
    const auto content = [](const QByteArray& rows) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
               "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
               "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
               "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
               "<table:table table:name=\"Лист1\">" + rows + "</table:table></office:spreadsheet></office:body>"
               "</office:document-content>";
    };
    const QByteArray number = "<table:table-cell office:value-type=\"float\" office:value=\"7\"/>";
    const QByteArray text = "<table:table-cell><text:p>участок</text:p></table:table-cell>";
    const auto repeated = [](const char* count, const QByteArray& cell) {
        QByteArray c = cell;
        return c.replace("<table:table-cell", QByteArray("<table:table-cell table:number-columns-repeated=\"") + count + "\"");
    };
    const auto rows = [](const char* count, const QByteArray& cells) {
        return QByteArray("<table:table-row table:number-rows-repeated=\"") + count + "\">" + cells + "</table:table-row>";
    };
    const struct {
        const char* name;
        QByteArray rows;
        std::optional<std::uint64_t> cells;  // nothing: refused
    } cases[] = {
        {"1,048,576 rows of 16,384 numbers", rows("1048576", repeated("16384", number)), std::nullopt},
        {"1,025 rows of 16,384 texts", rows("1025", repeated("16384", text)), std::nullopt},
        {"1,024 rows of 16,384 texts: the most a sheet keeps", rows("1024", repeated("16384", text)), 16777216},
        {"three values and a styled empty area",
         "<table:table-row>" + number + text + "<table:table-cell/>" + number + "</table:table-row>" +
             rows("1048575", "<table:table-cell table:number-columns-repeated=\"1024\" table:style-name=\"ce1\"/>"),
         3},
        {"two tables", rows("3", repeated("2", number)) + "</table:table><table:table>" + rows("2", number), 8},
    };
    TestDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString ods = dir.file(QStringLiteral("повторы.ods"));
        WriteWorkbookParts(ods, {{"content.xml", content(c.rows)}});
        std::optional<std::uint64_t> cells;
        QString message;
        try {
            const std::optional<std::uint64_t> counted = CheckOdsRepeats(ods);
            cells = counted;
        } catch (const WorkbookError& e) {
            message = e.text;
        }
        EXPECT_EQ(cells, c.cells);
        if (!c.cells)
            EXPECT_EQ(message, QStringLiteral("Файл \"%1\" не прочитан: повторы строк и ячеек в его таблицах дают больше "
                                              "16777216 ячеек со значениями — больше, чем программа берет из листа.")
                                   .arg(ods));
    }

    // The import refuses it at once (the reader program checks it), the office suite never started.
    const QString bomb = dir.file(QStringLiteral("бомба.ods"));
    WriteWorkbookParts(bomb, {{"content.xml", content(cases[0].rows)}});
    const QByteArray kept = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.dir.path()));
    QString message;
    try {
        ReadWorkbook(bomb);
    } catch (const WorkbookError& e) {
        message = e.text;
    }
    qputenv("PATH", kept);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Файл \"%1\" не прочитан: повторы строк и ячеек").arg(bomb))) << message.toStdString();
}

// A number its format shows as a date reads as that date where the sheet is shown (the preview
// showed an .xlsx date as its day number, an .xls date as a date); the loads take the number.
TEST(WorkbookReader, DateCellsShowAsDatesWhereShownAndStayNumbersForTheLoads) {
    TestDir dir;
    const QString book = dir.file(QStringLiteral("даты.xlsx"));
    WriteXlsx(book, {{QStringLiteral("Дата"), QStringLiteral("Число")}, {QDate(2024, 3, 1), 45352}});
    const SheetData shown = ReadWorkbook(book, nullptr, {0, 0, false, true});
    EXPECT_EQ(shown.text(2, 1), QStringLiteral("01.03.2024"));
    EXPECT_EQ(shown.text(2, 2), QStringLiteral("45352"));
    const SheetData loaded = ReadWorkbook(book);
    EXPECT_EQ(loaded.number(2, 1), 45352.0);
    EXPECT_EQ(loaded.text(2, 1), QStringLiteral("45352"));

    // Which styles show dates: built-in formats 14-17 and 22, and own formats with a day or a year.
    const std::string styles =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts>"
        "<numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/><numFmt numFmtId=\"165\" formatCode=\"hh:mm\"/>"
        "<numFmt numFmtId=\"166\" formatCode=\"[$-419]mmmm yyyy\"/><numFmt numFmtId=\"167\" formatCode=\"&quot;day&quot; 0.00\"/>"
        "<numFmt numFmtId=\"168\" formatCode=\"0.0\\d\"/></numFmts><cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/>"
        "<xf numFmtId=\"166\"/><xf numFmtId=\"167\"/><xf numFmtId=\"22\"/><xf numFmtId=\"20\"/><xf numFmtId=\"168\"/>"
        "</cellXfs></styleSheet>";
    CellStylesXml parser;
    parser.feed(styles.data(), styles.size());
    parser.finish();
    EXPECT_EQ(parser.dateStyles(), (std::vector<bool>{false, true, true, false, true, false, true, false, false}));

    const std::pair<double, const char*> days[] = {
        {45352, "01.03.2024"}, {45352.5, "01.03.2024 12:00:00"}, {1, "31.12.1899"}, {0.5, "0.5"}, {-3, "-3"}};
    for (const auto& [day, text] : days) EXPECT_EQ(DayNumberText(day), QString::fromUtf8(text)) << day;
}

// A conversion the time limit stops is told as such, not as a cancel.
TEST(WorkbookReader, AConversionOutOfTimeSaysSo) {
    TestDir dir;
    const QString ods = dir.file(QStringLiteral("долгая.ods"));
    WriteWorkbookParts(ods, {});
    QFile office(dir.file(QStringLiteral("soffice")));
    ASSERT_TRUE(office.open(QIODevice::WriteOnly));
    office.write("#!/bin/sh\nexec /bin/sleep 60\n");
    office.close();
    office.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray kept = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.dir.path()));
    QString message;
    try {
        ConvertWithOffice(ods, dir.dir.path(), QStringLiteral("xlsx"), nullptr, 1);
    } catch (const WorkbookError& e) {
        message = e.text;
    }
    qputenv("PATH", kept);
    EXPECT_EQ(message, QStringLiteral("Файл \"%1\" не преобразован за 1 с.").arg(ods)) << message.toStdString();
}

// The .xls check before freexl refuses damaged string tables; a sound one whose strings run on
// into the table's continuation records (thousands of strings, one longer than a record) still
// loads whole.
TEST(WorkbookReader, AnXlsWhoseStringsRunAcrossRecordsLoads) {
    if (!haveOffice()) GTEST_SKIP() << "soffice is not installed (scripts/install-deps.sh installs it)";
    TestDir dir;
    Rows rows;
    for (int r = 0; r < 3000; ++r)
        rows.push_back({QStringLiteral("Участок №%1, ул. Ёлочная").arg(r), r % 2 ? QVariant(QStringLiteral("поле %1").arg(r)) : QVariant()});
    const QString longText = QString(QStringLiteral("Длинное описание земельного участка. ")).repeated(150);
    rows.push_back({longText, QStringLiteral("конец")});
    const QString xlsx = dir.file(QStringLiteral("strings.xlsx"));
    WriteXlsx(xlsx, rows);
    const SheetData s = ReadWorkbook(ConvertWorkbook(xlsx, QStringLiteral("xls")));
    ASSERT_EQ(s.rowCount(), 3001);
    for (int r : {0, 1, 1500, 2999}) {
        EXPECT_EQ(s.text(r + 1, 1), QStringLiteral("Участок №%1, ул. Ёлочная").arg(r));
        EXPECT_EQ(s.text(r + 1, 2), r % 2 ? QStringLiteral("поле %1").arg(r) : QString());
    }
    EXPECT_EQ(s.text(3001, 1), longText);
    EXPECT_EQ(s.text(3001, 2), QStringLiteral("конец"));
}

TEST(WorkbookReader, BadFilesGiveAClearMessage) {
    TestDir dir;
    const QString good = dir.file(QStringLiteral("good.xlsx"));
    WriteXlsx(good, kSample);
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();

    struct Case {
        const char* name;
        QByteArray content;
    };
    const Case cases[] = {
        {"truncated.xlsx", bytes.left(bytes.size() / 2)},
        {"empty.xlsx", QByteArray()},
        {"text.xlsx", QByteArray("Кадастровый номер;Площадь\n")},
        {"text.xls", QByteArray("not a workbook at all")},
        {"notes.txt", QByteArray("x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QString::fromLatin1(c.name));
        if (const auto refusal = RefusalOf(path, c.content))
            EXPECT_TRUE(refusal->contains(path)) << refusal->toStdString();
    }
    try {
        ReadWorkbook(dir.file(QStringLiteral("missing.xlsx")));
        ADD_FAILURE() << "a missing file was read";
    } catch (const WorkbookError& e) {
        EXPECT_TRUE(e.text.contains(QStringLiteral("не найден")));
    }
}

// A file named .xls that is no workbook of that kind at all (a text, an empty file, a newer
// workbook renamed) is said to be none: it has no header that could be cut short.
TEST(WorkbookReader, AFileNamedXlsThatIsNoWorkbookIsSaidToBeNone) {
    TestDir dir;
    const QString xlsx = dir.file(QStringLiteral("book.xlsx"));
    WriteXlsx(xlsx, kSample);
    QFile f(xlsx);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    struct Case {
        const char* name;
        QByteArray content;
        const char* reason;
    };
    const Case cases[] = {
        {"text.xls", QByteArray("Кадастровый номер;Площадь\n61:44:12345:7;1234.5\n"), ""},
        {"empty.xls", QByteArray(), " (файл пуст)"},
        {"renamed.xls", f.readAll(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QString::fromLatin1(c.name));
        if (const auto refusal = RefusalOf(path, c.content))
            EXPECT_EQ(*refusal, QStringLiteral("Файл \"%1\" не является книгой Excel 97-2003%2.")
                                    .arg(path, QString::fromUtf8(c.reason)));
    }
}

TEST(WorkbookReader, FolderLoadsTakeWorkbooksOnly) {
    struct Case {
        const char* name;
        bool taken;
    };
    const Case cases[] = {{"a.xlsx", true},        {"b.XLS", true},          {"c.ods", true},
                          {"~$a.xlsx", false},      {".~lock.c.ods#", false}, {"notes.txt", false},
                          {"archive.xlsx.bak", false}, {"d.xlsm", true}};
    for (const Case& c : cases) EXPECT_EQ(IsWorkbookFileName(QString::fromLatin1(c.name)), c.taken) << c.name;
}

// Mutated workbooks must end in a WorkbookError or a sheet, never in a crash or a hang.
TEST(WorkbookReader, MutatedWorkbooksNeverCrashTheReaders) {
    TestDir dir;
    Rows rows = kSample;
    for (int r = 0; r < 40; ++r)
        rows.push_back({QStringLiteral("61:44:%1:%2").arg(r).arg(r + 1), r * 1.5, QStringLiteral("ул. %1").arg(r), {}});
    const QString xlsx = dir.file(QStringLiteral("base.xlsx"));
    WriteXlsx(xlsx, rows);
    std::vector<std::pair<QString, QByteArray>> bases;
    for (const QString& path : {xlsx}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bases.emplace_back(QStringLiteral("xlsx"), f.readAll());
    }
    if (haveOffice()) {
        QFile f(ConvertWorkbook(xlsx, QStringLiteral("xls")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bases.emplace_back(QStringLiteral("xls"), f.readAll());
    }
    std::mt19937 random(20261212);
    int read = 0, refused = 0;
    for (const auto& [extension, base] : bases) {
        for (int i = 0; i < 200; ++i) {
            QByteArray bytes = base;
            const int n = static_cast<int>(bytes.size());
            switch (i % 4) {
            case 0:  // a few random bytes
                for (int k = 0; k < 1 + static_cast<int>(random() % 8); ++k)
                    bytes[static_cast<int>(random() % n)] = static_cast<char>(random() % 256);
                break;
            case 1:  // cut short
                bytes.truncate(static_cast<int>(random() % n));
                break;
            case 2: {  // a zeroed stretch
                const int at = static_cast<int>(random() % n);
                for (int k = at; k < std::min(n, at + 64); ++k) bytes[k] = 0;
                break;
            }
            default: {  // a stretch copied over another
                const int from = static_cast<int>(random() % n), to = static_cast<int>(random() % n);
                const int len = std::min({200, n - from, n - to});
                bytes.replace(to, len, bytes.mid(from, len));
                break;
            }
            }
            const QString path = dir.file(QStringLiteral("m%1.%2").arg(i).arg(extension));
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
            out.close();
            try {
                const SheetData s = ReadWorkbook(path);
                EXPECT_LE(s.rowCount(), SheetData::kMaxRows);
                ++read;
            } catch (const WorkbookError&) {
                ++refused;
            }
        }
    }
    EXPECT_EQ(read + refused, static_cast<int>(bases.size()) * 200);
    EXPECT_GT(refused, 0);
}

// Every error code of the .xls reading library has its meaning in the user's words; the refusal
// names the file and says that meaning, never a bare number.
TEST(WorkbookReader, EveryXlsLibraryCodeIsSaidInWords) {
    const std::pair<int, const char*> cases[] = {
        {-1, "файл недоступен для чтения"},
        {-2, "записи книги повреждены, книгу не удалось разобрать"},
        {-3, "книга разобрана не полностью, её записи повреждены"},
        {-4, "не хватило памяти"},
        {-5, "в записях книги недостаёт обязательных данных"},
        {-6, "запрошены сведения о книге, которых в файле нет"},
        {-7, "у файла нет заголовка составного документа"},
        {-8, "файл обрывается раньше, чем указано в его заголовке"},
        {-9, "файл ссылается на сектор за своим концом"},
        {-10, "подпись в заголовке файла повреждена"},
        {-11, "в заголовке файла указан недопустимый размер сектора"},
        {-12, "таблица размещения секторов пуста"},
        {-13, "цепочка секторов разорвана неверной записью таблицы их размещения"},
        {-14, "неверная запись начала книги или листа"},
        {-15, "таблица строк книги повреждена"},
        {-16, "ячейка ссылается на строку, которой нет в таблице строк"},
        {-17, "в файле нет книги"},
        {-18, "в книге нет ни одного листа"},
        {-19, "лист книги не удалось открыть"},
        {-20, "в тексте есть символ, которого нет в кодовой странице этого текста"},
        {-21, "кодовая страница текста книги не поддерживается"},
        {-22, "ячейка лежит за границами листа"},
        {-23, "число в ячейке записано в неверном виде"},
        {-24, "хранилище малых потоков файла повреждено"},
        {-25, "цепочка малых секторов разорвана"},
        {-26, "файл повреждён так, что читать его небезопасно"},
        {-99, "ошибка чтения с кодом -99"},
    };
    QStringList said;
    for (const auto& [code, words] : cases) {
        EXPECT_EQ(XlsErrorReason(code), QString::fromUtf8(words)) << code;
        EXPECT_FALSE(said.contains(XlsErrorReason(code))) << code << " says what another code says";
        said << XlsErrorReason(code);
        EXPECT_EQ(XlsRefusal(QStringLiteral("/д/книга.xls"), code),
                  QStringLiteral("Файл \"/д/книга.xls\" не является книгой Excel 97-2003 или повреждён (%1).").arg(QString::fromUtf8(words)));
    }
}

namespace {
// The records of the workbook stream of a small .xls the office suite wrote (its stream lies in
// one run of sectors from its first record on): the offset of each record's header in the file.
std::vector<std::pair<int, int>> XlsRecords(const QByteArray& file) {
    std::vector<std::pair<int, int>> out;  // (offset, type)
    int at = file.indexOf(QByteArray::fromHex("09081000"));
    while (at >= 0 && at + 4 <= file.size()) {
        const int type = quint8(file[at]) | quint8(file[at + 1]) << 8;
        const int length = quint8(file[at + 2]) | quint8(file[at + 3]) << 8;
        out.emplace_back(at, type);
        if (type == 0x000A) break;  // the end of the workbook's globals
        at += 4 + length;
    }
    return out;
}
}  // namespace

// Damaged copies of a workbook the tests write, damaged as real files are (a record overwritten,
// a stretch of the string table zeroed): each is refused with the meaning of the library's code.
TEST(WorkbookReader, DamagedXlsCopiesAreRefusedWithTheirReason) {
    if (!haveOffice()) GTEST_SKIP() << "soffice is not installed (scripts/install-deps.sh installs it)";
    TestDir dir;
    Rows rows = kSample;
    for (int r = 0; r < 40; ++r)
        rows.push_back({QStringLiteral("61:44:%1:%2").arg(r).arg(r + 1), r * 1.5, QStringLiteral("ул. Ёлочная, %1").arg(r), {}});
    const QString xlsx = dir.file(QStringLiteral("base.xlsx"));
    WriteXlsx(xlsx, rows);
    QFile f(ConvertWorkbook(xlsx, QStringLiteral("xls")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray base = f.readAll();
    const auto records = XlsRecords(base);
    const auto recordOf = [&](int type) {
        for (const auto& [at, t] : records)
            if (t == type) return at;
        return -1;
    };
    const int sheetRecord = recordOf(0x0085), strings = recordOf(0x00FC);
    ASSERT_GT(sheetRecord, 0);
    ASSERT_GT(strings, 0);

    struct Case {
        const char* name;
        std::function<void(QByteArray&)> damage;
        int code;
    };
    const Case cases[] = {
        {"the sheet's record overwritten", [&](QByteArray& b) { b[sheetRecord] = 0x7F; }, -2},
        {"a stretch of the string table zeroed",
         [&](QByteArray& b) {
             for (int k = strings + 200; k < strings + 264; ++k) b[k] = 0;
         },
         0},  // the library reads it; the reader's own look at the strings refuses it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = base;
        c.damage(bytes);
        const QString path = dir.file(QStringLiteral("повреждённая.xls"));
        const auto refusal = RefusalOf(path, bytes);
        if (!refusal) continue;
        if (c.code != 0)
            EXPECT_EQ(*refusal, XlsRefusal(path, c.code)) << refusal->toStdString();
        else
            EXPECT_TRUE(refusal->contains(QStringLiteral("обрывается"))) << refusal->toStdString();
        EXPECT_FALSE(refusal->contains(QStringLiteral("код"))) << refusal->toStdString();
    }
}

namespace {
// The .xls books of formulas the office suite wrote from the .fods beside them (`soffice --headless
// --convert-to xls formulas.fods`), kept as made so that the tests need no office suite:
// formulas.xls, small enough that its workbook lies in the mini stream, and
// formula-long-text.xls, whose one text result runs on past its record.
QString FormulaBook(const char* name) { return QStringLiteral(VELM_SOURCE_DIR "/tests/excel/import/data/") + QLatin1String(name); }

QByteArray BytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The offset of the FORMULA record of the 0-based cell in the bytes of a small .xls the suite
// wrote (its records lie in one run), -1 when there is none.
int FormulaRecord(const QByteArray& file, int row, int column) {
    for (int at = file.indexOf(QByteArray::fromHex("09081000")); at >= 0 && at + 8 <= file.size();) {
        const int type = quint8(file[at]) | quint8(file[at + 1]) << 8;
        const int length = quint8(file[at + 2]) | quint8(file[at + 3]) << 8;
        if (type == 0 && length == 0) break;
        if (type == 0x0006 && quint8(file[at + 4]) == row && quint8(file[at + 6]) == column) return at;
        at += 4 + length;
    }
    return -1;
}
}  // namespace

// An .xls cell holding a formula is read as the result the office suite stored with it: a number
// (all 17 digits of 0.1 + 0.2, which the loads read as the suite shows them), a text, a logical
// value, an error as the suite shows it, an empty text as an empty cell. The parsing library gave
// every one of them as an empty cell.
TEST(WorkbookReader, AnXlsFormulaCellIsReadAsItsResult) {
    const SheetData s = ReadWorkbook(FormulaBook("formulas.xls"));
    struct Case {
        int row, column;
        const char* text;
    };
    const Case cases[] = {
        {2, 1, "Аналог 1"},        {2, 2, "3.3000000000000003"}, {2, 3, "0.30000000000000004"}, {2, 4, "ИСТИНА"},
        {2, 5, "Участок у реки"},  {3, 1, "Аналог 2"},           {3, 2, "1500"},                {3, 3, "#DIV/0!"},
        {3, 4, "ЛОЖЬ"},            {3, 5, ""},                   {4, 2, "2469.13"},             {4, 3, "2.0999999999999996"},
        {4, 4, ""},                {4, 5, "#N/A"},
    };
    EXPECT_EQ(s.rowCount(), 4);
    EXPECT_EQ(s.columnCount(), 5);
    for (const Case& c : cases) EXPECT_EQ(s.text(c.row, c.column), QString::fromUtf8(c.text)) << c.row << ":" << c.column;

    const SheetData long_ = ReadWorkbook(FormulaBook("formula-long-text.xls"));
    EXPECT_EQ(long_.text(2, 1), QString(5000, QChar(u'ж')) + QStringLiteral("конец"));
}

// A formula whose result the file does not hold as the format lays it out is refused naming its
// cell, never read as an empty cell: its text missing, a kind of result or an error code the
// format does not know.
TEST(WorkbookReader, AnXlsFormulaWithoutAReadableResultIsRefusedNamingItsCell) {
    const QByteArray base = BytesOf(FormulaBook("formulas.xls"));
    ASSERT_FALSE(base.isEmpty());
    const int a2 = FormulaRecord(base, 1, 0), c3 = FormulaRecord(base, 2, 2);
    ASSERT_GT(a2, 0);
    ASSERT_GT(c3, 0);
    // The text of A2's result in the record after its formula.
    const int a2Text = a2 + 4 + (quint8(base[a2 + 2]) | quint8(base[a2 + 3]) << 8);
    ASSERT_EQ(base.mid(a2Text, 2), QByteArray::fromHex("0702"));
    struct Case {
        const char* what;
        std::function<void(QByteArray&)> damage;
        const char* why;
    };
    const Case cases[] = {
        {"the text's record is no text", [&](QByteArray& b) { b[a2Text] = 0x08; },
         "результат формулы в ячейке A2 (строка 2, столбец 1) не прочитан: текст результата не записан в файле"},
        {"an unknown kind of result", [&](QByteArray& b) { b[a2 + 4 + 6] = 9; },
         "результат формулы в ячейке A2 (строка 2, столбец 1) не прочитан: результат неизвестного вида 9"},
        {"an unknown error", [&](QByteArray& b) { b[c3 + 4 + 8] = char(0x99); },
         "результат формулы в ячейке C3 (строка 3, столбец 3) не прочитан: неизвестный код ошибки 153"},
        {"the text cut short", [&](QByteArray& b) { b[a2Text + 4] = char(0x70); },
         "результат формулы в ячейке A2 (строка 2, столбец 1) не прочитан: текст результата обрывается"},
    };
    TestDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = base;
        c.damage(bytes);
        const QString path = dir.file(QStringLiteral("формулы.xls"));
        if (const auto refusal = RefusalOf(path, bytes))
            EXPECT_EQ(*refusal, QStringLiteral("Файл \"%1\" не прочитан: %2.").arg(path, QString::fromUtf8(c.why)))
                << refusal->toStdString();
    }
}
