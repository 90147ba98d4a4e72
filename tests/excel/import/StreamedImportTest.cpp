// An .xlsx is stored while it is still being read: the outcome must be the one of a sheet read
// whole first, also for a sheet that breaks off late, rows out of order, and a cancel.
#include "ImportTestSupport.h"
#include "platform/CountWords.h"
#include "LatinWords.h"
#include "RawWorkbook.h"
#include "excel/import/WorkbookReader.h"
#include <gtest/gtest.h>
#include <algorithm>

using namespace importtest;
using namespace velm::excel;

namespace {
QString s(const char* t) { return QString::fromUtf8(t); }

const std::vector<std::pair<QString, QString>> kPairs = {
    {s("Кадастровый номер"), "CadastralNo2"}, {s("Площадь"), "Area"}, {s("Вид расчета"), "CalcNo"}};

// Far more rows than the import waits for before storing; every 1,500th number unreadable,
// so protocol lines come from all over the sheet.
Rows manyPlots(int n) {
    Rows rows = {{s("Кадастровый номер"), s("Площадь"), s("Вид расчета")}};
    for (int i = 1; i <= n; ++i)
        rows.push_back({i % 1500 == 0 ? QStringLiteral("61:44:%1").arg(i) : QStringLiteral("61:44:1:%1").arg(i), i,
                        1 + i % 7});
    return rows;
}

ImportJob plotJob(const QString& file, const RelationList& relations) {
    ImportJob job;
    job.kind = ImportKind::Parcels;
    job.fileName = file;
    job.relations = relations;
    return job;
}

// The same job on a fresh database, the sheet read whole before any row is stored.
struct WholeRead {
    ImportDb d;
    Recorder rec;
    ImportOutcome out;
    explicit WholeRead(ImportJob job) {
        job.databasePath = d.path();
        std::atomic<bool> cancel{false};
        out = RunImportOnSheet(job, ReadXlsxFile(job.fileName), rec, cancel);
    }
};

const QString kPlots = s("SELECT CadastralNo2, Area, CalcNo FROM Parcels ORDER BY ID");
const QString kTypeRows = s("SELECT (SELECT COUNT(*) FROM Type1), (SELECT COUNT(*) FROM Type3), "
                            "(SELECT COUNT(*) FROM Type7)");
}  // namespace

TEST(ImportWhileReading, ManyRowsGiveTheProtocolAndPlotsOfAWholeRead) {
    ImportDb d;
    const Rows rows = manyPlots(25000);
    Recorder rec;
    const auto out = d.load(ImportKind::Parcels, rows, kPairs, &rec);
    WholeRead whole(plotJob(d.lastWorkbook, Pairs(rows, kPairs)));

    EXPECT_EQ(out.storedRows, 25000 - 16);
    EXPECT_EQ(out.storedRows, whole.out.storedRows);
    EXPECT_FALSE(out.cancelled);
    EXPECT_TRUE(out.failure.isEmpty());
    EXPECT_EQ(rec.lines.size(), 16);
    EXPECT_EQ(rec.lines, whole.rec.lines);
    EXPECT_EQ(rec.rangeMaximum, 25002);
    EXPECT_EQ(rec.label, whole.rec.label);
    EXPECT_EQ(d.rows(kPlots), whole.d.rows(kPlots));
    EXPECT_EQ(d.rows(kTypeRows), whole.d.rows(kTypeRows));
}

