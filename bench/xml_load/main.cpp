// Benchmark: loading a list for rating of many plots (default 100,000) into a new project
// through the list loader, against a bare pass of libxml2's xmlTextReader over the same file.
// Each run is a child process of its own, so that its peak memory is its own; the fastest of
// three runs of each counts.
//
// Usage: bench_xml_load [plots] [folder for the files] [once]
// With "once" a single load runs in this process (for profilers).

#include "ChildRun.h"
#include "DataCheck.h"

#include "core/schema/TemplateFile.h"
#include "platform/AllocatorTuning.h"
#include "xml/exchange/ListLoader.h"
#include "xml/exchange/ListReader.h"
#include "core/CadastralNumber.h"
#include "platform/db/Connection.h"
#include "xml/exchange/XmlFileKind.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <libxml/xmlreader.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace velm::xml::exchange;

namespace {

struct Counts {
    qint64 nodes = 0;
    int loaded = 0;
    double storeSeconds = 0;  // the timed part of the bare inserts
};

// The plots spread over 50 localities of the project's region: the codes of its address tree.
constexpr int kLocalities = 50;
std::string LocalityCode(int locality) { return "23000" + benchdata::Padded(locality, 3) + "00000"; }

ListLoadContext BenchContext()
{
    ListLoadContext context;
    context.projectRegion = QStringLiteral("23");
    for (int i = 1; i <= kLocalities; ++i)
        context.kladrCodes.insert(QString::fromStdString(LocalityCode(i)));
    return context;
}

// What plot i of the list holds.
struct PlotText {
    std::string number, block, house, area, kladr, cost;
};

PlotText PlotOf(int i)
{
    PlotText p;
    const std::string district = benchdata::Padded(1 + i / 20000, 2);
    p.block = "23:" + district + ":" + benchdata::Padded(1 + i / 100, 7);
    p.house = std::to_string(1 + i % 100);
    p.number = p.block + ":" + p.house;
    p.area = std::to_string(500 + i % 997);
    p.kladr = LocalityCode(1 + i % kLocalities);
    p.cost = QByteArray::number(10000.0 + i * 1.25, 'f', 2).toStdString();
    return p;
}

// A list as the cadastre hands it over: indented, Cyrillic texts, every element the loader
// reads. Written by concatenation: no text passes through a format with markers.
void WriteList(const QString& path, int plots)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the list");
    f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListForRating Version=\"04\">\n"
            "  <ListInfo DateForm=\"2026-11-01\" GUID=\"0123abcd-0000-4000-8000-0123456789ab\">\n"
            "    <Region>23</Region>\n    <Quantity>0</Quantity>\n  </ListInfo>\n  <Objects>\n    <Parcels>\n");
    std::string plot;
    for (int i = 0; i < plots; ++i) {
        const PlotText p = PlotOf(i);
        plot.clear();
        plot += "      <Parcel CadastralNumber=\"" + p.number + "\" DateCreated=\"2005-01-02\">\n"
                "        <CadastralBlock>" + p.block + "</CadastralBlock>\n"
                "        <Name>01</Name>\n        <ObjectType>002001001000</ObjectType>\n"
                "        <Area><Area>" + p.area + "</Area><Unit>055</Unit></Area>\n"
                "        <Location><Address><KLADR>" + p.kladr + "</KLADR><Region>23</Region>\n"
                "          <District Name=\"Ленинский\" Type=\"р-н\"/><Locality Name=\"Заречное\" Type=\"с\"/>\n"
                "          <Street Name=\"Садовая\" Type=\"ул\"/><Level1 Type=\"д\" Value=\"" + p.house +
                "\"/><Note>около реки</Note>\n"
                "        </Address></Location>\n"
                "        <Category>003002000000</Category>\n"
                "        <Utilization Utilization=\"141001010000\" ByDoc=\"для сельскохозяйственного производства\" LandUse=\"214001001000\"/>\n"
                "        <CadastralCost Value=\"" + p.cost + "\" Unit=\"383\"/>\n"
                "      </Parcel>\n";
        f.write(plot.data(), qint64(plot.size()));
    }
    f.write("    </Parcels>\n  </Objects>\n</ListForRating>\n");
}

