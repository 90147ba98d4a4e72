// What the import window costs the program on the workbooks that once froze it or filled its
// memory: rows all refused (a long column title named by every one, or very many rows), through
// the run with every protocol line kept as the window keeps it, and through the dialog itself
// (offscreen), to the end and with "Отмена" pressed halfway; and the preview of a region's sheet of
// a million plots with "Отобразить всю таблицу", of an .ods (converted whole first), and of an
// .ods whose repeats name 1,048,576 × 16,384 cells. Each case runs in a child process of its own:
// the peak printed is that process's own (VmHWM), the reader program's apart.
//
//   bench_import_dialog [--scale S] [--ods-plots N] [--case NAME]
#include "PeakMemory.h"
#include "RefusedRowsBooks.h"
#include "core/DataMode.h"
#include "core/schema/ProjectSchema.h"
#include "core/shell/formProgress.h"
#include "excel/forms/formImportExcel.h"
#include "grid/TavDBGrid.h"
#include "RawWorkbook.h"
#include "excel/import/ImportRun.h"
#include "excel/import/WorkbookReader.h"
#include "platform/db/Connection.h"
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace {

using namespace velm;
using importtest::RefusedRowsBook;

// One benchmark case, run alone in a child process. `what` picks the branch in runCase. `book`
// feeds the "run" and "dialog" branches, while `plots` and `file` serve only the previews. `goal`
// is printed unchanged as the last column of the table.
struct Case {
    QString name;
    QString what;  // "run", "dialog", "dialog-cancel", "preview-whole", "preview", "ods-bomb"
    RefusedRowsBook book;
    const char* goal;
    int plots = 0;  // the previews: plots of the sheet
    QString file;   // the previews: what the file is
};

using Put = std::function<void(std::string_view)>;

// A region's sheet: a header row and `plots` plots of five columns (number, area, name, address,
// use), the texts in place as streaming writers write them.
void writePlots(const QString& path, int plots) {
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    // The sheet is handed over in pieces through `put` rather than built here as one string; the
    // empty braces mean the workbook has no parts given whole.
    importtest::WriteWorkbookParts(path, {}, {{"xl/worksheets/sheet1.xml", [&](const Put& put) {
        put("<worksheet xmlns=\"" + main + "\"><sheetData><row r=\"1\">");
        for (const char* h : {"Кадастровый номер", "Площадь", "Наименование", "Адрес", "Вид использования"})
            put(std::string("<c t=\"inlineStr\"><is><t>") + h + "</t></is></c>");
        put("</row>");
        // Row 1 is the header, so plot k goes in row k+1. For k = 1: row "2", number "61:44:2:1"
        // (1 % 90 + 1 = 2), area 101, address "р-н 1, уч. 1".
        for (int k = 1; k <= plots; ++k) {
            const std::string n = std::to_string(k), r = std::to_string(k + 1);
            put("<row r=\"" + r + "\"><c t=\"inlineStr\"><is><t>61:44:" + std::to_string(k % 90 + 1) + ":" + n +
                "</t></is></c><c><v>" + std::to_string(100 + k % 5000) + "</v></c><c t=\"inlineStr\"><is><t>Участок " + n +
                "</t></is></c><c t=\"inlineStr\"><is><t>Ростовская обл., р-н " + std::to_string(k % 40) + ", уч. " + n +
                "</t></is></c><c t=\"inlineStr\"><is><t>Пашня</t></is></c></row>");
        }
        put("</sheetData></worksheet>");
    }}});
}

// 815 bytes of .ods content naming 1,048,576 rows of 16,384 numbers.
void writeOdsBomb(const QString& path) {
    // Only one row element and one cell element are written; the repeat attributes alone make them
    // name 1,048,576 rows of 16,384 cells each. So the reader's answer depends on how it treats
    // the repeats, not on the size of the file.
    importtest::WriteWorkbookParts(
        path, {{"content.xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
                "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\"><office:body><office:spreadsheet>"
                "<table:table table:name=\"S\"><table:table-row table:number-rows-repeated=\"1048576\">"
                "<table:table-cell table:number-columns-repeated=\"16384\" office:value-type=\"float\" office:value=\"1\"/>"
                "</table:table-row></table:table></office:spreadsheet></office:body></office:document-content>"}});
}

// The order here is the order of the table's rows. The child rebuilds this same list from the same
// scale and finds its case by name, so a name must not appear twice.
std::vector<Case> cases(double scale, int odsPlots) {
    std::vector<Case> out;
    const std::vector<RefusedRowsBook> books = importtest::RefusedRowsBooks(scale);
    for (std::size_t i = 0; i < books.size(); ++i)
        out.push_back({QStringLiteral("run-%1").arg(i + 1), QStringLiteral("run"), books[i], "< 200 MB, < 30 s"});
    // A copy of the second book with the title cut to 17 characters and the rows multiplied
    // instead. With scale 0.01 it has 1,000 rows; std::max keeps at least one row when scale is
    // tiny or zero.
    RefusedRowsBook many = books[1];
    many.name = "100,000 refused rows";
    many.titleChars = 17;
    many.rows = std::max(1, int(100000 * scale));
    // The same book as "run-2", but pushed through the dialog rather than the bare run.
    out.push_back({QStringLiteral("dialog-title"), QStringLiteral("dialog"), books[1], "ends in seconds"});
    out.push_back({QStringLiteral("dialog-rows"), QStringLiteral("dialog"), many, "ends in seconds"});
    out.push_back({QStringLiteral("dialog-cancel"), QStringLiteral("dialog-cancel"), many, "\"Отмена\" answers at once"});
    // At scale 1 this is 1,000,000 plots; with --scale 0.1 it is 100,000.
    const int plots = std::max(1, int(1000000 * scale));
    out.push_back({QStringLiteral("preview-whole"), QStringLiteral("preview-whole"), {}, "< 200 MB", plots,
                   QStringLiteral("%1 plots, \"Отобразить всю таблицу\"").arg(plots)});
    out.push_back({QStringLiteral("preview-100"), QStringLiteral("preview"), {}, "", plots,
                   QStringLiteral("%1 plots, the first 100 rows").arg(plots)});
    // The .ods case takes its count from --ods-plots and not from the scale, because the file goes
    // through the office conversion first.
    out.push_back({QStringLiteral("preview-ods"), QStringLiteral("preview"), {}, "says the whole file is converted", odsPlots,
                   QStringLiteral("%1 plots as .ods, the first 100 rows").arg(odsPlots)});
    out.push_back({QStringLiteral("ods-bomb"), QStringLiteral("preview"), {}, "refused with the reason, at once", 0,
                   QStringLiteral(".ods naming 1,048,576 × 16,384 numbers")});
    return out;
}

// Keeps every line, as the window keeps what reaches it.
struct Keeping : excel::ImportObserver {
    QStringList lines;
    void protocolLine(const QString& l) override { lines << l; }
    void progressRange(int) override {}
    void progress(int, const QString&) override {}
};

// `conn` is destroyed when this returns, before the import opens the same database by path.
void makeProject(const QString& database) {
    db::Connection conn(database, db::Connection::Mode::ReadWriteCreate);
    schema::CreateProjectSchema(conn);
}

// The child: runs the case and prints "ms peakKb readerKb cancelMs outcome".
int runCase(const Case& c, const QString& path, const QString& database) {
    makeProject(database);
    excel::ImportJob job;
    job.kind = excel::ImportKind::Parcels;
    job.fileName = path;
    job.databasePath = database;
    // The column-to-field pairs come from the book; only the "run" and dialog branches read `job`.
    job.relations = importtest::RefusedRowsPairs(c.book);
    QElapsedTimer t;
    t.start();
    QString outcome;
    qint64 cancelMs = -1;
    if (c.what == QLatin1String("preview-whole")) {
        TfrmImportExcel dialog;
        dialog.resize(1280, 760);
        dialog.show();
        TfrmProgress progress;
        // The global points at a local only while OpenPreview runs. It is cleared before
        // `progress` goes out of scope, so nothing is left pointing at a destroyed window.
        frmProgress = &progress;
        dialog.cbAllDoc->setChecked(true);
        const bool shown = dialog.OpenPreview(path);
        frmProgress = nullptr;
        outcome = shown ? QStringLiteral("%1 rows shown; %2").arg(dialog.PreviewGrid->RowCount() - 1).arg(dialog.lbShownRows->text())
                        : QStringLiteral("not shown");
    } else if (c.what == QLatin1String("preview")) {
        try {
            // A WorkbookError's text becomes the outcome; this is how a refused workbook such as
            // the .ods with the repeats is reported.
            const excel::SheetData s = excel::ReadWorkbook(path, nullptr, {100, 0, false, true});
            outcome = QStringLiteral("%1 x %2").arg(s.rowCount()).arg(s.columnCount());
        } catch (const excel::WorkbookError& e) {
            outcome = e.text;
        }
    } else if (c.what == QLatin1String("run")) {
        Keeping keep;
        std::atomic<bool> cancel{false};
        const excel::ImportOutcome out = excel::RunImport(job, keep, cancel);
        // The refused count is the span of rows minus those stored. For example, lastRow 1001,
        // firstRow 2 and 0 stored print "refused 999".
        outcome = (out.failure.isEmpty() ? QStringLiteral("refused %1").arg(out.lastRow - job.firstRow - out.storedRows)
                                         : out.failure) +
                  QStringLiteral(", %1 lines").arg(keep.lines.size());
    } else {
        // The dialog finds the project through these globals. For "/tmp/x/p.velm" they become
        // "/tmp/x/" and "p.velm".
        CurrentDBDir = QFileInfo(database).absolutePath() + QLatin1Char('/');
        CurrentDBName = QFileInfo(database).fileName();
        TfrmImportExcel dialog;
        dialog.ImportKind = excel::ImportKind::Parcels;
        dialog.resize(1000, 620);
        dialog.show();
        TfrmProgress progress;
        frmProgress = &progress;
        QElapsedTimer pressed;
        if (c.what == QLatin1String("dialog-cancel"))
            QObject::connect(progress.pb, &QProgressBar::valueChanged, [&](int row) {
                // The click happens once, on the first progress value at or past half the rows:
                // with 100,000 rows, at 50,000. The check on `pressed` stops the later values from
                // clicking again.
                if (pressed.isValid() || row < c.book.rows / 2) return;
                pressed.start();
                progress.bt->click();
            });
        dialog.StartLoad(path, job.relations, true);
        // `pressed` is read only after StartLoad returns, so cancelMs spans from the click to that
        // return; it stays -1 when no click was made.
        if (pressed.isValid()) cancelMs = pressed.elapsed();
        frmProgress = nullptr;
        const int n = dialog.lbProtocol->count();
        outcome = QStringLiteral("%1 lines, last: %2").arg(n).arg(n ? dialog.lbProtocol->item(n - 1)->text() : QString());
    }
    // The fields are separated by single spaces and the outcome goes last, because it may hold
    // spaces; the parent rejoins everything from the fifth field on.
    std::printf("%lld %ld %ld %lld %s\n", static_cast<long long>(t.elapsed()), OwnPeakMemoryKb(), ReaderPeakMemoryKb(),
                static_cast<long long>(cancelMs), outcome.toUtf8().constData());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication is built, so the dialogs run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    double scale = 1.0;
    // A text that is not a number gives 0, and the std::max calls in cases() then leave one row or
    // one plot.
    if (const qsizetype at = args.indexOf(QStringLiteral("--scale")); at >= 0 && at + 1 < args.size())
        scale = args[at + 1].toDouble();
    int odsPlots = 20000;
    if (const qsizetype at = args.indexOf(QStringLiteral("--ods-plots")); at >= 0 && at + 1 < args.size())
        odsPlots = args[at + 1].toInt();
    QTemporaryDir dir;
    const std::vector<Case> all = cases(scale, odsPlots);
    // Child mode needs both a case name and a file after --case. An unknown name returns 2, and
    // the empty output then shows as zeros in the table.
    if (const qsizetype at = args.indexOf(QStringLiteral("--case")); at >= 0 && at + 2 < args.size()) {
        for (const Case& c : all)
            if (args[at + 1] == c.name) return runCase(c, args[at + 2], dir.filePath(QStringLiteral("p.velm")));
        return 2;
    }
    std::printf("| case | file | size | program's own peak | reader's peak | time | from \"Отмена\" to the end | outcome | goal |\n"
                "|---|---|---|---|---|---|---|---|---|\n");
    for (const Case& c : all) {
        QString path = dir.filePath(c.name + QStringLiteral(".xlsx"));
        if (c.name == QLatin1String("preview-ods")) {
            writePlots(path, c.plots);
            // The returned path replaces the .xlsx one, so the child reads the converted .ods and
            // the size column reports the .ods.
            path = excel::ConvertWithOffice(path, dir.path(), QStringLiteral("ods"), nullptr, 3600);
        } else if (c.name == QLatin1String("ods-bomb")) {
            path = dir.filePath(c.name + QStringLiteral(".ods"));
            writeOdsBomb(path);
        } else if (c.plots > 0) {
            writePlots(path, c.plots);
        } else {
            importtest::WriteRefusedRowsBook(path, c.book);
        }
        QProcess p;
        // --scale is passed on so that the child's cases() builds the same books as the parent's.
        p.start(app.applicationFilePath(), {QStringLiteral("--scale"), QString::number(scale), QStringLiteral("--case"), c.name, path});
        p.waitForFinished(-1);
        const QStringList r = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
        // -1 from the child means "Отмена" was never pressed, and that cell shows a dash.
        const QString cancel = r.value(3).toLongLong() >= 0 ? r.value(3) + QStringLiteral(" ms") : QStringLiteral("–");
        // A case without a file text shows its book's name instead; the peaks arrive in KB and are
        // printed in MB.
        std::printf("| %s | %s | %.1f KB | %.1f MB | %.1f MB | %.1f s | %s | %s | %s |\n", c.name.toUtf8().constData(),
                    c.file.isEmpty() ? c.book.name : c.file.toUtf8().constData(), double(QFileInfo(path).size()) / 1024, r.value(1).toDouble() / 1024,
                    r.value(2).toDouble() / 1024, r.value(0).toDouble() / 1000, cancel.toUtf8().constData(),
                    r.mid(4).join(QLatin1Char(' ')).toUtf8().constData(), c.goal);
        std::fflush(stdout);
        // Each workbook is removed after its case, so at most one of them sits in the temporary
        // directory at a time.
        QFile::remove(path);
    }
    return 0;
}
