// Benchmark: the valuation-results export of a project of many plots (default 1,000,000), from
// the stored plots to LandValuation files by districts, against its floor: the plots' raw columns
// read with sqlite3_column_* in the order of their numbers, the value chain computed in C and the
// same files written by plain C (a buffer of one megabyte, snprintf, fwrite;
// plain_results_writer.c). The files must be byte-identical. Each run is a child process
// of its own (its CPU time and peak memory its own); floor and export alternate, three rounds
// unless a number of rounds is given.
//
// Usage: bench_results_export [plots] [folder for the project and files] [export|floor|rounds]
// With a variant named, only that one runs, once, in this process (for profilers).

#include "ChildRun.h"
#include "DataCheck.h"
#include "SameBytes.h"
#include "plain_results_writer.h"

#include "core/schema/ProjectSchema.h"
#include "platform/db/Connection.h"
#include "platform/db/SqlFunctions.h"
#include "registers/calc/RegisterSettings.h"
#include "platform/AllocatorTuning.h"
#include "xml/exchange/ResultsExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace velm;

namespace {

struct Written {
    int files = 0;
    long long bytes = 0;
};
using Measured = ChildRun<Written>;

// Header values as the export's dialog fills them, and the header the document classes write
// for them (the floor writes it as a constant).
const char kDate[] = "2026-01-01", kDateUpload[] = "2026-12-12";
const char kSenderKod[] = "2300001", kSenderName[] = "Департамент имущественных отношений";
const char kRecipientKod[] = "0023", kRecipientName[] = "Филиал ФГБУ по Краснодарскому краю";

std::string FloorHeader()
{
    char header[1024];
    std::snprintf(header, sizeof header,
                  "<LandValuation><eDocument CodeType=\"004\" Date=\"%s\" Version=\"02\"><Sender Kod=\"%s\" Name=\"%s\" "
                  "Date_Upload=\"%s\"/><Recipient Kod=\"%s\" Name=\"%s\"/></eDocument><Package><Federal "
                  "CadastralNumber=\"00\"><Cadastral_Regions>",
                  kDate, kSenderKod, kSenderName, kDateUpload, kRecipientKod, kRecipientName);
    return header;
}

registers::RegisterSettings Rounding()
{
    registers::RegisterSettings s;
    s.lenSCCost = 2;
    s.lenCost = 2;
    return s;
}

// Plot i: two regions (23 for the first 3/5, then 24), districts of 12,500 plots, blocks of 100.
// A third are valued by their value (type 2), the rest by their specific value (type 1); every
// 97th has no value yet.
struct Plot {
    char normal[48], received[48], kladr[32];
    double area, specific, cost;
    int calcNo;
    bool valued;
};

Plot MakePlot(int i, int total)
{
    Plot p{};
    const int region = i < total * 3 / 5 ? 23 : 24;
    const int local = region == 23 ? i : i - total * 3 / 5;
    const int district = 1 + local / 12500, block = 1 + local / 100, number = 1 + local % 100;
    std::snprintf(p.normal, sizeof p.normal, "%02d:%02d:%07d:%04d", region, district, block, number);
    std::snprintf(p.received, sizeof p.received, "%d:%d:%d:%d", region, district, block, number);
    std::snprintf(p.kladr, sizeof p.kladr, "%02d%03d00000000", region, district);
    p.area = 500.0 + (i % 311) * 25.0;
    p.specific = 10.0 + (i % 9973) * 0.37;
    p.cost = std::round(p.specific * p.area * 100) / 100;
    p.calcNo = i % 3 == 0 ? 2 : 1;
    p.valued = i % 97 != 0;
    return p;
}

void MakeProject(const QString& path, int plots)
{
    db::Connection c(path, db::Connection::Mode::ReadWriteCreate);
    schema::CreateProjectSchema(c);
    sqlite3* h = c.handle();
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(h,
                       "INSERT INTO Parcels (CadastralNo, CadastralNo2, KLADR, Area, CalcNo, SCCost, Cost) "
                       "VALUES (?,?,?,?,?,?,?)",
                       -1, &insert, nullptr);
    for (int i = 0; i < plots; ++i) {
        const Plot p = MakePlot(i, plots);
        sqlite3_bind_text(insert, 1, p.normal, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, p.received, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, p.kladr, -1, SQLITE_STATIC);
        sqlite3_bind_double(insert, 4, p.area);
        sqlite3_bind_int(insert, 5, p.calcNo);
        if (p.valued && p.calcNo == 1)
            sqlite3_bind_double(insert, 6, p.specific);
        else
            sqlite3_bind_null(insert, 6);
        if (p.valued && p.calcNo == 2)
            sqlite3_bind_double(insert, 7, p.cost);
        else
            sqlite3_bind_null(insert, 7);
        benchdata::Require(sqlite3_step(insert) == SQLITE_DONE, "a plot could not be stored", p.normal);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);

    // Before anything is timed: the plots are there with valid numbers and address codes, and
    // the values are the ones they were made by.
    benchdata::CheckPlots(h, plots, ", CadastralNo2, Area, CalcNo, SCCost, Cost", [&](sqlite3_stmt* st) {
        const int i = int(sqlite3_column_int64(st, 0)) - 1;
        const Plot p = MakePlot(i, plots);
        benchdata::Require(benchdata::ColumnText(st, 1) == p.normal && benchdata::ColumnText(st, 3) == p.received,
                           "a plot's numbers", benchdata::ColumnText(st, 3));
        const bool byValue = sqlite3_column_int(st, 5) == 2;
        const int column = byValue ? 7 : 6;
        const double expected = byValue ? std::round(p.specific * p.area * 100) / 100 : p.specific;
        benchdata::Require(!p.valued || std::fabs(sqlite3_column_double(st, column) - expected) < 1e-9,
                           "a plot's value", benchdata::ColumnText(st, column));
    });
}

class Quiet : public xml::exchange::ExportObserver {
public:
    void Progress(int, int) override {}
    bool Cancelled() override { return false; }
};

Written RunExport(const QString& project, const QString& folder)
{
    xml::exchange::LandValuationSettings settings;
    settings.kind = xml::exchange::ByDistricts;
    settings.baseName = folder + QStringLiteral("/COST_bench");
    settings.projectRegion = QStringLiteral("23");
    settings.header.documentDate = QDate::fromString(QString::fromLatin1(kDate), Qt::ISODate);
    settings.header.senderKod = QString::fromUtf8(kSenderKod);
    settings.header.senderName = QString::fromUtf8(kSenderName);
    settings.header.today = QDate::fromString(QString::fromLatin1(kDateUpload), Qt::ISODate);
    settings.header.recipientKod = QString::fromUtf8(kRecipientKod);
    settings.header.recipientName = QString::fromUtf8(kRecipientName);
    Quiet quiet;
    const auto outcome = xml::exchange::ExportValuationResults(project, settings, Rounding(), quiet);
    Written w;
    for (const QString& file : outcome.files) {
        ++w.files;
        w.bytes += QFileInfo(file).size();
    }
    return w;
}

Written RunFloor(const std::string& project, const std::string& base)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(project.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the project");
    db::registerSqlFunctions(db);  // NOCASE, the collation of the numbers' index, as every connection has it
    const std::string header = FloorHeader();
    // Rounding(): two decimals each; type 6 by its value; the fixed minimum 0.
    const registers::RegisterSettings s = Rounding();
    const plain_results_rules rules{s.lenSCCost, s.lenCost, s.typeCost6 != 1, s.enterCost6};
    const plain_results r = plain_results_export(db, header.c_str(), base.c_str(), "23", &rules);
    sqlite3_close(db);
    if (!r.ok)
        throw std::runtime_error("the floor could not write its files");
    return {r.files, r.bytes};
}

bool SameFiles(const QString& a, const QString& b)
{
    const QStringList names = QDir(a).entryList(QDir::Files, QDir::Name);
    if (names.isEmpty() || names != QDir(b).entryList(QDir::Files, QDir::Name))
        return false;
    for (const QString& name : names)
        if (!bench::SameBytes(a + '/' + name, b + '/' + name))
            return false;
    return true;
}

void ClearFolder(const QString& folder)
{
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        QFile::remove(folder + '/' + name);
}

double Load()
{
    double load[1] = {0};
    getloadavg(load, 1);
    return load[0];
}

void Print(const char* name, const Measured& m)
{
    std::printf("%-30s %7.3f s wall %7.3f s cpu  peak RSS %6.1f MB  %3d files  %6.1f MB written%s\n", name, m.seconds,
                m.cpuSeconds, m.peakKb / 1024.0, m.result.files, m.result.bytes / 1048576.0, m.ok ? "" : "  FAILED");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TuneAllocatorForDocuments();  // as the program runs
    const int plots = argc > 1 ? std::atoi(argv[1]) : 1000000;
    QTemporaryDir temp(argc > 2 ? QString::fromLocal8Bit(argv[2]) + "/bench_results_XXXXXX" : QString());
    const QString project = temp.filePath("project.velm"), exportDir = temp.filePath("export"),
                  floorDir = temp.filePath("floor");
    QDir().mkpath(exportDir);
    QDir().mkpath(floorDir);
    MakeProject(project, plots);
    const std::string floorBase = QFile::encodeName(floorDir + "/COST_bench").toStdString();
    const std::string projectFile = QFile::encodeName(project).toStdString();

    // A third argument names one side to run once in this process (for profilers), or the number
    // of rounds.
    const int rounds = argc > 3 && std::atoi(argv[3]) > 0 ? std::atoi(argv[3]) : 3;
    if (argc > 3 && std::atoi(argv[3]) <= 0) {
        const Written w = std::strcmp(argv[3], "floor") == 0 ? RunFloor(projectFile, floorBase)
                                                              : RunExport(project, exportDir);
        std::printf("%s: %d files, %lld bytes\n", argv[3], w.files, w.bytes);
        return 0;
    }
    std::printf("results export of %d plots by districts; floor and export alternating, %d rounds\n", plots, rounds);
    const double loadBefore = Load();
    Measured floor, exported;
    double floorCpu = 0, exportCpu = 0;
    std::vector<double> wallRatios, cpuRatios;
    for (int round = 0; round < rounds; ++round) {
        ClearFolder(floorDir);
        ClearFolder(exportDir);
        // Which side goes first alternates, so that neither always meets the other's leftovers.
        Measured f, e;
        if (round % 2 == 0) {
            f = RunInChild<Written>([&] { return RunFloor(projectFile, floorBase); });
            e = RunInChild<Written>([&] { return RunExport(project, exportDir); });
        } else {
            e = RunInChild<Written>([&] { return RunExport(project, exportDir); });
            f = RunInChild<Written>([&] { return RunFloor(projectFile, floorBase); });
        }
        wallRatios.push_back(e.seconds / f.seconds);
        cpuRatios.push_back(e.cpuSeconds / f.cpuSeconds);
        std::printf("round %d: floor %.3f s wall %.3f s cpu, export %.3f s wall %.3f s cpu: %.2fx wall, %.2fx cpu\n",
                    round + 1, f.seconds, f.cpuSeconds, e.seconds, e.cpuSeconds, e.seconds / f.seconds,
                    e.cpuSeconds / f.cpuSeconds);
        if (!f.ok || !e.ok) {
            std::printf("a run failed\n");
            return 1;
        }
        if (round == 0 || f.seconds < floor.seconds)
            floor = f;
        if (round == 0 || e.seconds < exported.seconds)
            exported = e;
        // The export runs two threads: its least CPU need not come with its least wall time.
        floorCpu = round == 0 ? f.cpuSeconds : std::min(floorCpu, f.cpuSeconds);
        exportCpu = round == 0 ? e.cpuSeconds : std::min(exportCpu, e.cpuSeconds);
    }
    Print("plain C writer (floor)", floor);
    Print("the export", exported);
    const bool same = SameFiles(floorDir, exportDir);
    std::printf("best export / best floor: %.2fx wall, %.2fx cpu (least CPU of any round: floor %.3f s, export %.3f s)\n",
                exported.seconds / floor.seconds, exportCpu / floorCpu, floorCpu, exportCpu);
    const auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    std::printf("median of the rounds' ratios: %.2fx wall, %.2fx cpu\n", median(wallRatios), median(cpuRatios));
    std::printf("load average (1 min): %.1f before, %.1f after\n", loadBefore, Load());
    std::printf("output files identical: %s\n", same ? "yes" : "NO");
    return same ? 0 : 1;
}