// Before anything is timed: the first plots of the written list, read by the loader's own
// reading with the bench's context, take the normal path (no protocol line, the locality found)
// and carry the number, code, area and cost they were generated with.
void CheckList(const QString& list, int plots)
{
    using benchdata::Require;
    ListForRatingReader reader(list);
    reader.ReadFrame();
    const ListLoadContext context = BenchContext();
    CapturedPlot element;
    int i = 0;
    for (; i < std::min(plots, 120); ++i) {
        const xmlNodePtr node = reader.NextParcelElement();
        Require(node != nullptr, "the list has fewer plots than written");
        element.Capture(node);
        const ListElement parcel(element);
        const PlotText p = PlotOf(i);
        const std::string number = parcel.Attribute("CadastralNumber").toStdString();
        Require(number == p.number && benchdata::IsCadastralNumber(number), "a plot's number", number);
        Require(benchdata::IsAddressCode(p.kladr) && context.kladrCodes.contains(QString::fromStdString(p.kladr)),
                "a plot's address code is not one of the project's localities", p.kladr);
        ParcelRow row;
        QStringList lines;
        Require(ReadParcelFields(parcel, context, row, lines) == ParcelOutcome::Store && lines.isEmpty(),
                "a plot does not take the normal path", lines.join(QLatin1Char(';')).toStdString());
        Require(row[colKLADR].text.toStdString() == p.kladr, "a plot's stored address code", row[colKLADR].text.toStdString());
        Require(row[colArea].kind == ColumnValue::Kind::Real && row[colArea].real == std::stod(p.area), "a plot's area", p.area);
        Require(row[colCurCost].kind == ColumnValue::Kind::Real && row[colCurCost].real == 10000.0 + i * 1.25,
                "a plot's cost", p.cost);
    }
}

Counts BareReaderPass(const QString& path)
{
    xmlTextReaderPtr reader = xmlReaderForFile(QFile::encodeName(path).constData(), nullptr, XML_PARSE_NONET);
    Counts c;
    int status;
    while ((status = xmlTextReaderRead(reader)) == 1)
        ++c.nodes;
    xmlFreeTextReader(reader);
    if (status != 0)
        throw std::runtime_error("the list is not well-formed");
    return c;
}

class Quiet : public ListLoadObserver {
public:
    // Every line but the summary at the end ("Загружено N участков из N") is a remark on a plot.
    void ProtocolLine(const QString& line) override {
        if (line.startsWith(QStringLiteral("Загружено ")))
            return;
        if (lines++ == 0) first = line;
    }
    void Progress(int, qint64, qint64) override {}
    bool Cancelled() override { return false; }
    int lines = 0;
    QString first;
};

Counts LoadIntoProject(const QString& list, const QString& project)
{
    velm::schema::WriteTemplate(project);  // not timed apart: a few milliseconds
    const ListLoadContext context = BenchContext();
    Quiet quiet;
    const ListLoadResult r = LoadListFile(project, list, DetectXmlKind(list), context, quiet);
    if (r.failed)
        throw std::runtime_error("the load failed");
    if (quiet.lines != 0)  // every plot of the bench's list is one the project takes as it is, without a remark
        throw std::runtime_error("the load wrote " + std::to_string(quiet.lines) + " protocol lines, the first: " +
                                 quiet.first.toStdString());
    Counts c;
    c.loaded = r.loaded;
    return c;
}

