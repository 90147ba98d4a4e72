// Loading plots from an .xlsx workbook through the import (reading the sheet and storing every
// plot with its calculation-type row), against its floors: a plain single-pass read of the same
// sheet (zlib and libxml2's SAX, each row made into the values the import stores, PlainPlotsRead)
// and the store's floor (the same values inserted by statements prepared once, the indexes made
// at the end). Besides, a bare read by the spreadsheet parser into its own document model, and
// the import's own sheet read alone. Each contender runs in a child process of its own, so that
// its peak memory and CPU time are its own; the contenders alternate, round by round.
//
//   bench_excel_import [--rows N] [--runs R] [--no-baseline]
// --no-baseline leaves out the liborcus read (the longest contender, and no floor of the goal).
#include "DataCheck.h"
#include "PeakMemory.h"
#include "PlainPlotsRead.h"
#include "core/schema/ProjectSchema.h"
#include "excel/import/ImportRun.h"
#include "excel/import/ImportThread.h"
#include "excel/import/WorkbookReader.h"
#include "platform/db/Connection.h"
#include "platform/AllocatorTuning.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sqlite3.h>
#include <sys/resource.h>
#include <vector>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/document.hpp>
#include <orcus/spreadsheet/factory.hpp>
#include <xlsxwriter.h>

namespace {

using namespace velm;

const char* const kHeaders[] = {"Кадастровый номер", "Площадь", "Вид расчета", "Наименование",
                                "Адрес",             "КЛАДР",   "Внутренняя площадь", "Использование"};
const char* const kFields[] = {"CadastralNo2", "Area", "CalcNo", "Name", "Address", "KLADR", "InnerArea", "Utilization"};

// One plot of the generated sheet, as its cells hold it.
struct PlotRow {
    QByteArray number, name, address, kladr, use;
    double area = 0, innerArea = 0;
    int calcNo = 0;
};

PlotRow plotRow(int r) {
    PlotRow p;
    p.number = QStringLiteral("61:%1:%2:%3").arg(r % 60 + 1).arg(r / 100).arg(r % 100 + 1).toUtf8();
    p.area = 500 + (r % 997) * 1.25;
    p.calcNo = 1 + r % 7;
    p.name = QStringLiteral("Участок №%1").arg(r).toUtf8();
    p.address = QStringLiteral("Ростовская обл., р-н %1, ул. Садовая, %2").arg(r % 60).arg(r % 300).toUtf8();
    p.kladr = QByteArray::fromStdString("61" + benchdata::Padded(r % 60 + 1, 3) + "00100000");
    p.innerArea = (r % 13) * 2.5;
    p.use = r % 2 ? "Пашня" : "ИЖС";
    return p;
}

// The normal form of row r's cadastral number, as the import stores it.
QByteArray normalNumber(int r) {
    using benchdata::Padded;
    return QByteArray::fromStdString("61:" + Padded(r % 60 + 1, 2) + ":" + Padded(r / 100, 7) + ":" + Padded(r % 100 + 1, 4));
}

// The address code's district, as the import stores it.
QByteArray districtOf(const PlotRow& p) { return p.kladr.left(8) + "00000"; }

// The sum of the rows' checksums a read of the whole sheet gives (PlainPlotsRead).
std::uint64_t expectedChecksum(int rows) {
    std::uint64_t sum = 0;
    for (int r = 1; r <= rows; ++r) {
        const PlotRow p = plotRow(r);
        const QByteArray normal = normalNumber(r), district = districtOf(p);
        const auto view = [](const QByteArray& b) { return std::string_view(b.constData(), std::size_t(b.size())); };
        sum += plainread::RowChecksum({view(p.number), view(normal), p.area, p.calcNo, view(p.name), view(p.address),
                                       view(district), p.innerArea, view(p.use)});
    }
    return sum;
}

// Before anything is timed: a sample of the rows holds a number the import takes (its normal
// form the one the floor stores) and a valid address code.
void checkSample(int rows) {
    using namespace benchdata;
    for (const int r : {1, 2, rows / 2, rows}) {
        const PlotRow p = plotRow(r);
        // The sheet holds the number without leading zeros; the store writes its normal form.
        const std::string normal = normalNumber(r).toStdString();
        Require(IsCadastralNumber(normal) &&
                    p.number.toStdString() == "61:" + std::to_string(r % 60 + 1) + ":" + std::to_string(r / 100) + ":" +
                                                  std::to_string(r % 100 + 1),
                "a row's cadastral number", p.number.toStdString());
        Require(IsAddressCode(p.kladr.toStdString()), "a row's KLADR", p.kladr.toStdString());
        Require(p.calcNo >= 1 && p.calcNo <= 7, "a row's calculation type", std::to_string(p.calcNo));
    }
}

void writeWorkbook(const QString& path, int rows) {
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    for (int c = 0; c < 8; ++c) worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), kHeaders[c], nullptr);
    for (int r = 1; r <= rows; ++r) {
        const auto row = static_cast<lxw_row_t>(r);
        const PlotRow p = plotRow(r);
        worksheet_write_string(ws, row, 0, p.number.constData(), nullptr);
        worksheet_write_number(ws, row, 1, p.area, nullptr);
        worksheet_write_number(ws, row, 2, p.calcNo, nullptr);
        worksheet_write_string(ws, row, 3, p.name.constData(), nullptr);
        worksheet_write_string(ws, row, 4, p.address.constData(), nullptr);
        worksheet_write_string(ws, row, 5, p.kladr.constData(), nullptr);
        worksheet_write_number(ws, row, 6, p.innerArea, nullptr);
        worksheet_write_string(ws, row, 7, p.use.constData(), nullptr);
    }
    workbook_close(wb);
}

