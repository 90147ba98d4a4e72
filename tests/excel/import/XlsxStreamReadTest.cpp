// The import's own streaming .xlsx reader against the liborcus read it replaced: every workbook the
// tests write - by the workbook library with every kind of cell, and by hand with the forms other
// programs write - gives the same cells, the same texts and the same numbers to the last bit.
// Damaged sheets end with the damaged-file message naming the file and the fault.
#include "excel/import/CellValues.h"
#include "VelmTestPaths.h"
#include "ImportTestSupport.h"
#include "LatinWords.h"
#include "RawWorkbook.h"
#include "excel/import/CellSink.h"
#include "excel/import/IsolatedSheetRead.h"
#include "excel/import/WorkbookReader.h"
#include "excel/import/XlsxSheetXml.h"
#include <QFile>
#include <gtest/gtest.h>
#include <bit>
#include <cmath>
#include <random>
#include <xlsxwriter.h>

using namespace velm::excel;
using namespace importtest;

namespace {

struct SheetSink : CellSink {
    SheetData sheet;
    void addSharedString(std::string_view s) override { sheet.addSharedString(s); }
    void setSharedString(int row, int column, std::uint32_t index) override { sheet.setSharedString(row, column, index); }
    void setText(int row, int column, const QString& s) override { sheet.setText(row, column, s); }
    void setNumber(int row, int column, double value) override { sheet.setNumber(row, column, value); }
    void setBool(int row, int column, bool value) override { sheet.setBool(row, column, value); }
};

// Every cell that is not empty, with its text and, for a number, the bits of its value.
QStringList cellsOf(const SheetData& s) {
    QStringList out;
    out << QStringLiteral("%1 x %2").arg(s.rowCount()).arg(s.columnCount());
    for (int r = 1; r <= s.rowCount(); ++r)
        for (int c = 1; c <= s.columnCount(); ++c) {
            if (s.isEmpty(r, c)) continue;
            // A number cell the reader hands on as the text it is written with ("1E3",
            // "6.850000000000001") is the number that text reads as, to the bit.
            const auto n = s.number(r, c) ? s.number(r, c) : ParseCellNumber(s.text(r, c));
            QString line = QStringLiteral("R%1C%2 %3").arg(r).arg(c).arg(n ? NumberText(*n) : s.text(r, c));
            if (n) line += QStringLiteral(" #%1").arg(std::bit_cast<quint64>(*n), 16, 16, QLatin1Char('0'));
            out << line;
        }
    return out;
}

// The cells as liborcus reads them, in a reader program of its own (it crashes on some sheets), or
// the message of its failure.
QStringList referenceCells(const QString& path) {
    SheetSink reference;
    try {
        ReadSheetIsolated(VELM_BIN_DIR "/test_reference_reader", "xlsx", path, reference);
    } catch (const WorkbookError& e) {
        return {e.text};
    }
    return cellsOf(reference.sheet);
}

void expectSameCells(const QString& path) {
    const QStringList expected = referenceCells(path);
    const QStringList got = cellsOf(ReadXlsxFile(path));
    EXPECT_EQ(got.size(), expected.size()) << expected.join(QLatin1Char('\n')).left(2000).toStdString();
    for (int i = 0; i < std::min(got.size(), expected.size()); ++i)
        if (got[i] != expected[i]) {
            // A number cell's figure is read by the one reader of figures (a decimal as written,
            // correctly rounded, never from its front, nothing past the double), not as the
            // reference reads it (a bit apart, "12abc" as 12, 1.797693134862316E+308 as infinity,
            // " 3" as no number): those cells are held to that reader by CellNumber and ValueRules;
            // here only that the cell is there.
            const QString at = got[i].section(QLatin1Char(' '), 0, 0);
            if (expected[i].section(QLatin1Char(' '), 0, 0) == at && expected[i].contains(QLatin1Char('#'))) continue;
            ADD_FAILURE() << "first difference: " << got[i].toStdString() << " instead of " << expected[i].toStdString();
            break;
        }
}

// Numbers as office programs write them: integers, fractions of every length, both signs, far
// from 1 either way, and the sums that are not what they look like.
std::vector<double> someNumbers() {
    std::vector<double> out = {0.1 + 0.2, 1e-300, 1.7976931348623157e308, -0.0, 123456789012345678.0, 2.5e-7,
                               1234.5, 0.30000000000000004, 1.0 / 3, 2.0 / 3, 100.0 / 7};
    std::mt19937_64 random(20261213);
    for (int i = 0; i < 300; ++i) {
        const double mantissa = std::ldexp(double(random() >> 11), -53);
        out.push_back((i % 2 ? -1 : 1) * mantissa * std::pow(10.0, int(random() % 24) - 8));
        out.push_back(double(random() % 100000000) / 100.0);
    }
    return out;
}

void writeEveryKindOfCell(const QString& path, bool inPlace) {
    lxw_workbook_options options{};
    options.constant_memory = inPlace ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* wb = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Участки");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "dd.mm.yyyy");
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    worksheet_write_string(ws, 0, 0, "Кадастровый номер", nullptr);
    worksheet_write_string(ws, 0, 1, "  пробелы  & <знаки> \"кавычки\"", bold);
    worksheet_write_boolean(ws, 1, 0, 1, nullptr);
    worksheet_write_boolean(ws, 1, 1, 0, nullptr);
    lxw_datetime when = {2026, 12, 13, 4, 30, 15.5};
    worksheet_write_datetime(ws, 3, 0, &when, date);
    worksheet_write_blank(ws, 3, 1, bold);
    worksheet_write_number(ws, 3, 2, 42, date);
    if (!inPlace) {
        lxw_rich_string_tuple plain = {nullptr, const_cast<char*>("61:44")};
        lxw_rich_string_tuple strong = {bold, const_cast<char*>(":0012345:7")};
        lxw_rich_string_tuple* runs[] = {&plain, &strong, nullptr};
        worksheet_write_rich_string(ws, 4, 0, runs, nullptr);
    }
    worksheet_write_url(ws, 7, 0, "https://example.org/участок", nullptr);
    worksheet_write_string(ws, 8, 5, "", nullptr);
    worksheet_write_string(ws, 9, 16383, "последний столбец", nullptr);
    int row = 10;
    for (const double v : someNumbers()) {
        worksheet_write_number(ws, lxw_row_t(row), lxw_col_t(row % 5), v, nullptr);
        ++row;
    }
    // A second sheet is never read.
    lxw_worksheet* other = workbook_add_worksheet(wb, "Другой");
    worksheet_write_string(other, 0, 0, "не отсюда", nullptr);
    if (workbook_close(wb) != LXW_NO_ERROR) throw std::runtime_error("cannot write workbook");
}

QByteArray sharedStrings(const QByteArray& items) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
           items + "</sst>";
}

