// Workbooks as office programs write them beyond the common form: strict saves, relationships that
// name their parts in other ways, characters escaped in texts, dates kept as dates, and a reference
// that is no number. Each comes as a small workbook put together by hand.
#include "ImportTestSupport.h"
#include "RawWorkbook.h"
#include "excel/import/CellValues.h"
#include "excel/import/WorkbookReader.h"
#include <QDate>
#include <gtest/gtest.h>

using namespace importtest;
using namespace velm::excel;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

const QByteArray kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const QByteArray kDocRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const QByteArray kStrictMain = "http://purl.oclc.org/ooxml/spreadsheetml/main";
const QByteArray kStrictDocRels = "http://purl.oclc.org/ooxml/officeDocument/relationships";
const QByteArray kPackageRels = "http://schemas.openxmlformats.org/package/2006/relationships";

QByteArray sharedStrings(const QByteArray& ns, const QByteArray& items) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"" + ns + "\">" + items + "</sst>";
}

QByteArray sheet(const QByteArray& ns, const QByteArray& rows) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + ns + "\"><sheetData>" + rows +
           "</sheetData></worksheet>";
}

QByteArray workbook(const QByteArray& ns, const QByteArray& docRels) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + ns + "\" xmlns:r=\"" + docRels +
           "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
}

QByteArray relationships(const QByteArray& items) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"" + kPackageRels + "\">" + items +
           "</Relationships>";
}

QByteArray relationship(const char* id, const QByteArray& docRels, const char* type, const QByteArray& target) {
    return "<Relationship Id=\"" + QByteArray(id) + "\" Type=\"" + docRels + "/" + type + "\" Target=\"" + target + "\"/>";
}

// The workbook's own relationships: the sheet and the table of shared strings at these targets.
QByteArray workbookRels(const QByteArray& sheetTarget, const QByteArray& stringsTarget,
                        const QByteArray& docRels = kDocRels) {
    return relationships(relationship("rId1", docRels, "worksheet", sheetTarget) +
                         relationship("rId2", docRels, "sharedStrings", stringsTarget));
}

const QByteArray kTwoStrings = "<si><t>Кадастровый номер</t></si><si><t>61:44:0012345:7</t></si>";
const QByteArray kTwoRows = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                            "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"B2\"><v>12.5</v></c></row>";

// Every cell that is not empty as "A2=text", row by row.
QString cellsOf(const SheetData& sheet) {
    QStringList out;
    for (int r = 1; r <= sheet.rowCount(); ++r)
        for (int c = 1; c <= sheet.columnCount(); ++c)
            if (!sheet.isEmpty(r, c)) out << QString(QChar(u'A' + c - 1)) + QString::number(r) + QLatin1Char('=') + sheet.text(r, c);
    return out.join(QLatin1String("; "));
}

// The cells, or the message of the read's failure.
QString readOf(const QString& path) {
    try {
        return cellsOf(ReadWorkbook(path));
    } catch (const WorkbookError& e) {
        return e.text;
    }
}

struct Case {
    const char* name;
    std::vector<std::pair<QByteArray, QByteArray>> parts;  // put in or replaced
    QString expected;  // the cells, or the message with %1 for the file
};

const QString kTwoCells = s("A1=Кадастровый номер; A2=61:44:0012345:7; B2=12.5");

// The day number of a date as a date cell of a number format holds it.
QString dayNumber(QDate d, double fraction = 0) {
    return NumberText(double(QDate(1899, 12, 30).daysTo(d)) + fraction);
}

}  // namespace

