/*
 * Reads an exported workbook back so tests can check it. The .xlsx path takes three XML parts from
 * the archive in order: shared strings, then styles, then the first worksheet. Cells refer back to
 * the first two by index. XlsxRows turns the resulting ReadSheet into a grid of texts. The CSV
 * path lets the office suite convert the workbook, then splits the output with ParseCsv.
 */
#include "SheetReadBack.h"
#include "excel/export/OfficeConverter.h"
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace {

QByteArray unzipEntry(const QString& zip, const QString& entry) {
    QProcess p;
    // Runs the external unzip with -p so the entry's bytes arrive on standard output. A missing
    // entry or tool yields empty data, which leaves the tables built from it empty.
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, entry});
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

// "BC12" -> (11, 54)
std::pair<int, int> cellRef(QStringView ref) {
    // Letters add up in base 26 with A as 1 and no zero digit, so "BC" gives 2*26+3 = 55. The
    // digits that follow give the row, and both are made 0-based.
    int col = 0, i = 0;
    while (i < ref.size() && ref[i].isLetter()) col = col * 26 + (ref[i++].unicode() - 'A' + 1);
    return {ref.mid(i).toInt() - 1, col - 1};
}

}  // namespace

ReadSheet ReadXlsxSheet(const QString& path) {
    ReadSheet sheet;
    QStringList shared;
    {
        // Each si joins all of its t runs into one text. Its position in the list is the index
        // that cells of type "s" store.
        QXmlStreamReader x(unzipEntry(path, QStringLiteral("xl/sharedStrings.xml")));
        QString cur;
        bool inSi = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"si") { inSi = true; cur.clear(); }
            else if (x.isStartElement() && x.name() == u"t" && inSi) cur += x.readElementText();
            else if (x.isEndElement() && x.name() == u"si") { shared << cur; inSi = false; }
        }
    }
    {
        QXmlStreamReader x(unzipEntry(path, QStringLiteral("xl/styles.xml")));
        // Formats 0 and 49 are seeded here. Any other id missing from numFmts maps to an empty
        // code through value().
        QMap<int, QString> codes = {{0, QString()}, {49, QStringLiteral("@")}};
        // Holds one flag per font element, set when a b child appears inside it.
        QList<int> fontBold;
        bool inXfs = false, inFont = false;
        // Counts only the xf elements inside cellXfs, so xf equals the s index that cells carry.
        // The numFmts and fonts must already be read, since they are looked up here.
        int xf = 0;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                if (x.name() == u"numFmt")
                    codes[x.attributes().value(QLatin1String("numFmtId")).toInt()] = x.attributes().value(QLatin1String("formatCode")).toString();
                else if (x.name() == u"font") { inFont = true; fontBold << 0; }
                else if (x.name() == u"b" && inFont) fontBold.back() = 1;
                else if (x.name() == u"cellXfs") inXfs = true;
                else if (x.name() == u"xf" && inXfs) {
                    sheet.numberFormatOfStyle[xf] = codes.value(x.attributes().value(QLatin1String("numFmtId")).toInt());
                    const int font = x.attributes().value(QLatin1String("fontId")).toInt();
                    sheet.boldOfStyle[xf] = font < fontBold.size() && fontBold[font];
                    // Rotation starts at 0 and is overwritten by an alignment child, which belongs
                    // to the xf just counted (xf - 1).
                    sheet.rotationOfStyle[xf] = 0;
                    ++xf;
                } else if (x.name() == u"alignment" && inXfs)
                    sheet.rotationOfStyle[xf - 1] = x.attributes().value(QLatin1String("textRotation")).toInt();
            } else if (x.isEndElement()) {
                if (x.name() == u"font") inFont = false;
                if (x.name() == u"cellXfs") inXfs = false;
            }
        }
    }
    QXmlStreamReader x(unzipEntry(path, QStringLiteral("xl/worksheets/sheet1.xml")));
    std::pair<int, int> at{0, 0};
    ReadCell cell;
    QString type;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == u"c") {
                at = cellRef(x.attributes().value(QLatin1String("r")));
                type = x.attributes().value(QLatin1String("t")).toString();
                cell = ReadCell{};
                cell.style = x.attributes().value(QLatin1String("s")).toInt();
                // The cell is stored even without a value, so styled empty cells still count
                // towards lastRow.
                sheet.cells[at] = cell;
            } else if (x.name() == u"v") {
                const QString v = x.readElementText();
                ReadCell& c = sheet.cells[at];
                // A shared index beyond the list gives an empty text.
                if (type == u"s") c.text = shared.value(v.toInt());
                else { c.text = v; c.number = type.isEmpty() || type == u"n"; }
            } else if (x.name() == u"t") {
                // Inline strings append each t run to the cell.
                sheet.cells[at].text += x.readElementText();
            } else if (x.name() == u"mergeCell") sheet.merges << x.attributes().value(QLatin1String("ref")).toString();
            else if (x.name() == u"autoFilter") sheet.autoFilter = x.attributes().value(QLatin1String("ref")).toString();
            else if (x.name() == u"oddHeader") sheet.header = x.readElementText();
            else if (x.name() == u"pane") sheet.frozenAt = x.attributes().value(QLatin1String("topLeftCell")).toString();
            else if (x.name() == u"pageSetup") {
                sheet.orientation = x.attributes().value(QLatin1String("orientation")).toString();
                // Both default to 1 when left out.
                const auto fit = [&](const char* name) {
                    const QLatin1String n(name);
                    return x.attributes().hasAttribute(n) ? x.attributes().value(n).toInt() : 1;
                };
                sheet.fitWidth = fit("fitToWidth");
                sheet.fitHeight = fit("fitToHeight");
            }
        }
    }
    return sheet;
}

