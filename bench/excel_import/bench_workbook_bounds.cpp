// The program's own peak memory and the time for the hostile workbooks of a small size: rows with
// one number in the sheet's last column, one shared string of 900 MB, 7·10⁷ empty shared strings,
// and 100,000 plots with a side value in column ZZ. Each file is made here (deflated, so that a
// part of hundreds of megabytes takes a file of one) and read in a child process of its own: its
// peak is its own (VmHWM), the reader program's is its child's (RUSAGE_CHILDREN).
//
//   bench_workbook_bounds [--case NAME]
#include "RawWorkbook.h"
#include "PeakMemory.h"
#include "core/schema/ProjectSchema.h"
#include "excel/import/ImportRun.h"
#include "excel/import/WorkbookReader.h"
#include "platform/db/Connection.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/resource.h>

namespace {

using namespace velm;
using importtest::PartPieces;
using importtest::PutRepeated;
using Put = std::function<void(std::string_view)>;

const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

PartPieces sheet(const std::function<void(const Put&)>& rows) {
    return [rows](const Put& put) {
        put("<worksheet xmlns=\"" + kMain + "\"><sheetData>");
        rows(put);
        put("</sheetData></worksheet>");
    };
}

// Rows 2.. with one number in column `column`, after a header row; with `plots`, a cadastral
// number in A and an area in B too.
std::function<void(const Put&)> rows(int count, const std::string& column, bool plots) {
    return [=](const Put& put) {
        put("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Кадастровый номер</t></is></c>"
            "<c r=\"B1\" t=\"inlineStr\"><is><t>Площадь</t></is></c></row>");
        for (int r = 2; r <= count + 1; ++r) {
            const std::string n = std::to_string(r);
            std::string row = "<row r=\"" + n + "\">";
            if (plots)
                row += "<c r=\"A" + n + "\" t=\"inlineStr\"><is><t>61:44:" + std::to_string(r % 90 + 1) + ":" + n +
                       "</t></is></c><c r=\"B" + n + "\"><v>" + n + "</v></c>";
            put(row + "<c r=\"" + column + n + "\"><v>" + n + "</v></c></row>");
        }
    };
}

struct Case {
    const char* name;
    const char* what;  // "import" or "preview"
    std::vector<std::pair<QByteArray, PartPieces>> parts;
};

std::vector<Case> cases() {
    const auto strings = [](const std::function<void(const Put&)>& items) -> PartPieces {
        return [items](const Put& put) {
            put("<sst xmlns=\"" + kMain + "\">");
            items(put);
            put("</sst>");
        };
    };
    return {
        {"xfd-2000-import", "import", {{"xl/worksheets/sheet1.xml", sheet(rows(2000, "XFD", false))}}},
        {"xfd-2000-preview", "preview", {{"xl/worksheets/sheet1.xml", sheet(rows(2000, "XFD", false))}}},
        {"xfd-8000-import", "import", {{"xl/worksheets/sheet1.xml", sheet(rows(8000, "XFD", false))}}},
        {"xfd-20000-import", "import", {{"xl/worksheets/sheet1.xml", sheet(rows(20000, "XFD", false))}}},
        {"string-900mb-import", "import",
         {{"xl/sharedStrings.xml", strings([](const Put& put) {
               put("<si><t>");
               PutRepeated(put, "a", std::size_t(900) << 20);
               put("</t></si>");
           })}}},
        {"empty-strings-7e7-import", "import",
         {{"xl/sharedStrings.xml", strings([](const Put& put) { PutRepeated(put, "<si/>", 70000000); })}}},
        {"zz-100000-preview", "preview", {{"xl/worksheets/sheet1.xml", sheet(rows(100000, "ZZ", true))}}},
    };
}

struct Quiet : excel::ImportObserver {
    void protocolLine(const QString&) override {}
    void progressRange(int) override {}
    void progress(int, const QString&) override {}
};

// The child: reads the file as the case says and prints "ms peakKb readerKb outcome".
int runCase(const Case& c, const QString& path, const QString& database) {
    QElapsedTimer t;
    t.start();
    QString outcome;
    if (QLatin1String(c.what) == QLatin1String("preview")) {
        try {
            const excel::SheetData s = excel::ReadWorkbook(path, nullptr, {100, 0});
            outcome = QStringLiteral("%1x%2").arg(s.rowCount()).arg(s.columnCount());
        } catch (const excel::WorkbookError& e) {
            outcome = e.text;
        }
    } else {
        {
            db::Connection conn(database, db::Connection::Mode::ReadWriteCreate);
            schema::CreateProjectSchema(conn);
        }
        excel::ImportJob job;
        job.kind = excel::ImportKind::Parcels;
        job.fileName = path;
        job.databasePath = database;
        job.relations = {{1, QStringLiteral("CadastralNo2")}, {2, QStringLiteral("Area")}, {16384, QStringLiteral("InnerArea")}};
        Quiet quiet;
        std::atomic<bool> cancel{false};
        const excel::ImportOutcome out = excel::RunImport(job, quiet, cancel);
        outcome = out.failure.isEmpty() ? QStringLiteral("stored %1").arg(out.storedRows) : out.failure;
    }
    std::printf("%lld %ld %ld %s\n", static_cast<long long>(t.elapsed()), OwnPeakMemoryKb(), ReaderPeakMemoryKb(),
                outcome.left(120).toUtf8().constData());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--case"));
    QTemporaryDir dir;
    if (at >= 0 && at + 2 < args.size()) {
        for (const Case& c : cases())
            if (args[at + 1] == QLatin1String(c.name)) return runCase(c, args[at + 2], dir.filePath(QStringLiteral("p.velm")));
        return 2;
    }
    std::printf("| file | size | program's own peak | reader's peak | time | outcome |\n|---|---|---|---|---|---|\n");
    for (const Case& c : cases()) {
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".xlsx"));
        importtest::WriteWorkbookParts(path, {}, c.parts);
        QProcess p;
        p.start(app.applicationFilePath(), {QStringLiteral("--case"), QString::fromLatin1(c.name), path});
        p.waitForFinished(-1);
        const QStringList r = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
        std::printf("| %s | %.1f KB | %.1f MB | %.1f MB | %s ms | %s |\n", c.name, double(QFileInfo(path).size()) / 1024,
                    r.value(1).toDouble() / 1024, r.value(2).toDouble() / 1024, r.value(0).toUtf8().constData(),
                    r.mid(3).join(QLatin1Char(' ')).toUtf8().constData());
        std::fflush(stdout);
        QFile::remove(path);
    }
    return 0;
}
