// Export of a register of 100,000 plots × 41 columns: the grid export (own read of the project
// file, header merges, formats, borders, footer) to .xlsx against the same cells written by
// libxlsxwriter directly in the same run; then .xls (two numbered files) and .ods, whose time is
// mostly the office suite's conversion. Prints times, the ratio and peak memory.
//
//   bench_excel_export [--rows N] [--no-convert]
#include "DataCheck.h"
#include "PeakMemory.h"
#include "excel/export/DataSetRowSource.h"
#include "excel/export/ExportFile.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>
#include <xlsxwriter.h>

using namespace velm;
using namespace velm::excel;

namespace {

// Column 0 is the ID and columns 1 to 40 are C1 to C40; with isText picking k % 4 == 1, the ten
// columns 1, 5, …, 37 hold text and the other thirty-one, ID included, hold numbers.
constexpr int kColumns = 41;

// Column k: every fourth a text, the others numbers (areas, values, codes).
bool isText(int k) { return k % 4 == 1; }

// Builds the table and fills it inside one transaction with a single prepared INSERT, so the cost
// is one commit rather than one per row.
void generate(db::Connection& c, int rows) {
    QString ddl = QStringLiteral("CREATE TABLE Parcels (ID INTEGER PRIMARY KEY");
    for (int k = 1; k < kColumns; ++k) ddl += QStringLiteral(", C%1 %2").arg(k).arg(isText(k) ? "VARCHAR(255)" : "DOUBLE");
    c.exec(ddl + QLatin1Char(')'));
    QString ins = QStringLiteral("INSERT INTO Parcels VALUES (?1");
    for (int k = 1; k < kColumns; ++k) ins += QStringLiteral(", ?%1").arg(k + 1);
    db::Transaction tx(c);
    db::Statement st = c.prepare(ins + QLatin1Char(')'));
    for (int i = 0; i < rows; ++i) {
        st.bind(1, i + 1);
        for (int k = 1; k < kColumns; ++k) {
            // Text cells vary only by column, i % 500 and i % 300; for example, k = 1 and i = 0
            // give "36:1:0 ул. Садовая, д. 1". Numbers use integer arithmetic before the /4.0; for
            // example, i = 2 and k = 2 give 100.25 + 15900 / 4.0 = 4075.25.
            if (isText(k)) st.bind(k + 1, QStringLiteral("36:%1:%2 ул. Садовая, д. %3").arg(k).arg(i % 500).arg(i % 300 + 1));
            else st.bind(k + 1, 100.25 + (i * 7919 + k * 31) % 50000 / 4.0);
        }
        st.exec();
        // The reset lets the same statement run again with the next row's bindings.
        st.reset();
    }
    tx.commit();
}

// Two header rows. Row 1 numbers every column from 1 to 41. Row 0 pairs columns (0,1), (2,3) …
// (38,39); because 41 is odd, the loop stops before column 40, which gets its own "Итог" entry.
// Text columns get an empty number format.
SheetModel registerModel() {
    SheetModel m;
    m.headerRows = 2;
    m.captionRow = 0;
    for (int k = 0; k < kColumns; ++k) {
        m.columns.push_back({12, isText(k) ? QString() : QStringLiteral("#,##0.0#")});
        m.header.push_back({1, k, 1, k, QString::number(k + 1)});
    }
    for (int k = 0; k + 1 < kColumns; k += 2) m.header.push_back({0, k, 0, k + 1, QStringLiteral("Показатель %1").arg(k)});
    m.header.push_back({0, kColumns - 1, 0, kColumns - 1, QStringLiteral("Итог")});
    m.footerRows = 1;
    // The single footer row puts "Итого" across columns 0 to 3, aligned right.
    m.footer.push_back({0, 0, 0, 3, QStringLiteral("Итого"), false, HorzAlign::Right});
    return m;
}

// The same cells through libxlsxwriter directly: read with SQLite's API, one format per kind.
double writeDirect(const QString& dbPath, const QString& out, bool constantMemory) {
    // The timer starts before the database is opened, so the reading is counted as well, as it is
    // for exportFile.
    QElapsedTimer t;
    t.start();
    sqlite3* db = nullptr;
    sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM Parcels ORDER BY ID", -1, &st, nullptr);
    // In constant-memory mode cells must be written row by row in ascending order, which the ORDER
    // BY ID and the rising row counter provide.
    lxw_workbook_options o{};
    o.constant_memory = constantMemory;
    lxw_workbook* wb = workbook_new_opt(out.toUtf8().constData(), &o);
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    lxw_format* num = workbook_add_format(wb);
    format_set_num_format(num, "#,##0.0#");
    lxw_format* text = workbook_add_format(wb);
    // Data starts at row 2, leaving the two rows that registerModel reserves for the header,
    // although no header cells are written here.
    int row = 2;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int k = 0; k < kColumns; ++k) {
            if (isText(k)) worksheet_write_string(ws, row, k, reinterpret_cast<const char*>(sqlite3_column_text(st, k)), text);
            else worksheet_write_number(ws, row, k, sqlite3_column_double(st, k), num);
        }
        ++row;
    }
    workbook_close(wb);
    sqlite3_finalize(st);
    sqlite3_close(db);
    // elapsed() is in milliseconds; dividing gives seconds.
    return t.elapsed() / 1000.0;
}

struct Run {
    double seconds = 0;
    ExportFileResult result;
};