// The floor of the store: the plots of the list, read and converted first (not timed), then
// inserted through SQLite's C API by one statement prepared once, in one transaction, on a connection set up as the
// loader sets up its own. No look-up, no check, no protocol.
Counts BareInserts(const QString& list, const QString& project)
{
    velm::schema::WriteTemplate(project);
    struct Plot {
        QByteArray number, raw;
        ParcelRow row;
    };
    std::vector<Plot> plots;
    {
        ListForRatingReader reader(list);
        reader.ReadFrame();
        const ListLoadContext context = BenchContext();
        QStringList lines;
        CapturedPlot element;
        while (const xmlNodePtr node = reader.NextParcelElement()) {
            element.Capture(node);
            const ListElement parcel(element);
            Plot p;
            const QString raw = parcel.Attribute("CadastralNumber");
            p.raw = raw.toUtf8();
            p.number = velm::NormalCadastralNo(raw).toUtf8();
            ReadParcelFields(parcel, context, p.row, lines);
            plots.push_back(std::move(p));
        }
    }
    QElapsedTimer timer;
    timer.start();
    velm::db::Connection c(project);
    c.exec(QStringLiteral("PRAGMA cache_size = -8192"));
    QStringList columns = {QStringLiteral("CadastralNo"), QStringLiteral("CadastralNo2")}, marks;
    for (int k = 0; k < ParcelColumnCount; ++k)
        columns << velm::db::quoteIdentifier(QLatin1String(ParcelColumnName(k)));
    for (int k = 0; k < columns.size(); ++k)
        marks << QStringLiteral("?");
    c.begin();
    velm::db::Statement insert = c.prepare(
        QStringLiteral("INSERT INTO Parcels (%1) VALUES (%2)").arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    sqlite3_stmt* h = insert.handle();
    for (const Plot& p : plots) {
        sqlite3_reset(h);
        sqlite3_bind_text(h, 1, p.number.constData(), int(p.number.size()), SQLITE_STATIC);
        sqlite3_bind_text(h, 2, p.raw.constData(), int(p.raw.size()), SQLITE_STATIC);
        for (int k = 0; k < ParcelColumnCount; ++k) {
            const ColumnValue& v = p.row[size_t(k)];
            switch (v.kind) {
            case ColumnValue::Kind::Integer: sqlite3_bind_int64(h, k + 3, v.integer); break;
            case ColumnValue::Kind::Real: sqlite3_bind_double(h, k + 3, v.real); break;
            case ColumnValue::Kind::Text:
                sqlite3_bind_text(h, k + 3, v.text.constData(), int(v.text.size()), SQLITE_STATIC);
                break;
            default: sqlite3_bind_null(h, k + 3);
            }
        }
        if (sqlite3_step(h) != SQLITE_DONE)
            throw std::runtime_error("a bare insert failed");
    }
    sqlite3_reset(h);
    c.commit();
    Counts counts;
    counts.loaded = int(plots.size());
    counts.storeSeconds = double(timer.nsecsElapsed()) / 1e9;
    return counts;
}

void Print(const char* name, const ChildRun<Counts>& m)
{
    std::printf("%-36s %7.3f s wall %7.3f s cpu  peak RSS %7.1f MB%s\n", name, m.seconds, m.cpuSeconds,
                m.peakKb / 1024.0, m.ok ? "" : "  FAILED");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    velm::TuneAllocatorForDocuments();  // as the program runs
    const int plots = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir temp(argc > 2 ? QString::fromLocal8Bit(argv[2]) + "/bench_xml_load_XXXXXX" : QString());
    const QString list = temp.filePath("list.xml");
    WriteList(list, plots);
    CheckList(list, plots);
    if (argc > 3) {  // one load in this process, for profilers
        QElapsedTimer timer;
        timer.start();
        const Counts c = LoadIntoProject(list, temp.filePath(QStringLiteral("project.velm")));
        std::printf("%d plots stored in %.3f s\n", c.loaded, double(timer.nsecsElapsed()) / 1e9);
        return 0;
    }
    std::printf("List for rating of %d plots, %.1f MB; fastest of 3 runs\n", plots, QFileInfo(list).size() / 1048576.0);

    auto fastest = [](ChildRun<Counts>& best, const ChildRun<Counts>& run) {
        if (!best.ok || (run.ok && run.seconds < best.seconds))
            best = run;
    };
    ChildRun<Counts> bare, load, floor;
    for (int repeat = 0; repeat < 3; ++repeat) {
        fastest(bare, RunInChild<Counts>([&] { return BareReaderPass(list); }));
        fastest(load, RunInChild<Counts>([&] {
            return LoadIntoProject(list, temp.filePath(QStringLiteral("project%1.velm").arg(repeat)));
        }));
        const auto f = RunInChild<Counts>([&] {
            return BareInserts(list, temp.filePath(QStringLiteral("floor%1.velm").arg(repeat)));
        });
        if (!floor.ok || (f.ok && f.result.storeSeconds < floor.result.storeSeconds))
            floor = f;
    }
    Print("bare xmlTextReader pass (baseline)", bare);
    Print("list loader into a new project", load);
    std::printf("plots stored: %d of %d\n", load.result.loaded, plots);
    std::printf("bare inserts of the same plots (the store's floor): %.3f s wall, %.2fx the bare reader\n",
                floor.result.storeSeconds, floor.result.storeSeconds / bare.seconds);
    std::printf("time ratio loader / bare reader: %.2f wall, %.2f cpu\n", load.seconds / bare.seconds,
                load.cpuSeconds / bare.cpuSeconds);
    return load.ok && bare.ok && load.result.loaded == plots ? 0 : 1;
}
