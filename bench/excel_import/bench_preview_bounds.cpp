// The import window's preview and column mapping on the workbooks that once filled the window's
// memory or held it for minutes: 100 rows of ten cells naming one shared text of a million
// characters, 100 rows of 16,384 numbers, and the whole table ("Отобразить всю таблицу") of 1,024
// rows of 16,384 numbers. Each case runs in a child process of its own, offscreen: the workbook is
// chosen as the user chooses it (the preview read on its thread), then "Загрузить данные..." opens
// the mapping, which is closed once its lists are shown. The times are from the click to the
// preview shown and from the click to the mapping shown; the peak is the child's own (VmHWM), the
// reader program's apart.
//
//   bench_preview_bounds [--case NAME FILE]
#include "PeakMemory.h"
#include "RawWorkbook.h"
#include "core/shell/formProgress.h"
#include "excel/forms/formImportExcel.h"
#include "excel/forms/formRelationExcel.h"
#include "grid/TavDBGrid.h"
#include "platform/db/DataSet.h"
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <string>

namespace {

using namespace velm;
using Put = std::function<void(std::string_view)>;
const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

struct Case {
    const char* name;
    const char* file;
    bool whole;
    std::function<void(const QString&)> write;
};

// `rows` rows of 16,384 numbers, each the number of its column.
void writeWide(const QString& path, int rows) {
    importtest::WriteWorkbookParts(path, {}, {{"xl/worksheets/sheet1.xml", [rows](const Put& put) {
        std::string row = "<row>";
        for (int c = 1; c <= 16384; ++c) row += "<c><v>" + std::to_string(c) + "</v></c>";
        row += "</row>";
        put("<worksheet xmlns=\"" + kMain + "\"><sheetData>");
        for (int r = 0; r < rows; ++r) put(row);
        put("</sheetData></worksheet>");
    }}});
}

void writeLongShared(const QString& path) {
    importtest::WriteWorkbookParts(path, {},
                                   {{"xl/sharedStrings.xml",
                                     [](const Put& put) {
                                         put("<sst xmlns=\"" + kMain + "\"><si><t>");
                                         importtest::PutRepeated(put, "a", 1000000);
                                         put("</t></si></sst>");
                                     }},
                                    {"xl/worksheets/sheet1.xml", [](const Put& put) {
                                         put("<worksheet xmlns=\"" + kMain + "\"><sheetData>");
                                         std::string row = "<row>";
                                         for (int c = 0; c < 10; ++c) row += "<c t=\"s\"><v>0</v></c>";
                                         importtest::PutRepeated(put, row + "</row>", 100);
                                         put("</sheetData></worksheet>");
                                     }}});
}

const std::vector<Case> kCases = {
    {"long-text", "100 rows × 10 cells naming one text of 1,000,000 characters", false, writeLongShared},
    {"wide-100", "100 rows × 16,384 numbers", false, [](const QString& p) { writeWide(p, 100); }},
    {"wide-whole", "1,024 rows × 16,384 numbers, \"Отобразить всю таблицу\"", true, [](const QString& p) { writeWide(p, 1024); }},
};

// The child: prints "previewMs mappingMs peakKb readerKb outcome".
int runCase(const Case& c, const QString& path) {
    TfrmImportExcel dialog;
    db::DataSet none(nullptr, QStringLiteral("adsPlotsForImport"));
    dialog.ImportDataSet = &none;
    dialog.resize(1280, 760);
    dialog.ChooseOpenFile = [&](const QString&, const QString&) { return path; };
    dialog.show();
    TfrmProgress progress;
    frmProgress = &progress;
    dialog.cbAllDoc->setChecked(c.whole);
    QElapsedTimer t;
    t.start();
    dialog.btGetPathClick();
    const qint64 previewMs = t.elapsed();
    qint64 mappingMs = -1;
    int titles = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!frmRelationExcel || !frmRelationExcel->isVisible()) return;
        mappingMs = t.elapsed();
        titles = frmRelationExcel->lbExcel->count();
        poll.stop();
        frmRelationExcel->reject();
    });
    poll.start(1);
    t.restart();
    dialog.btFormLoadClick();
    frmProgress = nullptr;
    const QString outcome = QStringLiteral("grid %1 × %2; %3 %4; mapping %5 titles")
                                .arg(dialog.PreviewGrid->RowCount() - 1)
                                .arg(dialog.PreviewGrid->GetColCount() - 1)
                                .arg(dialog.lbShownRows->isVisible() ? dialog.lbShownRows->text() : QString())
                                .arg(dialog.lbShownColumns->isVisible() ? dialog.lbShownColumns->text() : QString())
                                .arg(titles);
    std::printf("%lld %lld %ld %ld %s\n", static_cast<long long>(previewMs), static_cast<long long>(mappingMs),
                OwnPeakMemoryKb(), ReaderPeakMemoryKb(), outcome.simplified().toUtf8().constData());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--case")); at >= 0 && at + 2 < args.size()) {
        for (const Case& c : kCases)
            if (args[at + 1] == QLatin1String(c.name)) return runCase(c, args[at + 2]);
        return 2;
    }
    QTemporaryDir dir;
    std::printf("| case | workbook | file | preview shown | mapping shown | program's own peak | reader's peak | what is shown |\n"
                "|---|---|---|---|---|---|---|---|\n");
    for (const Case& c : kCases) {
        const QString path = dir.filePath(QLatin1String(c.name) + QStringLiteral(".xlsx"));
        c.write(path);
        QProcess p;
        p.start(app.applicationFilePath(), {QStringLiteral("--case"), QLatin1String(c.name), path});
        // A bound on the wait, as the goal is seconds: a case past ten minutes is reported as such.
        const bool ended = p.waitForFinished(600000);
        if (!ended) p.kill();
        const QStringList r = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
        if (!ended || r.size() < 5) {
            std::printf("| %s | %s | %.1f KB | did not end in 10 minutes | | | | |\n", c.name, c.file,
                        double(QFileInfo(path).size()) / 1024);
        } else {
            std::printf("| %s | %s | %.1f KB | %.2f s | %.2f s | %.1f MB | %.1f MB | %s |\n", c.name, c.file,
                        double(QFileInfo(path).size()) / 1024, r[0].toDouble() / 1000, r[1].toDouble() / 1000,
                        r[2].toDouble() / 1024, r[3].toDouble() / 1024, r.mid(4).join(QLatin1Char(' ')).toUtf8().constData());
        }
        std::fflush(stdout);
        QFile::remove(path);
    }
    return 0;
}