// The time includes opening the connection and the DataSet. When `shared` is passed, rows come
// from it and it is not opened here, so the caller must have opened it; `own` is still built
// either way.
Run exportFile(const QString& dbPath, const QString& path, int firstRow, DataSetRowSource* shared = nullptr) {
    QElapsedTimer t;
    t.start();
    db::Connection conn(dbPath, db::Connection::Mode::ReadOnly);
    db::DataSet ds(&conn);
    ds.setSql(QStringLiteral("SELECT * FROM Parcels ORDER BY ID"));
    ds.open();
    std::vector<DataSetRowSource::Column> cols;
    // Each column is named by the DataSet's field at the same index and marked true when it is
    // numeric.
    for (int k = 0; k < kColumns; ++k) cols.push_back({ds.fieldAt(k)->fieldName(), !isText(k)});
    DataSetRowSource own(ds, dbPath, cols);
    DataSetRowSource& rows = shared ? *shared : own;
    if (!shared) rows.open();
    const SheetModel model = registerModel();
    ExportFileTask task;
    task.path = path;
    task.model = &model;
    task.rows = &rows;
    task.firstRow = firstRow;
    Run r;
    r.result = ExportGridFile(task, {});
    r.seconds = t.elapsed() / 1000.0;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rows = 100000;
    bool convert = true;
    for (int i = 1; i < argc; ++i) {
        // --rows consumes the next argument; atoi yields 0 for a non-number, which gives an empty
        // register.
        if (qstrcmp(argv[i], "--rows") == 0 && i + 1 < argc) rows = atoi(argv[++i]);
        if (qstrcmp(argv[i], "--no-convert") == 0) convert = false;
    }
    // The temporary directory and every file written into it are removed when `dir` goes out of
    // scope at the end of main.
    QTemporaryDir dir;
    const QString dbPath = dir.filePath(QStringLiteral("register.velm"));
    {
        db::Connection c(dbPath, db::Connection::Mode::ReadWriteCreate);
        generate(c, rows);
        // Before anything is timed: a sample of the rows holds the texts and numbers generated.
        for (const int i : {0, rows / 2, rows - 1}) {
            const std::string sql = "SELECT C1, C2, C40 FROM Parcels WHERE ID = " + std::to_string(i + 1);
            benchdata::CheckRows(c.handle(), sql.c_str(), [&](sqlite3_stmt* st) {
                const std::string text = "36:1:" + std::to_string(i % 500) + " ул. Садовая, д. " + std::to_string(i % 300 + 1);
                benchdata::Require(benchdata::ColumnText(st, 0) == text, "a row's text", benchdata::ColumnText(st, 0));
                benchdata::Require(sqlite3_column_double(st, 1) == 100.25 + (i * 7919 + 2 * 31) % 50000 / 4.0,
                                   "a row's number", benchdata::ColumnText(st, 1));
                benchdata::Require(sqlite3_column_double(st, 2) == 100.25 + (i * 7919 + 40 * 31) % 50000 / 4.0,
                                   "a row's last number", benchdata::ColumnText(st, 2));
            });
        }
    }
    std::printf("register: %d rows x %d columns (%lld cells)\n", rows, kColumns, qint64(rows) * kColumns);
    // Because getrusage reports a peak, comparing before and after shows whether the export raised
    // the process's high-water mark.
    const long before = PeakMemoryKb();
    const Run xlsx = exportFile(dbPath, dir.filePath(QStringLiteral("Реестр.xlsx")), 0);
    const long peak = PeakMemoryKb();
    if (xlsx.result.status != ExportFileResult::Status::Written) {
        std::printf("export failed: %s\n", qPrintable(xlsx.result.error));
        return 1;
    }
    // For the default 100,000 rows there are 4,100,000 cells. The direct writer uses
    // constant-memory mode only when this count exceeds the threshold of a default-constructed
    // ExportFileTask. The qint64 cast keeps the product from overflowing an int.
    const bool constantMemory = qint64(rows) * kColumns > ExportFileTask().constantMemoryCells;
    const double direct = writeDirect(dbPath, dir.filePath(QStringLiteral("direct.xlsx")), constantMemory);
    std::printf("grid export .xlsx:        %8.2f s  (%d data rows)\n", xlsx.seconds, xlsx.result.dataRows);
    std::printf("libxlsxwriter directly:   %8.2f s  (%s mode)\n", direct, constantMemory ? "constant-memory" : "shared-strings");
    std::printf("ratio export / direct:    %8.2f   (goal <= 1.3)\n", xlsx.seconds / direct);
    std::printf("peak memory of the export: %ld MB (process before: %ld MB; goal < 150 MB)\n", peak / 1024, before / 1024);
    if (!convert) return 0;
    QElapsedTimer t;
    t.start();
    int first = 0, part = 1;
    // Each .xls file starts at `first`, and the result's nextRow becomes the next start. part++
    // numbers the files from 1, so part - 1 is the count printed below.
    while (first < rows) {
        const Run r = exportFile(dbPath, dir.filePath(QStringLiteral("Реестр %1.xls").arg(part++)), first);
        if (r.result.status != ExportFileResult::Status::Written) {
            std::printf(".xls failed: %s\n", qPrintable(r.result.error));
            return 1;
        }
        first = r.result.nextRow;
    }
    std::printf("grid export .xls:         %8.2f s  (%d files)\n", t.elapsed() / 1000.0, part - 1);
    // The .ods is a single call from row 0, unlike the numbered .xls parts.
    const Run ods = exportFile(dbPath, dir.filePath(QStringLiteral("Реестр 1.ods")), 0);
    if (ods.result.status != ExportFileResult::Status::Written) {
        std::printf(".ods failed: %s\n", qPrintable(ods.result.error));
        return 1;
    }
    std::printf("grid export .ods:         %8.2f s\n", ods.seconds);
    return 0;
}
