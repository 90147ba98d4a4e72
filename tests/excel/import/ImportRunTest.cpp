// The run around the loaders: reading, cancel, early ends, kinds without a loader.
#include "ImportTestSupport.h"
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace importtest;
using namespace velm::excel;

namespace {
QString s(const char* t) { return QString::fromUtf8(t); }

Rows plotRows(int n) {
    Rows rows = {{s("Кадастровый номер"), s("Площадь")}};
    for (int i = 1; i <= n; ++i) rows.push_back({QStringLiteral("61:44:1:%1").arg(i), i * 10});
    return rows;
}
const std::vector<std::pair<QString, QString>> kPlotPairs = {{s("Кадастровый номер"), "CadastralNo2"},
                                                             {s("Площадь"), "Area"}};
}  // namespace

TEST(ImportRun, CancelKeepsTheRowsStoredBeforeIt) {
    ImportDb d;
    std::atomic<bool> cancel{false};
    Recorder rec;
    rec.cancel = &cancel;
    rec.cancelAfter = 4;  // after the fourth data row
    const auto out = d.load(ImportKind::Parcels, plotRows(10), kPlotPairs, &rec);
    EXPECT_TRUE(out.cancelled);
    EXPECT_EQ(out.storedRows, 4);
    EXPECT_EQ(out.lastRow, 6);
    EXPECT_EQ(d.rows("SELECT CadastralNo2 FROM Parcels ORDER BY ID"),
              (QStringList{"61:44:1:1", "61:44:1:2", "61:44:1:3", "61:44:1:4"}));
    EXPECT_EQ(rec.label, s("Всего загружено: 4 участков"));
    EXPECT_EQ(rec.lines, QStringList{s("Загрузка отменена. Всего загружено: 4 участков")});
}

TEST(ImportRun, CountIsTheRowsStoredByThisRun) {
    ImportDb d;
    Rows rows = plotRows(3);
    rows.push_back({s("плохой номер"), 1});
    auto out = d.load(ImportKind::Parcels, rows, kPlotPairs);
    EXPECT_EQ(out.storedRows, 3);
    EXPECT_EQ(out.lastRow, 6);
    out = d.load(ImportKind::Parcels, plotRows(1), kPlotPairs);
    EXPECT_EQ(out.storedRows, 1);
    EXPECT_FALSE(out.cancelled);
}

TEST(ImportRun, HeaderAndFirstDataRowsAreTheUsersChoice) {
    ImportDb d;
    Rows rows = {{s("Реестр участков")}, {}};
    for (const auto& r : plotRows(2)) rows.push_back(r);
    Recorder rec;
    const QString file = d.dir.file(QStringLiteral("titled.xlsx"));
    WriteXlsx(file, rows);
    ImportJob job;
    job.kind = ImportKind::Parcels;
    job.fileName = file;
    job.relations = {{1, QStringLiteral("CadastralNo2")}, {2, QStringLiteral("Area")}};
    job.headerRow = 3;
    job.firstRow = 5;
    const auto out = d.run(job, rec);
    EXPECT_EQ(out.storedRows, 1);
    EXPECT_EQ(d.rows("SELECT CadastralNo2 FROM Parcels"), QStringList{"61:44:1:2"});
    // A first data row below the used range: nothing is read.
    job.firstRow = 40;
    EXPECT_EQ(d.run(job, rec).storedRows, 0);
}

TEST(ImportRun, UnreadableWorkbookWritesNothingAndSaysWhy) {
    ImportDb d;
    const QString good = d.dir.file(QStringLiteral("good.xlsx"));
    WriteXlsx(good, plotRows(50));
    QFile in(good);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    const QString cut = d.dir.file(QStringLiteral("cut.xlsx"));
    QFile out(cut);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes.left(bytes.size() - 200));
    out.close();
    ImportJob job;
    job.kind = ImportKind::Parcels;
    job.fileName = cut;
    job.relations = {{1, QStringLiteral("CadastralNo2")}};
    Recorder rec;
    const auto result = d.run(job, rec);
    EXPECT_EQ(result.storedRows, 0);
    ASSERT_EQ(rec.lines.size(), 1);
    EXPECT_TRUE(rec.lines[0].startsWith(s("Загрузка прервана: Файл \"") + cut)) << rec.lines[0].toStdString();
    EXPECT_FALSE(result.failure.isEmpty());
    EXPECT_EQ(d.rows("SELECT COUNT(*) FROM Parcels"), QStringList{"0"});
}