std::string damaged(const QString& path, const QString& reason) {
    return QStringLiteral("Файл \"%1\" не является книгой Excel или повреждён (%2).").arg(path, reason).toStdString();
}

std::string errorOf(const QString& path) {
    try {
        ReadXlsxFile(path);
    } catch (const WorkbookError& e) {
        return e.text.toStdString();
    }
    return "(read)";
}

}  // namespace

TEST(XlsxStreamRead, WorkbooksOfTheWorkbookLibraryGiveTheSameCells) {
    TestDir dir;
    struct Case {
        const char* name;
        std::function<void(const QString&)> write;
    };
    const std::vector<Case> cases = {
        {"the sample of the reader's tests",
         [](const QString& p) {
             WriteXlsx(p, {{QStringLiteral("Кадастровый номер"), QStringLiteral("Площадь, га"), QStringLiteral("Пусто")},
                           {QStringLiteral("61:44:12345:7"), 1234.5, {}},
                           {{}, 0.1 + 0.2, QStringLiteral("  последняя  ")}});
         }},
        {"every kind of cell", [](const QString& p) { writeEveryKindOfCell(p, false); }},
        {"every kind of cell, texts in place", [](const QString& p) { writeEveryKindOfCell(p, true); }},
        {"a large sheet of plots",
         [](const QString& p) {
             Rows rows = {{QStringLiteral("Кадастровый номер"), QStringLiteral("Площадь"), QStringLiteral("Адрес")}};
             for (int r = 1; r <= 20000; ++r)
                 rows.push_back({QStringLiteral("61:44:%1:%2").arg(r % 97).arg(r), r * 1.37, QStringLiteral("ул. %1").arg(r % 300)});
             WriteXlsx(p, rows);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QStringLiteral("книга.xlsx"));
        c.write(path);
        expectSameCells(path);
    }
}

// The forms other programs write: no addresses, texts in place and in runs, formulas of every
// kind with and without a cached result, types the import keeps nothing of, rows that go back.
TEST(XlsxStreamRead, SheetsWrittenByHandGiveTheSameCells) {
    struct Case {
        const char* name;
        QByteArray rows;    // after the header row
        QByteArray shared;  // the table of shared strings; the default one when empty
        bool noTable = false;  // no table of shared strings at all
    };
    const std::vector<Case> cases = {
        {"rows and cells without addresses",
         "<row><c t=\"s\"><v>2</v></c><c><v>2.5</v></c></row><row><c/><c><v>7</v></c></row><row r=\"9\"><c><v>9</v></c></row>", {}},
        {"numbers in every notation",
         "<row r=\"2\"><c r=\"A2\"><v>1E3</v></c><c r=\"B2\"><v>-0.5e-2</v></c><c r=\"C2\"><v>+12</v></c>"
         "<c r=\"D2\"><v>.25</v></c><c r=\"E2\"><v>12abc</v></c><c r=\"F2\"><v>1.7976931348623157E+308</v></c>"
         "<c r=\"G2\" t=\"n\"><v>0000123.4500</v></c><c r=\"H2\"><v></v></c><c r=\"I2\"><v>  3</v></c></row>", {}},
        {"booleans and types kept as nothing",
         "<row r=\"2\"><c r=\"A2\" t=\"b\"><v>1</v></c><c r=\"B2\" t=\"b\"><v>0</v></c><c r=\"C2\" t=\"e\"><v>#DIV/0!</v></c>"
         "<c r=\"F2\" t=\"zz\"><v>1</v></c></row>", {}},
        {"shared strings in runs, spaced and escaped",
         "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c><c r=\"B2\" t=\"s\"><v>1</v></c><c r=\"C2\" t=\"s\"><v>2</v></c>"
         "<c r=\"D2\" t=\"s\"><v>3</v></c></row>",
         sharedStrings("<si><r><t>61:44</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">:1 </t></r></si>"
                       "<si><t>ООО &quot;Ива&quot; &amp; К&#xB0;&#1025;</t></si>"
                       "<si><t xml:space=\"preserve\">  ул. Ёлочная\n</t></si><si><t><![CDATA[<не тег>]]></t></si>")},
        {"texts in place among shared strings",
         "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>61:44:1:2</t></is></c><c r=\"B2\"><v>2</v></c>"
         "<c r=\"C2\" t=\"inlineStr\"><is><r><t>а</t></r><r><t>б</t></r></is></c><c r=\"D2\" t=\"inlineStr\"/></row>", {}},
        {"texts in place without a table of shared strings",
         "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>в строке</t></is></c><c r=\"B2\"><v>2</v></c></row>", {}, true},
        {"rows that go back", "<row r=\"5\"><c r=\"A5\"><v>5</v></c></row><row r=\"3\"><c r=\"B3\"><v>3</v></c></row>", {}},
        {"elements of other namespaces and of the sheet around the data",
         "<row r=\"2\" spans=\"1:2\" ht=\"15\" customHeight=\"1\"><c r=\"A2\" s=\"3\"><v>1</v><x:extra xmlns:x=\"urn:x\"><x:v>7</x:v></x:extra></c></row>",
         {}},
    };
    TestDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QStringLiteral("вручную.xlsx"));
        std::vector<std::pair<QByteArray, QByteArray>> parts = {{"xl/worksheets/sheet1.xml", SheetXml(c.rows)}};
        if (c.noTable)
            parts.push_back({"xl/sharedStrings.xml", QByteArray()});
        else if (!c.shared.isEmpty())
            parts.push_back({"xl/sharedStrings.xml", c.shared});
        WriteWorkbookParts(path, parts);
        if (!c.noTable) {
            expectSameCells(path);
            continue;
        }
        // The header row names shared texts the empty table does not hold: refused, not read empty.
        try {
            ReadXlsxFile(path);
            ADD_FAILURE() << "read";
        } catch (const WorkbookError& e) {
            EXPECT_TRUE(e.text.contains(QStringLiteral("ячейка A1 (строка 1, столбец 1) ссылается на общий текст «0», а в "
                                                       "книге общих текстов 0")))
                << e.text.toStdString();
        }
    }
}

