// Benchmark: loading a list for rating of many plots (default 100,000) into a new project
// through the list loader, against a bare pass of libxml2's xmlTextReader over the same file.
// Each run is a child process of its own, so that its peak memory is its own; the fastest of
// three runs of each counts.
//
// Usage: bench_xml_load [plots] [folder for the files] [once]
// With "once" a single load runs in this process (for profilers).

#include "ChildRun.h"

#include "core/schema/TemplateFile.h"
#include "xml/exchange/AllocatorTuning.h"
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

#include <cstdio>
#include <vector>

using namespace velm::xml::exchange;

namespace {

struct Counts {
    qint64 nodes = 0;
    int loaded = 0;
    double storeSeconds = 0;  // the timed part of the bare inserts
};

// A list as the cadastre hands it over: indented, Cyrillic texts, every element the loader
// reads; the plots spread over 50 localities of the project's region.
void WriteList(const QString& path, int plots)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the list");
    f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListForRating Version=\"04\">\n"
            "  <ListInfo DateForm=\"2026-11-01\" GUID=\"0123abcd-0000-4000-8000-0123456789ab\">\n"
            "    <Region>23</Region>\n    <Quantity>0</Quantity>\n  </ListInfo>\n  <Objects>\n    <Parcels>\n");
    for (int i = 0; i < plots; ++i) {
        const int block = 1 + i / 100;
        const QByteArray plot =
            QStringLiteral(
                "      <Parcel CadastralNumber=\"23:%1:%2:%3\" DateCreated=\"2005-01-02\">\n"
                "        <CadastralBlock>23:%1:%2</CadastralBlock>\n"
                "        <Name>01</Name>\n        <ObjectType>002001001000</ObjectType>\n"
                "        <Area><Area>%4</Area><Unit>055</Unit></Area>\n"
                "        <Location><Address><KLADR>2300%5000000</KLADR><Region>23</Region>\n"
                "          <District Name=\"Ленинский\" Type=\"р-н\"/><Locality Name=\"Заречное\" Type=\"с\"/>\n"
                "          <Street Name=\"Садовая\" Type=\"ул\"/><Level1 Type=\"д\" Value=\"%3\"/><Note>около реки</Note>\n"
                "        </Address></Location>\n"
                "        <Category>003002000000</Category>\n"
                "        <Utilization Utilization=\"141001010000\" ByDoc=\"для сельскохозяйственного производства\" LandUse=\"214001001000\"/>\n"
                "        <CadastralCost Value=\"%6\" Unit=\"383\"/>\n"
                "      </Parcel>\n")
                .arg(1 + i / 20000, 2, 10, QLatin1Char('0'))
                .arg(block, 7, 10, QLatin1Char('0'))
                .arg(1 + i % 100)
                .arg(500 + i % 997)
                .arg(1 + i % 50, 2, 10, QLatin1Char('0'))
                .arg(QString::number(10000.0 + i * 1.25, 'f', 2))
                .toUtf8();
        f.write(plot);
    }
    f.write("    </Parcels>\n  </Objects>\n</ListForRating>\n");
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
    void ProtocolLine(const QString&) override { ++lines; }
    void Progress(int, qint64, qint64) override {}
    bool Cancelled() override { return false; }
    int lines = 0;
};

Counts LoadIntoProject(const QString& list, const QString& project)
{
    velm::schema::WriteTemplate(project);  // not timed apart: a few milliseconds
    ListLoadContext context;
    context.projectRegion = QStringLiteral("23");
    for (int i = 1; i <= 50; ++i)
        context.kladrCodes.insert(QStringLiteral("2300%1000000").arg(i, 2, 10, QLatin1Char('0')));
    Quiet quiet;
    const ListLoadResult r = LoadListFile(project, list, DetectXmlKind(list), context, quiet);
    if (r.failed)
        throw std::runtime_error("the load failed");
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
        const ListLoadContext context;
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
    TuneAllocatorForDocuments();  // as the program runs
    const int plots = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir temp(argc > 2 ? QString::fromLocal8Bit(argv[2]) + "/bench_xml_load_XXXXXX" : QString());
    const QString list = temp.filePath("list.xml");
    WriteList(list, plots);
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