TEST(WorkbookForms, EveryFormReadsAsWhatItHoldsOrIsRefusedNamingTheFile) {
    const std::vector<Case> cases = {
        // A strict save: every namespace of the sheet, the strings and the relationships is another.
        {"a strict save",
         {{"_rels/.rels", relationships(relationship("rId1", kStrictDocRels, "officeDocument", "xl/workbook.xml"))},
          {"xl/workbook.xml", workbook(kStrictMain, kStrictDocRels)},
          {"xl/_rels/workbook.xml.rels", workbookRels("worksheets/sheet1.xml", "sharedStrings.xml", kStrictDocRels)},
          {"xl/sharedStrings.xml", sharedStrings(kStrictMain, kTwoStrings)},
          {"xl/worksheets/sheet1.xml", sheet(kStrictMain, kTwoRows)}},
         kTwoCells},
        // A sheet of no namespace the program knows read as empty: it is refused instead.
        {"a sheet of another namespace",
         {{"xl/sharedStrings.xml", sharedStrings(kMain, kTwoStrings)}, {"xl/worksheets/sheet1.xml", sheet("urn:other", kTwoRows)}},
         s("Файл \"%1\" не прочитан: его первый лист - не таблица ячеек, которую программа читает "
           "(элемент «worksheet» пространства имён «urn:other»).")},
        // Targets relative to the workbook's folder, from the package's root, and through "..".
        {"a target up and down again",
         {{"xl/_rels/workbook.xml.rels", workbookRels("./worksheets/../worksheets/sheet1.xml", "../xl/sharedStrings.xml")},
          {"xl/sharedStrings.xml", sharedStrings(kMain, kTwoStrings)},
          {"xl/worksheets/sheet1.xml", sheet(kMain, kTwoRows)}},
         kTwoCells},
        {"targets from the package's root",
         {{"xl/_rels/workbook.xml.rels", workbookRels("/xl/worksheets/sheet1.xml", "/xl/sharedStrings.xml")},
          {"xl/sharedStrings.xml", sharedStrings(kMain, kTwoStrings)},
          {"xl/worksheets/sheet1.xml", sheet(kMain, kTwoRows)}},
         kTwoCells},
        {"a workbook in a folder of its own",
         {{"_rels/.rels", relationships(relationship("rId1", kDocRels, "officeDocument", "/book/main.xml"))},
          {"xl/workbook.xml", QByteArray()},
          {"xl/_rels/workbook.xml.rels", QByteArray()},
          {"book/main.xml", workbook(kMain, kDocRels)},
          {"book/_rels/main.xml.rels", workbookRels("../data/sheet.xml", "strings.xml")},
          {"book/strings.xml", sharedStrings(kMain, kTwoStrings)},
          {"data/sheet.xml", sheet(kMain, kTwoRows)}},
         kTwoCells},
        // Control characters as the grid export writes them, the escaped underscore, and runs.
        {"characters escaped in texts",
         {{"xl/sharedStrings.xml",
           sharedStrings(kMain, "<si><t>a_x0009_b_x000D__x000a_c</t></si><si><t>_x005F_x0041_</t></si>"
                                "<si><r><t>_x0416_</t></r><r><t>_x0027_</t></r></si><si><t>_x12G4_ _x41_</t></si>")},
          {"xl/worksheets/sheet1.xml",
           sheet(kMain, "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                        "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c>"
                        "<c r=\"E1\" t=\"inlineStr\"><is><t>x_x0001_y</t></is></c>"
                        "<c r=\"F1\" t=\"str\"><f>A1</f><v>_x0041__x005f_</v></c></row>")}},
         s("A1=a\tb\r\nc; B1=_x0041_; C1=Ж'; D1=_x12G4_ _x41_; E1=x") + QChar(1) + s("y; F1=A_")},
        // A date kept as a date reads as the day number a date cell of a number format holds.
        {"dates kept as dates",
         {{"xl/worksheets/sheet1.xml",
           sheet(kMain, "<row r=\"1\"><c r=\"A1\" t=\"d\"><v>2026-12-13</v></c><c r=\"B1\" t=\"d\"><v>2026-12-13T06:00:00</v></c>"
                        "<c r=\"C1\" t=\"d\"><v>1899-12-30T00:00:00.000Z</v></c><c r=\"D1\" t=\"d\"><v>вчера</v></c>"
                        "<c r=\"E1\" t=\"d\"><v>2026-02-30</v></c></row>")}},
         s("A1=%1; B1=%2; C1=0; D1=вчера; E1=2026-02-30")
             .arg(dayNumber(QDate(2026, 12, 13)), dayNumber(QDate(2026, 12, 13), 0.25))},
        // A reference that is no number named the first text of the workbook.
        {"a shared-string reference that is no number",
         {{"xl/sharedStrings.xml", sharedStrings(kMain, kTwoStrings)},
          {"xl/worksheets/sheet1.xml",
           sheet(kMain, "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                        "<row r=\"7\"><c r=\"A7\" t=\"s\"><v>1</v></c><c r=\"C7\" t=\"s\"><v>первый</v></c></row>")}},
         s("Файл \"%1\" не прочитан: ячейка C7 (строка 7, столбец 3) ссылается на общий текст «первый», а это не номер.")},
        // A reference past the table would lose the cell's text: refused the same way.
        {"a shared-string reference past the table",
         {{"xl/sharedStrings.xml", sharedStrings(kMain, kTwoStrings)},
          {"xl/worksheets/sheet1.xml",
           sheet(kMain, "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                        "<row r=\"7\"><c r=\"A7\" t=\"s\"><v>1</v></c><c r=\"C7\" t=\"s\"><v>2</v></c></row>")}},
         s("Файл \"%1\" не прочитан: ячейка C7 (строка 7, столбец 3) ссылается на общий текст «2», а в книге общих текстов 2.")},
    };
    TestDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QStringLiteral("книга.xlsx"));
        WriteWorkbookParts(path, c.parts);
        EXPECT_EQ(readOf(path), c.expected.contains(QLatin1String("%1")) ? c.expected.arg(path) : c.expected);
    }
}