QList<QStringList> XlsxRows(const ReadSheet& sheet) {
    // Columns reach the rightmost cell with text, while rows reach the last cell of any kind. With
    // "a" at (0,0) and an empty cell at (2,3), this gives 3 rows of 1 column.
    int columns = 0;
    for (const auto& [at, cell] : sheet.cells)
        if (!cell.text.isEmpty()) columns = std::max(columns, at.second + 1);
    QList<QStringList> rows;
    for (int r = 0; r <= sheet.lastRow(); ++r) {
        QStringList row;
        for (int c = 0; c < columns; ++c) row << sheet.text(r, c);
        rows << row;
    }
    return rows;
}

QList<QStringList> ParseCsv(const QString& text) {
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    // Inside quotes, a doubled quote becomes one quote. Outside quotes, carriage returns are
    // dropped. For example, a,"b""c" followed by a newline gives one row: a and b"c.
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            if (ch == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') { field += u'"'; ++i; }
                else quoted = false;
            } else field += ch;
        } else if (ch == u'"') quoted = true;
        else if (ch == u',') { row << field; field.clear(); }
        else if (ch == u'\n') { row << field; field.clear(); rows << row; row.clear(); }
        else if (ch != u'\r') field += ch;
    }
    // Keeps a last line that has no newline. Text ending in a newline adds no empty row.
    if (!field.isEmpty() || !row.isEmpty()) { row << field; rows << row; }
    return rows;
}

QList<QStringList> ReadSheetAsCsv(const QString& path, bool asShown) {
    QTemporaryDir work;
    // asShown fills the one variable token of the filter options.
    const QString filter = QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,%1,false")
                               .arg(asShown ? QStringLiteral("true") : QStringLiteral("false"));
    const auto r = velm::excel::ConvertWithOffice(path, filter, QStringLiteral("csv"), work.path(), 5 * 60 * 1000);
    // A failed or timed-out conversion gives no rows.
    if (!r.ok) return {};
    QFile f(r.outputPath);
    f.open(QIODevice::ReadOnly);
    return ParseCsv(QString::fromUtf8(f.readAll()));
}