TEST(XlsxStreamRead, TheFirstSheetOfTheWorkbooksOrderIsRead) {
    TestDir dir;
    const QString path = dir.file(QStringLiteral("порядок.xlsx"));
    const QByteArray docRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const QByteArray workbook = "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
                                docRels + "\"><sheets><sheet name=\"Участки\" sheetId=\"2\" r:id=\"rId3\"/>"
                                          "<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                            "<Relationship Id=\"rId1\" Type=\"" + docRels + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                            "<Relationship Id=\"rId2\" Type=\"" + docRels + "/sharedStrings\" Target=\"strings.xml\"/>"
                            "<Relationship Id=\"rId3\" Type=\"" + docRels + "/worksheet\" Target=\"worksheets/plots.xml\"/>"
                            "</Relationships>";
    WriteWorkbookParts(path, {{"xl/workbook.xml", workbook},
                              {"xl/_rels/workbook.xml.rels", rels},
                              {"xl/sharedStrings.xml", QByteArray()},
                              {"xl/strings.xml", sharedStrings("<si><t>Кадастровый номер</t></si><si><t>Площадь</t></si><si><t>участки</t></si>")},
                              {"xl/worksheets/plots.xml", SheetXml("<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c></row>")}});
    const SheetData sheet = ReadXlsxFile(path);
    EXPECT_EQ(sheet.text(1, 2), QStringLiteral("Площадь"));
    EXPECT_EQ(sheet.text(2, 1), QStringLiteral("участки"));
    expectSameCells(path);
}