// CPU time of this process and of the children it waited for (the reader program), in ms.
long long cpuMs() {
    long long ms = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        ms += (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000LL + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
    }
    return ms;
}

// CPU time of the calling thread alone, in ms: the import's storing thread is the child's main
// thread, the store floor's only one.
long long threadCpuMs() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000LL + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

// The floor of the store: the same plots, already read and converted, inserted with their
// type rows by statements prepared once, in one transaction, on a connection set up as the
// import sets up its own. Nothing of the sheet is read and nothing is checked. With
// `indexesAtEnd` the plot table's indexes are dropped first and made again before the commit,
// as a load into an empty table may do.
int runBareInserts(const QString& database, int rows, bool indexesAtEnd) {
    {
        db::Connection c(database, db::Connection::Mode::ReadWriteCreate);
        schema::CreateProjectSchema(c);
    }
    // The values as the read makes them (the plain read floor makes the normal numbers and
    // districts too): the store's floor only stores.
    std::vector<PlotRow> plots;
    std::vector<QByteArray> normals, districts;
    plots.reserve(static_cast<size_t>(rows));
    normals.reserve(static_cast<size_t>(rows));
    districts.reserve(static_cast<size_t>(rows));
    for (int r = 1; r <= rows; ++r) {
        plots.push_back(plotRow(r));
        normals.push_back(normalNumber(r));
        districts.push_back(districtOf(plots.back()));
    }
    QElapsedTimer t;
    t.start();
    const long long cpuBefore = cpuMs();
    db::Connection c(database);
    c.exec(QStringLiteral("PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY; PRAGMA cache_size=-16384"));
    sqlite3* h = c.handle();
    sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    std::vector<std::string> indexes;
    if (indexesAtEnd) {
        std::vector<std::string> names;
        sqlite3_stmt* list = nullptr;
        sqlite3_prepare_v2(h, "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Parcels' "
                              "AND sql IS NOT NULL", -1, &list, nullptr);
        while (sqlite3_step(list) == SQLITE_ROW) {
            names.push_back(benchdata::ColumnText(list, 0));
            indexes.push_back(benchdata::ColumnText(list, 1));
        }
        sqlite3_finalize(list);
        benchdata::Require(indexes.size() == 6, "the plot table's six indexes", std::to_string(indexes.size()));
        for (const std::string& name : names)
            sqlite3_exec(h, ("DROP INDEX \"" + name + "\"").c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_stmt* plot = nullptr;
    sqlite3_prepare_v2(h,
                       "INSERT INTO Parcels (CadastralNo, CadastralNo2, Area, CalcNo, Name, Address, KLADR, "
                       "InnerArea, Utilization) VALUES (?,?,?,?,?,?,?,?,?)",
                       -1, &plot, nullptr);
    sqlite3_stmt* type[8] = {};
    for (int k = 1; k <= 7; ++k)
        sqlite3_prepare_v2(h, QStringLiteral("INSERT INTO Type%1 (ParcelID) VALUES (?)").arg(k).toUtf8().constData(), -1,
                           &type[k], nullptr);
    for (int r = 1; r <= rows; ++r) {
        const PlotRow& p = plots[static_cast<size_t>(r - 1)];
        const QByteArray& normal = normals[static_cast<size_t>(r - 1)];
        const QByteArray& district = districts[static_cast<size_t>(r - 1)];
        sqlite3_bind_text(plot, 1, normal.constData(), int(normal.size()), SQLITE_STATIC);
        sqlite3_bind_text(plot, 2, p.number.constData(), int(p.number.size()), SQLITE_STATIC);
        sqlite3_bind_double(plot, 3, p.area);
        sqlite3_bind_int(plot, 4, p.calcNo);
        sqlite3_bind_text(plot, 5, p.name.constData(), int(p.name.size()), SQLITE_STATIC);
        sqlite3_bind_text(plot, 6, p.address.constData(), int(p.address.size()), SQLITE_STATIC);
        sqlite3_bind_text(plot, 7, district.constData(), int(district.size()), SQLITE_STATIC);
        sqlite3_bind_double(plot, 8, p.innerArea);
        sqlite3_bind_text(plot, 9, p.use.constData(), int(p.use.size()), SQLITE_STATIC);
        if (sqlite3_step(plot) != SQLITE_DONE) return 1;
        sqlite3_reset(plot);
        sqlite3_bind_int64(type[p.calcNo], 1, sqlite3_last_insert_rowid(h));
        if (sqlite3_step(type[p.calcNo]) != SQLITE_DONE) return 1;
        sqlite3_reset(type[p.calcNo]);
    }
    sqlite3_finalize(plot);
    for (int k = 1; k <= 7; ++k) sqlite3_finalize(type[k]);
    for (const std::string& index : indexes)
        if (sqlite3_exec(h, index.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return 1;
    if (sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return 1;
    const qint64 ms = t.elapsed();
    std::printf("%lld %ld %d %lld\n", static_cast<long long>(ms), OwnPeakMemoryKb(), rows, cpuMs() - cpuBefore);
    return 0;
}

int runOrcus(const QString& path) {
    QElapsedTimer t;
    t.start();
    orcus::spreadsheet::document doc({1048576, 16384});
    orcus::spreadsheet::import_factory factory(doc);
    orcus::orcus_xlsx reader(&factory);
    reader.read_file(std::string(QFile::encodeName(path).constData()));
    std::printf("%lld %ld\n", static_cast<long long>(t.elapsed()), OwnPeakMemoryKb());
    return 0;
}

// The read floor: the plain single pass over the workbook (PlainPlotsRead).
int runPlain(const QString& path) {
    QElapsedTimer t;
    t.start();
    const long long cpuBefore = cpuMs();
    const plainread::PlainRead read = plainread::ReadPlots(QFile::encodeName(path).toStdString());
    std::printf("%lld %ld %lld %llu %lld\n", static_cast<long long>(t.elapsed()), OwnPeakMemoryKb(), read.rows,
                static_cast<unsigned long long>(read.checksum), cpuMs() - cpuBefore);
    return read.ok ? 0 : 1;
}

int runRead(const QString& path) {
    QElapsedTimer t;
    t.start();
    const long long cpuBefore = cpuMs();
    const excel::SheetData sheet = excel::ReadWorkbook(path);
    std::printf("%lld %ld %d %ld %lld\n", static_cast<long long>(t.elapsed()), OwnPeakMemoryKb(), sheet.rowCount(),
                ReaderPeakMemoryKb(), cpuMs() - cpuBefore);
    return 0;
}

int runImport(const QString& path, const QString& database) {
    velm::TuneAllocatorForDocuments();  // as the program runs
    // The project stays open beside the import, as in the program, whose window keeps its own
    // connection while the import's runs on the import's thread: the import's closing is then not
    // the file's last, which would fold its write-ahead log back and delete it.
    db::Connection project(database, db::Connection::Mode::ReadWriteCreate);
    schema::CreateProjectSchema(project);
    excel::ImportJob job;
    job.kind = excel::ImportKind::Parcels;
    job.fileName = path;
    job.databasePath = database;
    for (int c = 0; c < 8; ++c) job.relations.push_back({c + 1, QString::fromLatin1(kFields[c])});
    std::atomic<bool> cancel{false};
    // On a thread of its own, its lines counted as they are reported, as the import window runs it.
    excel::ImportThread run(job, cancel);
    int lines = 0;
    QObject::connect(&run, &excel::ImportThread::lineAdded, &run, [&lines] { ++lines; }, Qt::DirectConnection);
    QElapsedTimer t;
    t.start();
    // The storing thread's own CPU, read on that thread as it starts and as it ends.
    long long storingBefore = 0, storingAfter = 0;
    QObject::connect(&run, &QThread::started, &run, [&storingBefore] { storingBefore = threadCpuMs(); }, Qt::DirectConnection);
    QObject::connect(&run, &QThread::finished, &run, [&storingAfter] { storingAfter = threadCpuMs(); }, Qt::DirectConnection);
    const long long cpuBefore = cpuMs();
    run.start();
    run.wait();
    const excel::ImportOutcome& out = run.outcome();
    const qint64 ms = t.elapsed();
    // Last: the storing thread's own CPU.
    std::printf("%lld %ld %d %d %ld %lld %lld\n", static_cast<long long>(ms), OwnPeakMemoryKb(), out.storedRows, lines,
                ReaderPeakMemoryKb(), cpuMs() - cpuBefore, storingAfter - storingBefore);
    return out.failure.isEmpty() ? 0 : 1;
}

QStringList child(const QStringList& args) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), args);
    p.waitForFinished(-1);
    return QString::fromLatin1(p.readAllStandardOutput()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Best and median of a list of figures.
struct Spread {
    double best = 0, median = 0;
};
Spread spreadOf(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return {v.front(), n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2};
}

double loadAverage() {
    double l[1] = {0};
    getloadavg(l, 1);
    return l[0];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("--orcus-child")) return runOrcus(args[2]);
    if (args.size() >= 3 && args[1] == QLatin1String("--read-child")) return runRead(args[2]);
    if (args.size() >= 3 && args[1] == QLatin1String("--plain-child")) return runPlain(args[2]);
    if (args.size() >= 4 && args[1] == QLatin1String("--write-workbook")) {
        writeWorkbook(args[2], args[3].toInt());
        return 0;
    }
    if (args.size() >= 4 && args[1] == QLatin1String("--import-child")) return runImport(args[2], args[3]);
    if (args.size() >= 4 && args[1] == QLatin1String("--floor-child"))
        return runBareInserts(args[2], args[3].toInt(), args.size() >= 5 && args[4] == QLatin1String("indexes-at-end"));
    int rows = 100000, runs = 3;
    const bool baseline = !args.contains(QStringLiteral("--no-baseline"));
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows")) rows = args[i + 1].toInt();
        if (args[i] == QLatin1String("--runs")) runs = args[i + 1].toInt();
    }
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("plots.xlsx"));
    checkSample(rows);
    writeWorkbook(book, rows);
    const std::uint64_t checksum = expectedChecksum(rows);
    long long bestOrcus = -1, bestImport = -1, bestRead = -1, bestPlain = -1, bestFloor = -1, bestFloorEnd = -1;
    long long bestImportCpu = -1, bestStoringCpu = -1, bestReadCpu = -1, bestPlainCpu = -1, bestFloorEndCpu = -1;
    long peakOrcus = 0, peakImport = 0, peakRead = 0, peakPlain = 0, peakFloorEnd = 0, peakImportReader = 0,
         peakReadReader = 0;
    std::vector<double> cpuRatios, wallSumRatios, wallMaxRatios, ownReadCpuRatios;
    const auto best = [](long long& b, long long v) {
        if (b < 0 || v < b) b = v;
    };
    const double loadBefore = loadAverage();
    QString stored;
    for (int run = 0; run < runs; ++run) {
        const QStringList o = baseline ? child({QStringLiteral("--orcus-child"), book}) : QStringList{"0", "0"};
        const QString database = dir.filePath(QStringLiteral("run%1.velm").arg(run));
        const QString floorDatabase = dir.filePath(QStringLiteral("floor%1.velm").arg(run));
        const auto storeFloor = [&] {
            const QStringList out =
                child({QStringLiteral("--floor-child"), floorDatabase, QString::number(rows), QStringLiteral("indexes-at-end")});
            QFile::remove(floorDatabase);
            return out;
        };
        // The import and the two floors it is set against run next to each other, the import
        // first in one round and last in the next, so that the machine's drift over a round
        // favours neither side.
        QStringList i, p, fe;
        if (run % 2 == 0) {
            i = child({QStringLiteral("--import-child"), book, database});
            p = child({QStringLiteral("--plain-child"), book});
            fe = storeFloor();
        } else {
            fe = storeFloor();
            p = child({QStringLiteral("--plain-child"), book});
            i = child({QStringLiteral("--import-child"), book, database});
        }
        const QStringList r = child({QStringLiteral("--read-child"), book});
        const QStringList f = child({QStringLiteral("--floor-child"), floorDatabase, QString::number(rows)});
        QFile::remove(floorDatabase);
        if (o.size() < 2 || i.size() < 6 || p.size() < 5 || r.size() < 5 || f.size() < 4 || fe.size() < 4) {
            std::fprintf(stderr, "a child failed\n");
            return 1;
        }
        benchdata::Require(p[2].toLongLong() == rows && p[3].toULongLong() == checksum,
                           "the plain read did not read every row as written",
                           (p[2] + QLatin1Char(' ') + p[3]).toStdString());
        best(bestFloor, f[0].toLongLong());
        best(bestFloorEnd, fe[0].toLongLong());
        best(bestFloorEndCpu, fe[3].toLongLong());
        peakFloorEnd = std::max(peakFloorEnd, fe[1].toLong());
        best(bestRead, r[0].toLongLong());
        best(bestReadCpu, r[4].toLongLong());
        best(bestPlain, p[0].toLongLong());
        best(bestPlainCpu, p[4].toLongLong());
        peakPlain = std::max(peakPlain, p[1].toLong());
        peakRead = std::max(peakRead, r[1].toLong());
        peakReadReader = std::max(peakReadReader, r[3].toLong());
        const long long ti = i[0].toLongLong(), tp = p[0].toLongLong(), tf = fe[0].toLongLong();
        const long long ci = i[5].toLongLong(), cp = p[4].toLongLong(), cr = r[4].toLongLong(), cf = fe[3].toLongLong();
        best(bestOrcus, o[0].toLongLong());
        best(bestImport, ti);
        best(bestImportCpu, ci);
        peakOrcus = std::max(peakOrcus, o[1].toLong());
        peakImport = std::max(peakImport, i[1].toLong());
        peakImportReader = std::max(peakImportReader, i[4].toLong());
        cpuRatios.push_back(double(ci) / double(std::max(1LL, cp + cf)));
        wallSumRatios.push_back(double(ti) / double(std::max(1LL, tp + tf)));
        wallMaxRatios.push_back(double(ti) / double(std::max(1LL, std::max(tp, tf))));
        ownReadCpuRatios.push_back(double(ci) / double(std::max(1LL, cr + cf)));
        const long long storing = i.size() >= 7 ? i[6].toLongLong() : -1;
        best(bestStoringCpu, storing);
        std::printf("run %d (load %.1f): import %lld ms (cpu %lld, its storing thread %lld), plain read %lld ms (cpu %lld), own read %lld ms "
                    "(cpu %lld), inserts %lld ms, store floor %lld ms (cpu %lld): cpu %.2fx (plain read + store "
                    "floor), wall %.2fx their sum, %.2fx their max\n",
                    run + 1, loadAverage(), ti, ci, storing, tp, cp, r[0].toLongLong(), cr, f[0].toLongLong(), tf, cf,
                    cpuRatios.back(), wallSumRatios.back(), wallMaxRatios.back());
        stored = i[2] + QStringLiteral(" plots stored, ") + i[3].trimmed() + QStringLiteral(" protocol lines");
        // Every generated row is a plot the import stores without a remark.
        benchdata::Require(i[2].toInt() == rows && i[3].trimmed() == QLatin1String("0"), "the import did not store every row plainly",
                           stored.toStdString());
        QFile::remove(database);
    }
    std::printf("rows: %d (%s; the plain read's rows and checksum as written)\n", rows, qPrintable(stored));
    if (baseline) std::printf("bare spreadsheet read (liborcus):  %lld ms, peak %.1f MB\n", bestOrcus, peakOrcus / 1024.0);
    std::printf("plain read (the read floor):       %lld ms, cpu %lld ms, peak %.1f MB\n", bestPlain, bestPlainCpu,
                peakPlain / 1024.0);
    std::printf("the import's own sheet read:       %lld ms, cpu %lld ms, peak %.1f MB (its reader program %.1f MB)\n",
                bestRead, bestReadCpu, peakRead / 1024.0, peakReadReader / 1024.0);
    std::printf("import of the plots:               %lld ms, cpu %lld ms, peak %.1f MB (its reader program %.1f MB, together %.1f MB)\n",
                bestImport, bestImportCpu, peakImport / 1024.0, peakImportReader / 1024.0,
                (peakImport + peakImportReader) / 1024.0);
    std::printf("the import's storing thread:       cpu %lld ms (against the store floor's cpu %lld ms: %.2fx)\n",
                bestStoringCpu, bestFloorEndCpu, double(bestStoringCpu) / double(std::max(1LL, bestFloorEndCpu)));
    std::printf("bare inserts of the same plots:    %lld ms; indexes made at the end: %lld ms, cpu %lld ms, peak %.1f MB "
                "(the store floor)\n",
                bestFloor, bestFloorEnd, bestFloorEndCpu, peakFloorEnd / 1024.0);
    const Spread cpu = spreadOf(cpuRatios), sum = spreadOf(wallSumRatios), max = spreadOf(wallMaxRatios),
                 own = spreadOf(ownReadCpuRatios);
    std::printf("rounds' ratios, best / median: cpu %.2fx / %.2fx (plain read + store floor; goal 1.1x), wall %.2fx / "
                "%.2fx their sum, %.2fx / %.2fx their max; cpu against the own read + store floor %.2fx / %.2fx\n",
                cpu.best, cpu.median, sum.best, sum.median, max.best, max.median, own.best, own.median);
    std::printf("best of each: cpu %.2fx (plain read + store floor), wall %.2fx their sum\n",
                double(bestImportCpu) / double(std::max(1LL, bestPlainCpu + bestFloorEndCpu)),
                double(bestImport) / double(std::max(1LL, bestPlain + bestFloorEnd)));
    std::printf("load average (1 min): %.1f before, %.1f after\n", loadBefore, loadAverage());
    return 0;
}