// A sheet that breaks off after thousands of rows were stored: the run ends as for any
// unreadable workbook, and the plots there before (which the load was to delete) stay.
TEST(ImportWhileReading, ASheetBreakingOffLateLeavesTheDatabaseAsItWas) {
    const struct {
        const char* name;
        QByteArray tail;
    } cases[] = {
        {"tags out of step", "<row r=\"30002\"><c r=\"B30002\"><v>1</v></row></sheetData></worksheet>"},
        {"bad cell address", "<row r=\"30002\"><c r=\"30002A\"><v>1</v></c></row></sheetData></worksheet>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImportDb d;
        d.addParcel(s("61:44:2:1"), 1);
        const QString file = d.dir.file(QStringLiteral("broken.xlsx"));
        WriteRawXlsx(file, PlotRowsXml(2, 30001), c.tail);
        EXPECT_THROW(ReadXlsxFile(file), WorkbookError);  // as unreadable when read whole
        ImportJob job = plotJob(file, {{1, QStringLiteral("CadastralNo2")}, {2, QStringLiteral("Area")}});
        job.deleteOld = true;
        Recorder rec;
        const auto out = d.run(job, rec);
        EXPECT_EQ(out.storedRows, 0);
        EXPECT_FALSE(out.sheetRead);
        EXPECT_FALSE(out.failure.isEmpty());
        ASSERT_EQ(rec.lines.size(), 1);
        EXPECT_TRUE(rec.lines[0].startsWith(s("Загрузка прервана: Файл \"") + file)) << rec.lines[0].toStdString();
        EXPECT_EQ(LatinWordsOf(rec.lines[0], file), QStringList());  // the parser's words are not shown
        EXPECT_EQ(d.rows(s("SELECT CadastralNo2 FROM Parcels")), QStringList{s("61:44:2:1")});
    }
}

TEST(ImportWhileReading, ASoundHandMadeSheetLoadsWhole) {
    ImportDb d;
    const QString file = d.dir.file(QStringLiteral("sound.xlsx"));
    WriteRawXlsx(file, PlotRowsXml(2, 30001));
    Recorder rec;
    const auto out = d.run(plotJob(file, {{1, QStringLiteral("CadastralNo2")}, {2, QStringLiteral("Area")}}), rec);
    EXPECT_EQ(out.storedRows, 30000);
    EXPECT_TRUE(rec.lines.isEmpty()) << rec.lines.mid(0, 3).join(QLatin1Char(10)).toStdString();
    EXPECT_EQ(d.rows(s("SELECT COUNT(*) FROM Parcels")), QStringList{s("30000")});
    EXPECT_EQ(d.rows(s("SELECT Area FROM Parcels WHERE CadastralNo2 = '61:44:1:30001'")), QStringList{s("30001")});
}

// A row given again after later ones: what the sheet holds at the end counts, as when it is
// read whole; nothing stored from the rows handed on before the disorder showed stays twice.
TEST(ImportWhileReading, RowsOutOfOrderLoadAsFromAWholeRead) {
    ImportDb d;
    const QString file = d.dir.file(QStringLiteral("disordered.xlsx"));
    WriteRawXlsx(file, PlotRowsXml(2, 30001) + "<row r=\"3\"><c r=\"B3\"><v>777</v></c></row>" + PlotRowsXml(30002, 30003));
    const ImportJob job = plotJob(file, {{1, QStringLiteral("CadastralNo2")}, {2, QStringLiteral("Area")}});
    Recorder rec;
    const auto out = d.run(job, rec);
    WholeRead whole(job);
    EXPECT_EQ(out.storedRows, 30002);
    EXPECT_EQ(out.storedRows, whole.out.storedRows);
    EXPECT_EQ(rec.lines, whole.rec.lines);
    EXPECT_EQ(d.rows(kPlots), whole.d.rows(kPlots));
    EXPECT_EQ(d.rows(s("SELECT Area FROM Parcels WHERE CadastralNo2 = '61:44:1:3'")), QStringList{s("777")});
}

TEST(ImportWhileReading, CancelKeepsTheStoredRowsAndCountsThem) {
    ImportDb d;
    std::atomic<bool> cancel{false};
    Recorder rec;
    rec.cancel = &cancel;
    rec.cancelAfter = 3;
    const auto out = d.load(ImportKind::Parcels, manyPlots(30000), kPairs, &rec);
    EXPECT_TRUE(out.cancelled);
    EXPECT_GT(out.storedRows, 0);
    EXPECT_LT(out.storedRows, 30000);
    EXPECT_EQ(d.rows(s("SELECT COUNT(*) FROM Parcels")), QStringList{QString::number(out.storedRows)});
    EXPECT_EQ(rec.lines, QStringList{s("Загрузка отменена. Всего загружено: ") + velm::PlotCountWords(out.storedRows)});
    EXPECT_EQ(rec.label, s("Всего загружено: ") + velm::PlotCountWords(out.storedRows));
}

// A load into an empty table makes the table's indexes only at its end. However it ends (whole,
// cancelled, or on a sheet that breaks off), the project keeps every index it had, each one
// holding exactly the plots stored.
TEST(ImportWhileReading, ALoadIntoAnEmptyTableEndsWithEveryIndex) {
    const QString indexes = s("SELECT name || ': ' || sql FROM sqlite_master WHERE type = 'index' AND "
                              "tbl_name = 'Parcels' ORDER BY name");
    const struct {
        const char* name;
        QByteArray tail;
        int cancelAfter;
        int plots;  // stored at the end; -1: as many as the run says it stored
    } cases[] = {
        {"whole", "</sheetData></worksheet>", -1, 30000},
        {"cancelled", "</sheetData></worksheet>", 3, -1},
        {"breaking off", "<row r=\"30002\"><c r=\"B30002\"><v>1</v></row></sheetData></worksheet>", -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImportDb d;
        const QStringList before = d.rows(indexes);
        ASSERT_EQ(before.size(), 6);
        const QString file = d.dir.file(QStringLiteral("plots.xlsx"));
        WriteRawXlsx(file, PlotRowsXml(2, 30001), c.tail);
        std::atomic<bool> cancel{false};
        Recorder rec;
        rec.cancel = &cancel;
        rec.cancelAfter = c.cancelAfter;
        const auto out = d.run(plotJob(file, {{1, QStringLiteral("CadastralNo2")}, {2, QStringLiteral("Area")}}), rec);
        const int plots = c.plots < 0 ? out.storedRows : c.plots;
        if (c.cancelAfter > 0) EXPECT_TRUE(out.cancelled && plots > 0 && plots < 30000) << plots;
        EXPECT_EQ(d.rows(indexes), before);
        EXPECT_EQ(d.rows(s("SELECT COUNT(*) FROM Parcels")), QStringList{QString::number(plots)});
        EXPECT_EQ(d.rows(s("PRAGMA integrity_check")), QStringList{s("ok")});
        EXPECT_EQ(d.rows(s("SELECT COUNT(*) FROM Parcels INDEXED BY Parcels_CadastralNo WHERE CadastralNo > ''")),
                  QStringList{QString::number(plots)});
    }
}

// Numbers that come again in a load into an empty table are found among the plots the load
// appended, as the index finds them in a load read whole: the same plots, the same protocol.
TEST(ImportWhileReading, NumbersGivenAgainInALoadIntoAnEmptyTableReplaceTheirPlot) {
    ImportDb d;
    Rows rows = manyPlots(25000);
    for (int i = 20001; i <= 25000; ++i) rows[size_t(i)][0] = QStringLiteral("61:44:1:%1").arg(i - 20000);
    Recorder rec;
    const auto out = d.load(ImportKind::Parcels, rows, kPairs, &rec);
    WholeRead whole(plotJob(d.lastWorkbook, Pairs(rows, kPairs)));

    EXPECT_EQ(out.storedRows, whole.out.storedRows);
    EXPECT_EQ(out.addedPlots, whole.out.addedPlots);
    EXPECT_EQ(out.updatedPlots, whole.out.updatedPlots);
    EXPECT_EQ(rec.lines, whole.rec.lines);
    EXPECT_GT(rec.lines.size(), 4000);  // a line for every number given again
    EXPECT_EQ(d.rows(kPlots), whole.d.rows(kPlots));
    EXPECT_EQ(d.rows(kTypeRows), whole.d.rows(kTypeRows));
}

// While the sheet is still read the bar is measured against the size the sheet states, not
// against the rows read so far (which run just ahead of the store and held the bar at its end
// for the whole load): half the rows stored show about half the bar, and the end shows them all.
TEST(ImportWhileReading, TheBarStandsWhereTheStoreIsInTheWholeSheet) {
    struct Fractions : Recorder {
        std::vector<std::pair<int, int>> seen;  // position, range at each step
        void progress(int p, const QString& l) override {
            Recorder::progress(p, l);
            seen.emplace_back(p, rangeMaximum);
        }
    };
    ImportDb d;
    const Rows rows = manyPlots(60000);
    Fractions rec;
    const auto out = d.load(ImportKind::Parcels, rows, kPairs, &rec);
    ASSERT_TRUE(out.failure.isEmpty()) << out.failure.toStdString();
    const auto half = std::find_if(rec.seen.begin(), rec.seen.end(), [](const auto& s) { return s.first >= 30000; });
    ASSERT_NE(half, rec.seen.end());
    EXPECT_LT(double(half->first) / half->second, 0.6) << half->first << " of " << half->second;
    EXPECT_EQ(rec.rangeMaximum, 60002);
    EXPECT_EQ(rec.position, 60002);
}