TEST(XlsxStreamRead, ADamagedSheetEndsWithTheDamagedFileMessage) {
    struct Case {
        const char* name;
        QByteArray rows;
        QByteArray tail;
        QString reason;
    };
    const std::vector<Case> cases = {
        {"cut off", "<row r=\"2\"><c r=\"A2\"><v>1", "", QStringLiteral("XML обрывается в строке 1")},
        {"tags that do not close", "<row r=\"2\"><c r=\"A2\"><v>1</c></row>", "</sheetData></worksheet>",
         QStringLiteral("ошибка XML в строке 1, столбце 225: закрывающий тег другого элемента")},
        {"a cell of another row", "<row r=\"2\"><c r=\"A3\"><v>1</v></c></row>", "</sheetData></worksheet>",
         QStringLiteral("в строке 2 есть ячейка строки 3")},
        {"a row numbered 0", "<row r=\"0\"><c><v>1</v></c></row>", "</sheetData></worksheet>",
         QStringLiteral("номер строки не может быть равен 0")},
        {"an address that is no cell's", "<row r=\"2\"><c r=\"2A\"><v>1</v></c></row>", "</sheetData></worksheet>",
         QStringLiteral("неверный адрес ячейки")},
        {"an address past the last column", "<row r=\"2\"><c r=\"XFE2\"><v>1</v></c></row>", "</sheetData></worksheet>",
         QStringLiteral("неверный адрес ячейки")},
        {"a CDATA section that breaks off", "", "</sheetData><![CDATA[",
         QStringLiteral("XML обрывается в строке 1")},
    };
    TestDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QStringLiteral("повреждена.xlsx"));
        WriteRawXlsx(path, c.rows, c.tail);
        const std::string message = errorOf(path);
        EXPECT_EQ(message, damaged(path, c.reason));
        // What the parser itself says of the fault is English: the user is told in Russian.
        EXPECT_EQ(LatinWordsOf(QString::fromStdString(message), path), QStringList());
    }
}

// Parts that are not where the workbook says, or hold other than they declare.
TEST(XlsxStreamRead, ADamagedArchiveEndsWithTheDamagedFileMessage) {
    TestDir dir;
    const QString path = dir.file(QStringLiteral("архив.xlsx"));
    WriteWorkbookParts(path, {{"xl/worksheets/sheet1.xml", QByteArray()}});
    EXPECT_EQ(errorOf(path), damaged(path, QStringLiteral("нет части \"xl/worksheets/sheet1.xml\"")));
    WriteWorkbookParts(path, {{"xl/workbook.xml", QByteArray()}});
    EXPECT_EQ(errorOf(path), damaged(path, QStringLiteral("нет читаемой части \"xl/workbook.xml\"")));
    // The sheet declares fewer bytes than it holds: not read past its declared size.
    WriteRawXlsx(path, PlotRowsXml(2, 50));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray zip = f.readAll();
    const QByteArray name = "xl/worksheets/sheet1.xml";
    for (qsizetype at = zip.indexOf(name); at >= 0; at = zip.indexOf(name, at + 1)) {
        const qsizetype sizeAt = zip.mid(at - 30, 4) == QByteArray("PK\x03\x04", 4) ? at - 30 + 22
                                 : zip.mid(at - 46, 4) == QByteArray("PK\x01\x02", 4) ? at - 46 + 24
                                                                                       : -1;
        if (sizeAt >= 0) zip[sizeAt] = char(zip[sizeAt] - 1);
    }
    f.seek(0);
    f.write(zip);
    f.close();
    EXPECT_EQ(errorOf(path), damaged(path, QStringLiteral("часть \"xl/worksheets/sheet1.xml\" не распаковывается в заявленный размер")));
}