// The strict save stores its plots like any other; a sheet that cannot be read stores nothing and
// says why, never "0 plots" without a word.
TEST(WorkbookForms, AStrictSaveStoresItsPlotsAndAForeignSheetSaysWhy) {
    const QByteArray rows = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
                            "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\"><v>1500</v></c></row>"
                            "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>3</v></c><c r=\"B3\"><v>700</v></c></row>";
    const QByteArray strings = "<si><t>Кадастровый номер</t></si><si><t>Площадь</t></si>"
                               "<si><t>61:44:0012345:7</t></si><si><t>61:44:0012345:8</t></si>";
    const Rows header = {{s("Кадастровый номер"), s("Площадь")}};
    for (const bool strict : {true, false}) {
        SCOPED_TRACE(strict ? "strict" : "foreign");
        ImportDb d;
        const QString path = d.dir.file(QStringLiteral("строгая.xlsx"));
        const QByteArray ns = strict ? kStrictMain : QByteArray("urn:other");
        WriteWorkbookParts(path, {{"_rels/.rels", relationships(relationship("rId1", kStrictDocRels, "officeDocument", "xl/workbook.xml"))},
                                  {"xl/workbook.xml", workbook(kStrictMain, kStrictDocRels)},
                                  {"xl/_rels/workbook.xml.rels", workbookRels("worksheets/sheet1.xml", "sharedStrings.xml", kStrictDocRels)},
                                  {"xl/sharedStrings.xml", sharedStrings(kStrictMain, strings)},
                                  {"xl/worksheets/sheet1.xml", sheet(ns, rows)}});
        ImportJob job;
        job.kind = ImportKind::Parcels;
        job.fileName = path;
        job.relations = Pairs(header, {{s("Кадастровый номер"), "CadastralNo2"}, {s("Площадь"), "Area"}});
        Recorder rec;
        const ImportOutcome out = d.run(job, rec);
        if (strict) {
            EXPECT_EQ(out.storedRows, 2);
            EXPECT_EQ(d.rows(s("SELECT CadastralNo2, Area FROM Parcels ORDER BY ID")),
                      (QStringList{s("61:44:0012345:7|1500"), s("61:44:0012345:8|700")}));
        } else {
            EXPECT_EQ(out.storedRows, 0);
            EXPECT_TRUE(out.failure.startsWith(s("Файл \"%1\" не прочитан: его первый лист").arg(path)))
                << out.failure.toStdString();
            ASSERT_EQ(rec.lines.size(), 1);
            EXPECT_EQ(rec.lines[0], s("Загрузка прервана: ") + out.failure);
        }
    }
}
