// Workbooks whose texts sit in the sheet itself (t="inlineStr"), as streaming writers and many
// tools write them: they read and load as the same workbook with shared strings does.
#include "ImportTestSupport.h"
#include <QFile>
#include "RawWorkbook.h"
#include "excel/import/WorkbookParts.h"
#include "excel/import/WorkbookReader.h"
#include <gtest/gtest.h>
#include <xlsxwriter.h>

using namespace importtest;
using namespace velm::excel;

namespace {

// content is raw XML placed inside <is>, so the caller supplies either <t> or rich-text runs.
QByteArray inlineCell(const QByteArray& address, const QByteArray& content) {
    return "<c r=\"" + address + "\" t=\"inlineStr\"><is>" + content + "</is></c>";
}

// Data rows 2..`to`: A the cadastral number "61:44:1:<row>" in place, B the area <row>.
QByteArray inlinePlotRows(int to) {
    QByteArray out;
    // Data starts at row 2, so a call with to = 25001 yields 25000 plot rows, the count the load
    // test expects.
    for (int r = 2; r <= to; ++r) {
        const QByteArray n = QByteArray::number(r);
        out += "<row r=\"" + n + "\">" + inlineCell("A" + n, "<t>61:44:1:" + n + "</t>") + "<c r=\"B" + n +
               "\"><v>" + n + "</v></c></row>";
    }
    return out;
}

}  // namespace

// Each case rewrites the same file, with only row 2 differing between cases.
TEST(InlineStrings, EveryFormOfTheTextReadsAsTheCellShowsIt) {
    struct Case {
        const char* name;
        QByteArray row2;  // the XML of sheet row 2
        QString a2, b2;   // what cells A2 and B2 read as
    };
    const std::vector<Case> cases = {
        {"plain text beside a number", "<row r=\"2\">" + inlineCell("A2", "<t>61:44:1:2</t>") + "<c r=\"B2\"><v>2.5</v></c></row>",
         QStringLiteral("61:44:1:2"), QStringLiteral("2.5")},
        {"runs of rich text", "<row r=\"2\">" + inlineCell("A2", "<r><t>61:44</t></r><r><rPr><b/></rPr><t>:1:3</t></r>") + "</row>",
         QStringLiteral("61:44:1:3"), QString()},
        {"references, and a phonetic reading that is not the text",
         "<row r=\"2\">" + inlineCell("B2", "<t>ООО &quot;Ива&quot; &amp; К&#xB0;&#1025;</t><rPh sb=\"0\" eb=\"1\"><t>x</t></rPh>") +
             "</row>",
         QString(), QStringLiteral("ООО \"Ива\" & К°Ё")},
        {"cells without addresses", "<row>" + QByteArray("<c t=\"inlineStr\"><is><t>а</t></is></c><c t=\"inlineStr\"><is><t>б</t></is></c>") + "</row>",
         QStringLiteral("а"), QStringLiteral("б")},
        {"spaces kept", "<row r=\"2\">" + inlineCell("A2", "<t xml:space=\"preserve\">  ул. Ёлочная </t>") + "</row>",
         QStringLiteral("  ул. Ёлочная "), QString()},
    };
    TestDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QStringLiteral("строки.xlsx"));
        WriteRawXlsx(path, c.row2);
        const SheetData sheet = ReadXlsxFile(path);
        EXPECT_EQ(sheet.text(1, 1), QStringLiteral("Кадастровый номер"));
        EXPECT_EQ(sheet.text(2, 1), c.a2);
        EXPECT_EQ(sheet.text(2, 2), c.b2);
    }
}

TEST(InlineStrings, TheFirstSheetIsFoundThroughTheWorkbooksRelationships) {
    // The first sheet is the first one listed, with r:id rId7, not the one whose sheetId is 1.
    const std::string workbook =
        "<workbook xmlns:r=\"rel\"><sheets><sheet name=\"Участки\" sheetId=\"3\" r:id=\"rId7\"/>"
        "<sheet name=\"b\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const std::string rels = "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
                             "<Relationship Id=\"rId7\" Target=\"worksheets/data.xml\"/></Relationships>";
    // rId7 resolves through the relationships to worksheets/data.xml, relative to the xl/ folder.
    EXPECT_EQ(FirstSheetPart(workbook, rels), QStringLiteral("xl/worksheets/data.xml"));
    // A target with a leading slash is taken from the package root, without the slash.
    EXPECT_EQ(FirstSheetPart(workbook, "<Relationships><Relationship Id=\"rId7\" Target=\"/xl/s.xml\"/></Relationships>"),
              QStringLiteral("xl/s.xml"));
    // With neither part given, the reader falls back to xl/worksheets/sheet1.xml.
    EXPECT_EQ(FirstSheetPart("", ""), QStringLiteral("xl/worksheets/sheet1.xml"));
}

// Large enough that the import stores rows while the rest is still read: by hand, and by a
// streaming writer (the workbook library in its constant-memory mode writes every text in place).
TEST(InlineStrings, AnImportLoadsEveryPlotOfASheetWrittenInPlace) {
    for (const bool byWriter : {false, true}) {
    SCOPED_TRACE(byWriter ? "streaming writer" : "by hand");
    ImportDb d;
    const QString file = d.dir.file(QStringLiteral("в_строке.xlsx"));
    if (byWriter) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook* wb = workbook_new_opt(QFile::encodeName(file).constData(), &options);
        lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
        worksheet_write_string(ws, 0, 0, "Кадастровый номер", nullptr);
        worksheet_write_string(ws, 0, 1, "Площадь", nullptr);
        // Sheet rows 2 to 25001 sit at zero-based row r - 1, giving the same cells as
        // inlinePlotRows(25001).
        for (int r = 2; r <= 25001; ++r) {
            worksheet_write_string(ws, lxw_row_t(r - 1), 0, QStringLiteral("61:44:1:%1").arg(r).toUtf8().constData(), nullptr);
            worksheet_write_number(ws, lxw_row_t(r - 1), 1, r, nullptr);
        }
        ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    } else {
        WriteRawXlsx(file, inlinePlotRows(25001));
    }
    ImportJob job;
    job.kind = ImportKind::Parcels;
    job.fileName = file;
    // Column numbers are 1-based: A holds the cadastral number and B the area.
    job.relations = {{1, QStringLiteral("CadastralNo2")}, {2, QStringLiteral("Area")}};
    Recorder rec;
    const auto out = d.run(job, rec);
    EXPECT_EQ(out.storedRows, 25000);
    // No protocol lines means no row was reported. On failure, only the first three lines are
    // printed, joined by newlines.
    EXPECT_TRUE(rec.lines.isEmpty()) << rec.lines.mid(0, 3).join(QLatin1Char(10)).toStdString();
    EXPECT_EQ(d.rows(QStringLiteral("SELECT COUNT(*) FROM Parcels")), QStringList{QStringLiteral("25000")});
    // The last row's area coming back as 25001 shows the final row read was also stored.
    EXPECT_EQ(d.rows(QStringLiteral("SELECT Area FROM Parcels WHERE CadastralNo2 = '61:44:1:25001'")),
              QStringList{QStringLiteral("25001")});
    }
}
