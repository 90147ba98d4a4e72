/*
 * Builds test workbooks from rows of QVariant cells and runs imports against a fresh project
 * database. A workbook is written with libxlsxwriter, or as hand-made sheet XML passed to
 * WriteWorkbookParts when any cell must keep its exact number text. ImportDb opens project.velm in
 * its temporary folder and creates the schema. jobFor writes the workbook and maps (header, field)
 * pairs to 1-based columns through Pairs. load adds the deletion and KLADR options. run sets the
 * database path and lends the recorder a cancel flag for that run alone. rows and addParcel read
 * and seed the database directly.
 */
#include "ImportTestSupport.h"
#include "RawWorkbook.h"
#include "core/schema/ProjectSchema.h"
#include "excel/import/WorkbookReader.h"
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <stdexcept>
#include <xlsxwriter.h>

namespace importtest {

using namespace velm;

namespace {
// The rows as a sheet's XML by hand: texts inline, numbers written as given.
void WriteWrittenNumbers(const QString& path, const Rows& rows) {
    QByteArray data;
    for (size_t r = 0; r < rows.size(); ++r) {
        // Row numbers are 1-based, so rows[0] becomes r="1".
        data += "<row r=\"" + QByteArray::number(qulonglong(r + 1)) + "\">";
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const QVariant& v = rows[r][c];
            // A null cell writes no element at all, which leaves that cell empty.
            if (v.isNull()) continue;
            // Column letter from 'A' plus the zero-based column, then the 1-based row: rows[1][2]
            // gives C2.
            const QByteArray ref = QByteArray(1, char('A' + c)) + QByteArray::number(qulonglong(r + 1));
            // Texts are HTML-escaped, so '&' and '<' stay valid XML inside the inline string.
            if (v.typeId() == QMetaType::QString)
                data += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + v.toString().toHtmlEscaped().toUtf8() + "</t></is></c>";
            else if (v.typeId() == QMetaType::QByteArray)
                data += "<c r=\"" + ref + "\"><v>" + v.toByteArray() + "</v></c>";
            else
                data += "<c r=\"" + ref + "\"><v>" + QByteArray::number(v.toDouble(), 'g', 17) + "</v></c>";
        }
        data += "</row>";
    }
    // The sheet is written as xl/worksheets/sheet1.xml.
    WriteWorkbookParts(path, {{"xl/worksheets/sheet1.xml",
                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\""
                               "http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                                   data + "</sheetData></worksheet>"}});
}
}  // namespace

void WriteXlsx(const QString& path, const Rows& rows) {
    // A single QByteArray cell sends the whole workbook down the hand-written path, because
    // worksheet_write_number only takes a double and could not keep a figure such as "1e309" as
    // written.
    for (const auto& row : rows)
        for (const QVariant& v : row)
            if (v.typeId() == QMetaType::QByteArray) return WriteWrittenNumbers(path, rows);
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    if (!wb) throw std::runtime_error("cannot create workbook");
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    lxw_format* dateFormat = workbook_add_format(wb);
    // Built-in number format 14 makes the cell show as a date while holding a number.
    format_set_num_format_index(dateFormat, 14);
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const QVariant& v = rows[r][c];
            if (v.isNull()) continue;
            const auto row = static_cast<lxw_row_t>(r);
            const auto col = static_cast<lxw_col_t>(c);
            if (v.typeId() == QMetaType::QString) {
                worksheet_write_string(ws, row, col, v.toString().toUtf8().constData(), nullptr);
            } else if (v.typeId() == QMetaType::QDate) {
                const QDate d = v.toDate();
                // The time part is midnight, so the cell holds a whole day number.
                lxw_datetime when = {d.year(), d.month(), d.day(), 0, 0, 0};
                worksheet_write_datetime(ws, row, col, &when, dateFormat);
            } else {
                worksheet_write_number(ws, row, col, v.toDouble(), nullptr);
            }
        }
    }
    // workbook_close is what writes the file, so write failures only show up here.
    if (workbook_close(wb) != LXW_NO_ERROR) throw std::runtime_error("cannot write workbook");
}

QString ConvertWorkbook(const QString& path, const QString& extension) {
    // The converted file lands in the source's own folder.
    return excel::ConvertWithOffice(path, QFileInfo(path).absolutePath(), extension);
}

ImportDb::ImportDb() {
    db.open(path(), db::Connection::Mode::ReadWriteCreate);
    schema::CreateProjectSchema(db);
}

// Requires at least the header row, because rows.front() is read. When a header text repeats, the
// last matching column wins. Columns are 1-based: a header found at index 0 gives column 1.
excel::RelationList Pairs(const Rows& rows, const std::vector<std::pair<QString, QString>>& pairs) {
    excel::RelationList out;
    for (const auto& [header, field] : pairs) {
        int column = 0;
        for (size_t c = 0; c < rows.front().size(); ++c)
            if (rows.front()[c].toString() == header) column = static_cast<int>(c) + 1;
        if (!column) throw std::runtime_error("no header " + header.toStdString());
        out.push_back({column, field});
    }
    return out;
}

excel::ImportOutcome ImportDb::run(excel::ImportJob job, Recorder& recorder) {
    job.databasePath = path();
    // A run without a flag of the test's own gets one for the run alone: the recorder must not
    // keep pointing at it once the run is over (a later run with the same recorder would raise a
    // flag that is gone).
    std::atomic<bool> cancel{false};
    // The destructor clears the recorder's pointer on every exit, including an exception from
    // RunImport, but only when the flag was lent here. A flag the test set itself is left in
    // place.
    struct OwnFlag {
        Recorder& recorder;
        const bool lent;
        ~OwnFlag() {
            if (lent) recorder.cancel = nullptr;
        }
    } own{recorder, recorder.cancel == nullptr};
    if (own.lent) recorder.cancel = &cancel;
    // Whichever flag the recorder now holds is the one the run watches.
    return excel::RunImport(job, recorder, *recorder.cancel);
}

excel::ImportOutcome ImportDb::load(int kind, const Rows& rows, const std::vector<std::pair<QString, QString>>& pairs,
                                    Recorder* recorder, bool deleteOld, const QString& kladrCode,
                                    const QString& kladrPattern) {
    excel::ImportJob job = jobFor(kind, rows, pairs);
    job.deleteOld = deleteOld;
    job.kladrCode = kladrCode;
    job.kladrPattern = kladrPattern;
    // Used when the caller passes no recorder, so its reports are discarded after the call.
    Recorder local;
    return run(job, recorder ? *recorder : local);
}

excel::ImportJob ImportDb::jobFor(int kind, const Rows& rows, const std::vector<std::pair<QString, QString>>& pairs) {
    // Every jobFor overwrites the same sheet.xlsx, and lastWorkbook names it.
    lastWorkbook = dir.file(QStringLiteral("sheet.xlsx"));
    WriteXlsx(lastWorkbook, rows);
    excel::ImportJob job;
    job.kind = kind;
    job.fileName = lastWorkbook;
    job.relations = Pairs(rows, pairs);
    return job;
}

QStringList ImportDb::rows(const QString& sql) {
    QStringList out;
    db::Statement st = db.prepare(sql);
    while (st.step()) {
        QStringList cols;
        for (int i = 0; i < st.columnCount(); ++i)
            cols << (st.isNull(i) ? QStringLiteral("∅") : st.value(i).toString());
        out << cols.join(QLatin1Char('|'));
    }
    return out;
}

qint64 ImportDb::addParcel(const QString& cadastralNo, int calcNo, const QString& kladr) {
    // CadastralNo and CadastralNo2 get the same value, and an empty kladr is stored as NULL.
    db.exec(QStringLiteral("INSERT INTO Parcels (CadastralNo, CadastralNo2, CalcNo, KLADR) VALUES (?, ?, ?, ?)"),
            {cadastralNo, cadastralNo, calcNo, kladr.isEmpty() ? QVariant() : QVariant(kladr)});
    const qint64 id = db.lastInsertRowId();
    // Only calcNo from 1 to 7 adds a row to the matching Type table, e.g. calcNo 3 inserts into
    // Type3. Any other value leaves the parcel in Parcels alone.
    if (calcNo >= 1 && calcNo <= 7)
        db.exec(QStringLiteral("INSERT INTO Type%1 (ParcelID) VALUES (?)").arg(calcNo), {id});
    return id;
}

}  // namespace importtest