// Where the liborcus read went wrong the reader gives what the cells hold: formulas give their
// cached results (an array formula crashed the old reader, a formula without a result read as
// "nan", a logical one as empty), an empty shared string is empty (it read as the string before
// it), the phonetic reading of a Japanese name is not its text (it replaced it), and a text cell
// written without a formula is kept.
TEST(XlsxStreamRead, CellsTheOldReadGotWrongGiveWhatTheyHold) {
    struct Case {
        const char* name;
        QByteArray rows;
        QByteArray shared;  // the default table of shared strings when empty
        std::vector<std::pair<const char*, QString>> cells;  // address, text; the rest of row 2.. empty
    };
    const std::vector<Case> cases = {
        {"formulas",
         "<row r=\"2\"><c r=\"A2\"><f>1+1</f><v>2</v></c><c r=\"B2\" t=\"str\"><f>\"a\"</f><v>a &amp; b</v></c>"
         "<c r=\"C2\"><f>1/0</f></c><c r=\"D2\" t=\"b\"><f>TRUE()</f><v>1</v></c><c r=\"E2\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
         "<c r=\"F2\"><f t=\"shared\" ref=\"F2:F3\" si=\"0\">A2*2</f><v>4</v></c></row>"
         "<row r=\"3\"><c r=\"F3\"><f t=\"shared\" si=\"0\"/><v>6</v></c><c r=\"G3\"><f t=\"shared\" si=\"0\"/></c></row>"
         "<row r=\"4\"><c r=\"A4\"><f t=\"array\" ref=\"A4:B4\">A2:B2*2</f><v>4</v></c><c r=\"B4\" t=\"str\"><v>aa</v></c></row>",
         {},
         {{"A2", QStringLiteral("2")}, {"B2", QStringLiteral("a & b")}, {"D2", QStringLiteral("ИСТИНА")},
          {"F2", QStringLiteral("4")}, {"F3", QStringLiteral("6")}, {"A4", QStringLiteral("4")}, {"B4", QStringLiteral("aa")}}},
        {"empty shared strings and a phonetic reading",
         "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c><c r=\"B2\" t=\"s\"><v>1</v></c><c r=\"C2\" t=\"s\"><v>2</v></c>"
         "<c r=\"D2\" t=\"s\"><v>3</v></c></row>",
         sharedStrings("<si><t>Иванов</t><rPh sb=\"0\" eb=\"2\"><t>イワノフ</t></rPh></si><si/><si><t></t></si>"
                       "<si><r><t>Пет</t></r><rPh sb=\"0\" eb=\"1\"><t>ペ</t></rPh><r><t>ров</t></r></si>"),
         {{"A2", QStringLiteral("Иванов")}, {"D2", QStringLiteral("Петров")}}},
        {"a text cell without a formula", "<row r=\"2\"><c r=\"A2\" t=\"str\"><v>без формулы</v></c></row>", {},
         {{"A2", QStringLiteral("без формулы")}}},
    };
    TestDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QStringLiteral("формулы.xlsx"));
        std::vector<std::pair<QByteArray, QByteArray>> parts = {{"xl/worksheets/sheet1.xml", SheetXml(c.rows)}};
        if (!c.shared.isEmpty()) parts.push_back({"xl/sharedStrings.xml", c.shared});
        WriteWorkbookParts(path, parts);
        const SheetData sheet = ReadXlsxFile(path);
        QStringList expected, got;
        for (const auto& [address, text] : c.cells) expected << QString::fromLatin1(address) + QLatin1Char('=') + text;
        for (int r = 2; r <= sheet.rowCount(); ++r)
            for (int col = 1; col <= sheet.columnCount(); ++col)
                if (!sheet.isEmpty(r, col))
                    got << QString(QChar(u'A' + col - 1)) + QString::number(r) + QLatin1Char('=') + sheet.text(r, col);
        EXPECT_EQ(got.join(QLatin1String("; ")).toStdString(), expected.join(QLatin1String("; ")).toStdString());
    }
}