TEST(ImportRun, PairsNamingNoColumnEndTheLoadBeforeAnyRow) {
    struct Case {
        int kind;
        const char* field;
        const char* line;
    };
    const Case cases[] = {
        {ImportKind::Parcels, "Nonexistent", "Загрузка прервана: в таблице Parcels нет поля \"Nonexistent\""},
        {ImportKind::VegetableCosts, "VegetableID",
         "Загрузка прервана: в таблице VegetableCosts нет поля \"VegetableID\""},
        {ImportKind::Type2Costs, "Area; DROP TABLE Parcels", "Загрузка прервана: в таблице Type2 нет поля \"Area; DROP TABLE Parcels\""},
    };
    for (const Case& c : cases) {
        ImportDb d;
        d.addParcel(QStringLiteral("61:44:0000001:0001"), 2);
        const Rows rows = {{s("A"), s("B")}, {s("61:44:1:1"), 1}};
        const QString numberField = c.kind == ImportKind::Parcels ? QStringLiteral("CadastralNo2")
                                  : c.kind == ImportKind::VegetableCosts ? QStringLiteral("AgroZoneNo")
                                                                         : QStringLiteral("CadastralNo");
        Recorder rec;
        const auto out = d.load(c.kind, rows, {{"A", numberField}, {"B", QString::fromUtf8(c.field)}}, &rec);
        EXPECT_EQ(out.storedRows, 0);
        EXPECT_EQ(rec.lines, QStringList{s(c.line)}) << c.kind;
        EXPECT_EQ(d.rows("SELECT COUNT(*) FROM Parcels"), QStringList{"1"});
    }
}

TEST(ImportRun, KindsWithoutALoaderWriteNothing) {
    for (int k : {0, 8, 9, 10, 13, 20}) {
        ImportDb d;
        Recorder rec;
        const auto out = d.load(k, plotRows(2), kPlotPairs, &rec);
        EXPECT_EQ(out.storedRows, 0) << k;
        EXPECT_TRUE(rec.lines.isEmpty()) << k;
        EXPECT_EQ(d.rows("SELECT COUNT(*) FROM Parcels"), QStringList{"0"});
    }
}

TEST(ImportRun, XlsAndOdsWorkbooksLoadLikeXlsx) {
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "soffice is not installed (scripts/install-deps.sh installs it)";
    for (const char* ext : {"xls", "ods"}) {
        ImportDb d;
        const QString xlsx = d.dir.file(QStringLiteral("plots.xlsx"));
        WriteXlsx(xlsx, plotRows(3));
        ImportJob job;
        job.kind = ImportKind::Parcels;
        job.fileName = ConvertWorkbook(xlsx, QString::fromLatin1(ext));
        job.relations = Pairs(plotRows(3), kPlotPairs);
        Recorder rec;
        const auto out = d.run(job, rec);
        EXPECT_EQ(out.storedRows, 3) << ext;
        EXPECT_EQ(d.rows("SELECT CadastralNo, Area FROM Parcels ORDER BY ID"),
                  (QStringList{"61:44:0000001:0001|10", "61:44:0000001:0002|20", "61:44:0000001:0003|30"}))
            << ext;
    }
}

TEST(ImportRun, AnErrorOutsideTheRowChecksEndsTheLoadAndKeepsTheStoredRows) {
    ImportDb d;
    d.db.exec(s("INSERT INTO AgroZones (No) VALUES (1);"
                "INSERT INTO Pochvy (ID, Name) VALUES (1, 'Чернозём'); INSERT INTO Litology (ID, Stroenie) VALUES (1, 'С');"
                "INSERT INTO PriznakiPrigodn (ID, Priznak) VALUES (1, 'П');"
                "INSERT INTO Zors (Name, KLADR) VALUES ('Колос', '6100000100000');"
                "INSERT INTO RegPochvy (Code, PochvaID, LitologyID, PriznakPrigodnID) VALUES ('Ч', 1, 1, 1), ('Л', 1, 1, 1);"
                // A cost-set list whose reading fails for one name, as a damaged database would.
                "DROP TABLE Zatraty;"
                "CREATE VIEW Zatraty AS SELECT CASE WHEN Name = 'сбой' THEN abs(-9223372036854775808) ELSE 1 END AS ID, "
                "Name FROM (SELECT 'обычные' AS Name UNION ALL SELECT 'сбой');"));
    const Rows rows = {{s("Хозяйство"), s("КЛАДР"), s("Почва"), s("Зона"), s("Площадь"), s("Затраты")},
                       {s("Колос"), s("6100000100000"), s("Ч"), 1, 10, {}},
                       {s("Колос"), s("6100000100000"), s("Л"), 1, 20, s("сбой")},
                       {s("Колос"), s("6100000100000"), s("Л"), 1, 30, {}}};
    Recorder rec;
    const auto out = d.load(ImportKind::ZorPochvy, rows,
                            {{"Хозяйство", "ZorsName"}, {"КЛАДР", "KLADR"}, {"Почва", "Code"}, {"Зона", "AgroZoneNo"},
                             {"Площадь", "Area"}, {"Затраты", "ZatratyName"}},
                            &rec);
    EXPECT_EQ(out.storedRows, 1);
    EXPECT_EQ(out.lastRow, 3);
    ASSERT_EQ(rec.lines.size(), 1);
    EXPECT_TRUE(rec.lines[0].startsWith(s("Загрузка прервана: "))) << rec.lines[0].toStdString();
    EXPECT_EQ(d.rows("SELECT RegPochvaID, Area FROM ZorPochvy"), QStringList{"1|10"});
}