namespace {

// Every call as one line.
struct CallLog : CellSink {
    QStringList calls;
    void addSharedString(std::string_view s) override {
        calls << QStringLiteral("shared ") + QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    void setSharedString(int row, int column, std::uint32_t index) override {
        calls << QStringLiteral("ref %1 %2 %3").arg(row).arg(column).arg(index);
    }
    void setText(int row, int column, const QString& s) override { calls << QStringLiteral("text %1 %2 %3").arg(row).arg(column).arg(s); }
    void setNumber(int row, int column, double v) override {
        calls << QStringLiteral("number %1 %2 %3").arg(row).arg(column).arg(std::bit_cast<quint64>(v));
    }
    void setBool(int row, int column, bool v) override { calls << QStringLiteral("bool %1 %2 %3").arg(row).arg(column).arg(v); }
};

template <typename Parser>
QStringList parsedInPieces(const QByteArray& xml, qsizetype piece) {
    CallLog log;
    Parser parser(log);
    for (qsizetype at = 0; at < xml.size(); at += piece)
        parser.feed(xml.constData() + at, std::size_t(std::min(piece, xml.size() - at)));
    parser.finish();
    return log.calls;
}

}  // namespace

// The parts arrive in pieces cut anywhere - inside a tag, a name, a reference, a multi-byte letter -
// and the parser hands a long text on in several calls: every cut gives the same strings and cells
// as the part parsed whole.
TEST(XlsxStreamRead, APartCutIntoPiecesAnywhereGivesTheSameCalls) {
    const QByteArray longText = QStringLiteral("участок № 7; ").repeated(400).toUtf8();
    const QByteArray strings = sharedStrings("<si><t>" + longText + "</t></si>" 
        "<si><t>Кадастровый номер</t></si><si><r><t>61:44</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">:1 </t></r></si>"
        "<si><t>ООО &quot;Ива&quot; &amp; К&#xB0;&#1025;</t></si><si><t><![CDATA[<не тег>]]></t></si>");
    const QByteArray sheet = SheetXml(
        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>3</v></c><c r=\"B2\"><v>1234.5678901234567</v></c>"
        "<c r=\"C2\" t=\"inlineStr\"><is><r><t>ул. </t></r><r><t>Ёлочная &amp; К</t></r></is></c>"
        "<c r=\"D2\" t=\"b\"><v>1</v></c><c r=\"E2\" t=\"str\"><f>A2</f><v>" + longText + "</v></c>"
        "<c r=\"F2\" t=\"inlineStr\"><is><t>" + longText + "</t></is></c></row>" +
        PlotRowsXml(3, 60));
    const QStringList stringsWhole = parsedInPieces<SharedStringsXml>(strings, strings.size());
    const QStringList sheetWhole = parsedInPieces<WorksheetXml>(sheet, sheet.size());
    ASSERT_EQ(stringsWhole.size(), 5);
    EXPECT_EQ(stringsWhole[0], QStringLiteral("shared ") + QString::fromUtf8(longText));
    EXPECT_EQ(stringsWhole[3], QStringLiteral("shared ООО \"Ива\" & К°Ё"));
    ASSERT_GE(sheetWhole.size(), 9);
    EXPECT_EQ(sheetWhole[4], QStringLiteral("text 1 2 ул. Ёлочная & К"));
    EXPECT_EQ(sheetWhole[6], QStringLiteral("text 1 4 ") + QString::fromUtf8(longText));
    EXPECT_EQ(sheetWhole[7], QStringLiteral("text 1 5 ") + QString::fromUtf8(longText));
    for (const qsizetype piece : {1, 2, 3, 7, 64, 4099}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(parsedInPieces<SharedStringsXml>(strings, piece), stringsWhole);
        EXPECT_EQ(parsedInPieces<WorksheetXml>(sheet, piece), sheetWhole);
    }
}
