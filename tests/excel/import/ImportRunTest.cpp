// The run around the loaders: reading, cancel, early ends, kinds without a loader.
#include "ImportTestSupport.h"
#include "VelmTestPaths.h"
#include "excel/import/WorkbookReader.h"
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace importtest;
using namespace velm::excel;

namespace {
// Converts a UTF-8 literal; the titles, values and expected lines here are Cyrillic.
QString s(const char* t) { return QString::fromUtf8(t); }

// Builds a header row and n plots: data row i holds the number 61:44:1:i and the area i*10, so
// plotRows(3) gives areas 10, 20 and 30 on sheet rows 2 to 4.
Rows plotRows(int n) {
    Rows rows = {{s("Кадастровый номер"), s("Площадь")}};
    for (int i = 1; i <= n; ++i) rows.push_back({QStringLiteral("61:44:1:%1").arg(i), i * 10});
    return rows;
}
// Pairs the two plot titles with the Parcels fields CadastralNo2 and Area.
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
    // lastRow is sheet row 6. The fourth data row is sheet row 5, and the cancel stops the run
    // before the next one.
    EXPECT_EQ(out.lastRow, 6);
    EXPECT_EQ(d.rows("SELECT CadastralNo2 FROM Parcels ORDER BY ID"),
              (QStringList{"61:44:1:1", "61:44:1:2", "61:44:1:3", "61:44:1:4"}));
    // The noun follows the count: 4 участка here, 21 участок and 11996 участков below.
    EXPECT_EQ(rec.label, s("Всего загружено: 4 участка"));
    EXPECT_EQ(rec.lines, QStringList{s("Загрузка отменена. Всего загружено: 4 участка")});
}

// A sheet large enough that the rows between two progress steps are stored together (12,000
// plots: a step every 12 rows). Plots 5 and 6 carry unreadable numbers (refused before any
// write); plots 9 and 14 are refused by the database after their plot row was written (their
// calculation-type row cannot be added): 9 in the middle of a group, 14 opening one.
struct LargeSheet {
    ImportDb d;
    Rows rows = {{s("Кадастровый номер"), s("Площадь"), s("Вид расчета")}};
    std::vector<std::pair<QString, QString>> pairs = {
        {s("Кадастровый номер"), "CadastralNo2"}, {s("Площадь"), "Area"}, {s("Вид расчета"), "CalcNo"}};
    LargeSheet() {
        for (int i = 1; i <= 12000; ++i) {
            // Plot i sits on sheet row i+1. Plot 5's number lacks a part and plot 6's has a
            // letter, so rows 6 and 7 are refused before anything is written.
            const QString number = i == 5 ? s("61:44:1") : i == 6 ? s("61:44:1:x") : QStringLiteral("61:44:1:%1").arg(i);
            // The area is the plot's own index, which lets the sum below prove which plots stayed.
            // Plots 9 and 14 go to calculation type 3, every other plot to type 2.
            rows.push_back({number, i, i == 9 || i == 14 ? 3 : 2});
        }
        // The trigger aborts the Type3 insert of plots 9 and 14 only, after their Parcels row is
        // in. The run must then undo that row alone and keep its neighbours stored in the same
        // group.
        d.db.exec(s("CREATE TRIGGER refuse_type3 BEFORE INSERT ON Type3 "
                    "WHEN (SELECT CadastralNo2 FROM Parcels WHERE ID = NEW.ParcelID) IN ('61:44:1:9', '61:44:1:14') "
                    "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    // Returns the expected refusal lines for sheet rows up to upToRow, in sheet order; rowsOf
    // gives the sheet row of each entry in all.
    static QStringList refusals(int upToRow) {
        const QStringList all = {
            s("Строка 6 пропущена, cтолбец \"Кадастровый номер\": содержит неверный кадастровый номер"),
            s("Строка 7 пропущена, cтолбец \"Кадастровый номер\": содержит неверный кадастровый номер"),
            s("Строка 10 пропущена: ошибка при включении участка в вид расчета №3"),
            s("Строка 15 пропущена: ошибка при включении участка в вид расчета №3")};
        const int rowsOf[] = {6, 7, 10, 15};
        QStringList out;
        for (int i = 0; i < all.size(); ++i)
            if (rowsOf[i] <= upToRow) out << all[i];
        return out;
    }
};

TEST(ImportRun, RowsStoredTogetherAreStillKeptOrUndoneOneByOne) {
    LargeSheet f;
    Recorder rec;
    const auto out = f.d.load(ImportKind::Parcels, f.rows, f.pairs, &rec);
    // Row 12001 is past the last sheet row, so all four refusals are expected.
    EXPECT_EQ(rec.lines, LargeSheet::refusals(12001));
    EXPECT_EQ(out.storedRows, 11996);
    // 12000*12001/2 is 72006000, the area of every plot. Less 5+6+9+14 it is 72005966, and a
    // MIN(ID) of 1 shows the first plot was kept.
    EXPECT_EQ(f.d.rows("SELECT COUNT(*), SUM(Area), MIN(ID) FROM Parcels"),
              QStringList{QStringLiteral("11996|%1|1").arg(12000 * 12001 / 2 - 5 - 6 - 9 - 14)});
    // No ID gap. Plots 5 and 6 were never written, and plot 9's written row was undone, so plot 10
    // takes ID 7 right after plot 8's ID 6.
    EXPECT_EQ(f.d.rows("SELECT CadastralNo2 FROM Parcels WHERE ID <= 8 ORDER BY ID"),
              (QStringList{"61:44:1:1", "61:44:1:2", "61:44:1:3", "61:44:1:4", "61:44:1:7", "61:44:1:8", "61:44:1:10",
                           "61:44:1:11"}));
    // Every kept plot has its Type2 row and none has a Type3 row, since the only type-3 plots were
    // the refused ones.
    EXPECT_EQ(f.d.rows("SELECT (SELECT COUNT(*) FROM Type2), (SELECT COUNT(*) FROM Type3), "
                       "(SELECT COUNT(*) FROM Parcels p WHERE NOT EXISTS (SELECT 1 FROM Type2 t WHERE t.ParcelID = p.ID))"),
              QStringList{"11996|0|0"});
    EXPECT_EQ(rec.label, s("Всего загружено: 11996 участков"));
}

TEST(ImportRun, CancelBetweenRowsStoredTogetherKeepsEveryRowShownAsLoaded) {
    LargeSheet f;
    std::atomic<bool> cancel{false};
    Recorder rec;
    rec.cancel = &cancel;
    rec.cancelAfter = 3;  // progress after sheet rows 2, 14 and 26
    const auto out = f.d.load(ImportKind::Parcels, f.rows, f.pairs, &rec);
    EXPECT_TRUE(out.cancelled);
    EXPECT_EQ(out.lastRow, 27);
    // Sheet rows 2 to 26 hold plots 1 to 25. Less the four refused ones that leaves 21, the last
    // being plot 25, and lastRow 27 is the row after the third progress step.
    EXPECT_EQ(out.storedRows, 21);
    // All four refusals lie at or above row 26, so each is reported before the cancel line.
    EXPECT_EQ(rec.lines, LargeSheet::refusals(26) << s("Загрузка отменена. Всего загружено: 21 участок"));
    EXPECT_EQ(f.d.rows("SELECT COUNT(*), (SELECT CadastralNo2 FROM Parcels ORDER BY ID DESC LIMIT 1) FROM Parcels"),
              QStringList{"21|61:44:1:25"});
}

TEST(ImportRun, CountIsTheRowsStoredByThisRun) {
    ImportDb d;
    Rows rows = plotRows(3);
    // A row whose number cannot be read is refused, leaving 3 stored and lastRow at 6, the row
    // after its own row 5.
    rows.push_back({s("плохой номер"), 1});
    auto out = d.load(ImportKind::Parcels, rows, kPlotPairs);
    EXPECT_EQ(out.storedRows, 3);
    EXPECT_EQ(out.lastRow, 6);
    // A second run on the same database counts only its own row, not the 3 already in Parcels.
    out = d.load(ImportKind::Parcels, plotRows(1), kPlotPairs);
    EXPECT_EQ(out.storedRows, 1);
    EXPECT_FALSE(out.cancelled);
}

TEST(ImportRun, HeaderAndFirstDataRowsAreTheUsersChoice) {
    ImportDb d;
    // Sheet row 1 is a title and row 2 is empty, so the plot header lands on row 3 and plots 1 and
    // 2 on rows 4 and 5.
    Rows rows = {{s("Реестр участков")}, {}};
    for (const auto& r : plotRows(2)) rows.push_back(r);
    Recorder rec;
    const QString file = d.dir.file(QStringLiteral("titled.xlsx"));
    WriteXlsx(file, rows);
    ImportJob job;
    job.kind = ImportKind::Parcels;
    job.fileName = file;
    // Relations by column number: column 1 to CadastralNo2, column 2 to Area.
    job.relations = {{1, QStringLiteral("CadastralNo2")}, {2, QStringLiteral("Area")}};
    job.headerRow = 3;
    // Starting at row 5 skips plot 1 on row 4, so only plot 2 is stored.
    job.firstRow = 5;
    const auto out = d.run(job, rec);
    EXPECT_EQ(out.storedRows, 1);
    EXPECT_EQ(d.rows("SELECT CadastralNo2 FROM Parcels"), QStringList{"61:44:1:2"});
    // A first data row below the used range: nothing is read.
    job.firstRow = 40;
    EXPECT_EQ(d.run(job, rec).storedRows, 0);
}

// The row a page's export writes below its captions ("01", "02", ... over every column) is left
// out with a line by every load, the rows read ahead of their store (plots) and those read in the
// loop (factors) alike; a row that only begins like it is a record.
TEST(ImportRun, TheNumberedRowOfAnExportIsNeverARecord) {
    // The line every case that drops a numbered row expects; the header is row 1, so the numbered
    // row is row 2.
    const QString numbered = s("Строка 2 пропущена: это строка номеров столбцов");
    const std::vector<std::pair<QString, QString>> factorPairs = {
        {s("Фактор"), "Name"}, {s("Количественный"), "Numeric"}, {s("Единица"), "EdIzm"}};
    struct Case {
        const char* what;
        int kind;
        Rows rows;
        std::vector<std::pair<QString, QString>> pairs;
        QStringList lines;
        const char* stored;  // SELECT of what was stored
        QStringList values;
    };
    // The first two cases hold a true numbered row. The last three only begin like one ('01'
    // alone, 01 then 03, or 01 and 02 with the loaded third column empty), and each is stored as a
    // factor named 01.
    const std::vector<Case> cases = {
        {"plots",
         ImportKind::Parcels,
         {{s("Кадастровый номер"), s("Площадь")}, {s("01"), s("02")}, {s("61:44:1:1"), 10}},
         kPlotPairs,
         {numbered},
         "SELECT CadastralNo2 FROM Parcels",
         {s("61:44:1:1")}},
        {"factors",
         ImportKind::Factors,
         {{s("Фактор"), s("Количественный"), s("Единица")}, {s("01"), s("02"), s("03")}, {s("Покрытие"), s("Да"), s("м")}},
         factorPairs,
         {numbered},
         "SELECT Name FROM Factors",
         {s("Покрытие")}},
        {"a first cell \"01\" alone",
         ImportKind::Factors,
         {{s("Фактор"), s("Количественный"), s("Единица")}, {s("01"), {}, {}}},
         factorPairs,
         {},
         "SELECT Name FROM Factors",
         {s("01")}},
        {"numbers with a gap",
         ImportKind::Factors,
         {{s("Фактор"), s("Количественный"), s("Единица")}, {s("01"), s("03"), {}}},
         factorPairs,
         {},
         "SELECT Name FROM Factors",
         {s("01")}},
        {"numbers short of a column loaded",
         ImportKind::Factors,
         {{s("Фактор"), s("Количественный"), s("Единица")}, {s("01"), s("02"), {}}},
         factorPairs,
         {},
         "SELECT Name FROM Factors",
         {s("01")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportDb d;
        Recorder rec;
        const auto out = d.load(c.kind, c.rows, c.pairs, &rec);
        // Asserted first so that a failed load is reported with its message instead of as
        // mismatched lines.
        ASSERT_TRUE(out.failure.isEmpty()) << out.failure.toStdString();
        EXPECT_EQ(rec.lines, c.lines);
        EXPECT_EQ(d.rows(c.stored), c.values);
    }
}

// An export with two title rows (a group's titles, then the titles under them) loaded from the
// row below the first: the second title row is left out as a title row, not refused as a record,
// with the numbered row below it; rows of texts with no numbered row below are records.
TEST(ImportRun, TheTitleRowsOfAnExportAboveItsNumberedRowAreNeverRecords) {
    const std::vector<std::pair<QString, QString>> factorPairs = {
        {s("Фактор"), "Name"}, {s("Количественный"), "Numeric"}, {s("Единица"), "EdIzm"}};
    // With the header on row 1, row 2 is the second title row and row 3 the numbered row below it.
    const QStringList titled = {s("Строка 2 пропущена: это строка заголовков столбцов"),
                                s("Строка 3 пропущена: это строка номеров столбцов")};
    struct Case {
        const char* what;
        int kind;
        Rows rows;
        std::vector<std::pair<QString, QString>> pairs;
        QStringList lines;
        const char* stored;
        QStringList values;
    };
    // The plots' second title row has an empty first cell and a unit under Площадь, and the
    // factors' has a gap in its middle. The last case has no numbered row, so both of its text
    // rows are stored.
    const std::vector<Case> cases = {
        {"plots",
         ImportKind::Parcels,
         {{s("Кадастровый номер"), s("Площадь")}, {{}, s("(м2)")}, {s("01"), s("02")}, {s("61:44:1:1"), 10}},
         kPlotPairs,
         titled,
         "SELECT CadastralNo2 FROM Parcels",
         {s("61:44:1:1")}},
        {"factors",
         ImportKind::Factors,
         {{s("Фактор"), s("Количественный"), s("Единица")},
          {s("наименование"), {}, s("измерения")},
          {s("01"), s("02"), s("03")},
          {s("Покрытие"), s("Да"), s("м")}},
         factorPairs,
         titled,
         "SELECT Name FROM Factors",
         {s("Покрытие")}},
        {"records of texts",
         ImportKind::Factors,
         {{s("Фактор"), s("Количественный"), s("Единица")},
          {s("Покрытие"), s("Да"), s("м")},
          {s("Освещение"), s("Нет"), s("лк")}},
         factorPairs,
         {},
         "SELECT Name FROM Factors ORDER BY Name",
         {s("Освещение"), s("Покрытие")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportDb d;
        Recorder rec;
        const auto out = d.load(c.kind, c.rows, c.pairs, &rec);
        ASSERT_TRUE(out.failure.isEmpty()) << out.failure.toStdString();
        EXPECT_EQ(rec.lines, c.lines);
        EXPECT_EQ(d.rows(c.stored), c.values);
    }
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
    // A 50-plot workbook whose copy loses its last 200 bytes, cutting the xlsx archive short.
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
    // One line only, naming the cut file; the outcome carries a failure and no plot of the file is
    // stored.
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
    // Each case pairs column B with a field its kind's table lacks. The third field holds
    // statement text and is reported like any other missing name.
    const Case cases[] = {
        {ImportKind::Parcels, "Nonexistent", "Загрузка прервана: в таблице Parcels нет поля \"Nonexistent\""},
        {ImportKind::VegetableCosts, "VegetableID",
         "Загрузка прервана: в таблице VegetableCosts нет поля \"VegetableID\""},
        {ImportKind::Type2Costs, "Area; DROP TABLE Parcels", "Загрузка прервана: в таблице Type2 нет поля \"Area; DROP TABLE Parcels\""},
    };
    for (const Case& c : cases) {
        ImportDb d;
        // A plot stored beforehand, still the only one after each case.
        d.addParcel(QStringLiteral("61:44:0000001:0001"), 2);
        const Rows rows = {{s("A"), s("B")}, {s("61:44:1:1"), 1}};
        // Column A goes to each kind's own number field, so only the pair for B can be the one
        // refused.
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
    // Only these kind numbers are checked; for each one the run stores nothing and records no
    // line.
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
    // Conversion to .xls and .ods goes through soffice, so without it the test is skipped.
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "soffice is not installed (scripts/install-deps.sh installs it)";
    for (const char* ext : {"xls", "ods"}) {
        ImportDb d;
        const QString xlsx = d.dir.file(QStringLiteral("plots.xlsx"));
        WriteXlsx(xlsx, plotRows(3));
        ImportJob job;
        job.kind = ImportKind::Parcels;
        // The same three plots are written as .xlsx and converted, so each format must give the
        // xlsx result.
        job.fileName = ConvertWorkbook(xlsx, QString::fromLatin1(ext));
        job.relations = Pairs(plotRows(3), kPlotPairs);
        Recorder rec;
        const auto out = d.run(job, rec);
        EXPECT_EQ(out.storedRows, 3) << ext;
        // CadastralNo holds the written number padded, 61:44:1:1 becoming 61:44:0000001:0001, with
        // the area beside it.
        EXPECT_EQ(d.rows("SELECT CadastralNo, Area FROM Parcels ORDER BY ID"),
                  (QStringList{"61:44:0000001:0001|10", "61:44:0000001:0002|20", "61:44:0000001:0003|30"}))
            << ext;
    }
}

// An .xls whose figures are formulas (made by the office suite, tests/excel/import/data) loads
// their results as the suite computed and shows them: the analogs' names, areas and prices; a price
// whose formula ended in an error refuses its row, naming it. The formulas were read as empty
// cells: every price stored as 0, no row refused.
TEST(ImportRun, AnXlsOfFormulasLoadsTheirResults) {
    ImportDb d;
    ImportJob job;
    job.kind = ImportKind::Analogs;
    // The run opens a copy stored under a Cyrillic name.
    job.fileName = d.dir.file(QStringLiteral("аналоги.xls"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELM_SOURCE_DIR "/tests/excel/import/data/formulas.xls"), job.fileName));
    // Relations are built from a header-only row set: the titles give the columns, and the
    // workbook gives the values.
    job.relations = Pairs({{s("Название"), s("Площадь"), s("Цена")}},
                          {{s("Название"), "Name"}, {s("Площадь"), "Area"}, {s("Цена"), "Cost"}});
    Recorder rec;
    const auto out = d.run(job, rec);
    // Only sheet row 3 is refused, for the error its price formula gave; the other two rows are
    // stored.
    EXPECT_EQ(rec.lines, QStringList{s("Строка 3 пропущена, cтолбец \"Цена\": содержит неверные данные \"#DIV/0!\"")});
    EXPECT_EQ(out.storedRows, 2);
    EXPECT_EQ(d.rows("SELECT Name, Area, Cost FROM Analogs ORDER BY ID"),
              (QStringList{s("Аналог 1|3.3|0.3"), s("Аналог 3|2469.13|2.1")}));
}

TEST(ImportRun, AnErrorOutsideTheRowChecksEndsTheLoadAndKeepsTheStoredRows) {
    ImportDb d;
    // Zatraty becomes a view where the name 'сбой' computes abs of the smallest 64-bit integer,
    // which SQLite answers with an integer-overflow error when that row is read.
    d.db.exec(s("INSERT INTO AgroZones (No) VALUES (1);"
                "INSERT INTO Pochvy (ID, Name) VALUES (1, 'Чернозём'); INSERT INTO Litology (ID, Stroenie) VALUES (1, 'С');"
                "INSERT INTO PriznakiPrigodn (ID, Priznak) VALUES (1, 'П');"
                "INSERT INTO Zors (Name, KLADR) VALUES ('Колос', '6100000100000');"
                "INSERT INTO RegPochvy (Code, PochvaID, LitologyID, PriznakPrigodnID) VALUES ('Ч', 1, 1, 1), ('Л', 1, 1, 1);"
                // A cost-set list whose reading fails for one name, as a damaged database would.
                "DROP TABLE Zatraty;"
                "CREATE VIEW Zatraty AS SELECT CASE WHEN Name = 'сбой' THEN abs(-9223372036854775808) ELSE 1 END AS ID, "
                "Name FROM (SELECT 'обычные' AS Name UNION ALL SELECT 'сбой');"));
    // Row 2 has no cost set, row 3 names 'сбой', and row 4 comes after the failing row.
    const Rows rows = {{s("Хозяйство"), s("КЛАДР"), s("Почва"), s("Зона"), s("Площадь"), s("Затраты")},
                       {s("Колос"), s("6100000100000"), s("Ч"), 1, 10, {}},
                       {s("Колос"), s("6100000100000"), s("Л"), 1, 20, s("сбой")},
                       {s("Колос"), s("6100000100000"), s("Л"), 1, 30, {}}};
    Recorder rec;
    const auto out = d.load(ImportKind::ZorPochvy, rows,
                            {{"Хозяйство", "ZorsName"}, {"КЛАДР", "KLADR"}, {"Почва", "Code"}, {"Зона", "AgroZoneNo"},
                             {"Площадь", "Area"}, {"Затраты", "ZatratyName"}},
                            &rec);
    // Row 2 is kept, having been stored before the failure; the run stops at row 3, and row 4 is
    // not loaded.
    EXPECT_EQ(out.storedRows, 1);
    EXPECT_EQ(out.lastRow, 3);
    ASSERT_EQ(rec.lines.size(), 1);
    EXPECT_TRUE(rec.lines[0].startsWith(s("Загрузка прервана: "))) << rec.lines[0].toStdString();
    // RegPochva 1 is the code Ч of row 2, so this is the only row in ZorPochvy.
    EXPECT_EQ(d.rows("SELECT RegPochvaID, Area FROM ZorPochvy"), QStringList{"1|10"});
}

// The workbooks of a folder are read by the pairs made on the one the user chose. One whose
// paired columns bear other titles is not loaded, however it is read:
// by the old positions its values would go to other fields. Nothing of it is stored and the old
// plots are not deleted; a workbook of the same layout (a column more) loads.
TEST(ImportRun, AWorkbookOfAnotherLayoutIsNotLoadedByThePairs) {
    const Rows chosen = {{s("Кадастровый номер"), s("Площадь"), s("Наименование")}};
    // Pairs are made on the chosen workbook's three columns.
    RelationList relations = Pairs(chosen, {{s("Кадастровый номер"), "CadastralNo2"}, {s("Площадь"), "Area"}, {s("Наименование"), "Name"}});
    // Each relation keeps the title of its column in the chosen workbook (ExcelColumn counts from
    // 1). The titles of a later workbook are compared against this one.
    for (RELATION& r : relations) r.ExcelTitle = chosen[0][static_cast<size_t>(r.ExcelColumn - 1)].toString();
    // The plot seeded in each case, as its CadastralNo2|Area|Name reads.
    const QString old = s("61:44:1:1|10|Старый");
    struct Case {
        const char* name;
        Rows rows;
        QString line;        // empty: loaded
        QStringList stored;  // CadastralNo2|Area|Name afterwards
    };
    // A fourth column leaves the paired three unchanged, so the file loads and deletes the old
    // plot. A changed third title or swapped columns refuse the file and keep the old plot.
    const Case cases[] = {
        {"the same layout, a column more",
         {{s("Кадастровый номер"), s("Площадь"), s("Наименование"), s("Примечание")}, {s("61:44:1:3"), 300, s("Сад"), s("прим.")}},
         {},
         {s("61:44:1:3|300|Сад")}},
        {"a title of its own, the types agreeing",
         {{s("Кадастровый номер"), s("Площадь"), s("Адрес")}, {s("61:44:1:3"), 300, s("ул. Мира, 1")}},
         s("*** Файл не загружен: в столбце 3 заголовок \"Адрес\", а при сопоставлении столбцов был \"Наименование\""),
         {old}},
        {"the columns in another order",
         {{s("Площадь"), s("Кадастровый номер"), s("Наименование")}, {300, s("61:44:1:3"), s("Сад")}},
         s("*** Файл не загружен: в столбце 1 заголовок \"Площадь\", а при сопоставлении столбцов был \"Кадастровый номер\""),
         {old}},
    };
    // Streamed as it is read (.xlsx), and read whole first (as .xls and .ods are).
    for (const char* way : {"streamed", "read whole"}) {
        const QString format = QString::fromLatin1(way);
        for (const Case& c : cases) {
            ImportDb d;
            // The old plot, which deleteOld removes only when the workbook loads.
            d.db.exec(s("INSERT INTO Parcels (CadastralNo, CadastralNo2, CalcNo, Area, Name) "
                        "VALUES ('61:44:0000001:0001', '61:44:1:1', 2, 10, 'Старый')"));
            ImportJob job;
            job.kind = ImportKind::Parcels;
            job.fileName = d.dir.file(QStringLiteral("книга.xlsx"));
            WriteXlsx(job.fileName, c.rows);
            job.relations = relations;
            job.deleteOld = true;
            Recorder rec;
            ImportOutcome out;
            if (format == QLatin1String("read whole")) {
                // The read-whole path opens the database by its path and runs on a sheet read in
                // advance, with a cancel flag that is never set.
                job.databasePath = d.path();
                std::atomic<bool> cancel{false};
                out = RunImportOnSheet(job, ReadWorkbook(job.fileName), rec, cancel);
            } else {
                out = d.run(job, rec);
            }
            EXPECT_EQ(d.rows("SELECT CadastralNo2, Area, Name FROM Parcels ORDER BY ID"), c.stored) << way << ": " << c.name;
            // A loaded workbook stores its one row. A refused one stores none, yet reports no
            // failure, only the line.
            EXPECT_EQ(out.storedRows, c.line.isEmpty() ? 1 : 0) << way << ": " << c.name;
            EXPECT_TRUE(out.failure.isEmpty()) << way << ": " << c.name;
            // A refused workbook leaves the delete before loading to the next one that loads.
            EXPECT_EQ(out.sheetRead, c.line.isEmpty()) << way << ": " << c.name;
            EXPECT_EQ(rec.lines, c.line.isEmpty() ? QStringList() : QStringList{c.line}) << way << ": " << c.name;
        }
    }
}

// The loads that can delete before loading, stopped or refused after the question was answered
// "delete" and before their first row is stored: the stop pressed while the workbook is read,
// the stop pressed once the delete ran (as the row loop starts), and a refusal of the pairs by
// the loader. Nothing is deleted and no stored result erased; the protocol's last word is the
// stop or the refusal. Stopped after its first row, the load keeps the delete and that row.
TEST(ImportRun, AStopOrARefusalBeforeTheFirstRowDeletesNothing) {
    // One kind of load: its table, the rows seeded before it, its workbook and pairs, the field
    // that makes it refuse, and a text found in the row left after a stop after the first row.
    struct Load {
        const char* name;
        int kind;
        const char* table;
        const char* seed;
        Rows rows;
        std::vector<std::pair<QString, QString>> pairs;
        QString refusedField;  // a pair the loader refuses before its rows; empty: none
        // Text expected in the only row the table holds once the first row is stored in place of
        // the deleted old ones.
        const char* afterFirstRow;
    };
    const Load loads[] = {
        {"plots", ImportKind::Parcels, "Parcels",
         "INSERT INTO Parcels (CadastralNo, CadastralNo2, CalcNo, SCCost, Cost, KLADR) "
         "VALUES ('61:44:0000001:0001', '61:44:1:1', 3, 12.5, 125, '6100000100000')",
         {{s("Кадастровый номер"), s("B")}, {s("61:44:9:9"), 1}},
         {{s("Кадастровый номер"), "CadastralNo2"}},
         "Nonexistent",
         "61:44:9:9"},
        {"soil varieties", ImportKind::RegPochvy, "RegPochvy",
         "INSERT INTO RegPochvy (Code, PochvaID, LitologyID, PriznakPrigodnID) VALUES ('Ч-1', 1, 1, 1)",
         {{s("Код"), s("Тип"), s("Литология"), s("B")}, {s("Ч-9"), 1, 1, 1}},
         {{s("Код"), "Code"}, {s("Тип"), "PochvaID"}, {s("Литология"), "LitologyID"}},
         "Nonexistent",
         "Ч-9"},
        {"soil rows of land users", ImportKind::ZorPochvy, "ZorPochvy",
         "INSERT INTO Zors (ID, Name, KLADR) VALUES (1, 'СПК Колос', '6100000100000');"
         "INSERT INTO RegPochvy (ID, Code, PochvaID, LitologyID, PriznakPrigodnID) VALUES (1, 'Ч-1', 1, 1, 1), (2, 'Ч-2', 1, 1, 1);"
         "INSERT INTO ZorPochvy (ZorID, RegPochvaID, AgroZoneNo, Area) VALUES (1, 1, 1, 5)",
         {{s("Хозяйство"), s("КЛАДР"), s("Почва"), s("Зона")}, {s("СПК Колос"), s("6100000100000"), s("Ч-2"), 1}},
         {{s("Хозяйство"), "ZorsName"}, {s("КЛАДР"), "KLADR"}, {s("Почва"), "Code"}, {s("Зона"), "AgroZoneNo"}},
         {},
         "2"},
        {"regional costs", ImportKind::RegZatraty, "RegZatraty",
         "INSERT INTO RegPochvy (ID, Code, PochvaID, LitologyID, PriznakPrigodnID) VALUES (1, 'Ч-1', 1, 1, 1);"
         "INSERT INTO RegZatraty (ZV1) VALUES (77)",
         {{s("Код"), s("Зона"), s("ZV1"), s("B")}, {s("Ч-1"), 1, 100, 1}},
         {{s("Код"), "Code"}, {s("Зона"), "AgroZoneNo"}, {s("ZV1"), "ZV1"}},
         "ZorID",
         "100"},
    };
    // Four points at which a load with deleteOld ends; each is checked for every load in both read
    // paths.
    enum class End { StoppedWhileRead, StoppedAfterTheDelete, Refused, StoppedAfterTheFirstRow };
    struct Ending {
        const char* name;
        End end;
    };
    const Ending endings[] = {{"stopped while the workbook is read", End::StoppedWhileRead},
                              {"stopped once the delete ran", End::StoppedAfterTheDelete},
                              {"refused by its pairs", End::Refused},
                              {"stopped after the first row", End::StoppedAfterTheFirstRow}};
    // Counts the non-null SCCost and Cost of type-3 plots as 'n/m'. The seeded plot makes it 1/1,
    // and the dropWithFirstChange update would make it 0/0.
    const QString type3Values = QStringLiteral("SELECT COUNT(SCCost) || '/' || COUNT(Cost) FROM Parcels WHERE CalcNo = 3");
    for (const char* way : {"streamed", "read whole"}) {
        for (const Load& l : loads) {
            for (const Ending& e : endings) {
                // Soil rows of land users have no refused field, so that ending is skipped for
                // them.
                if (e.end == End::Refused && l.refusedField.isEmpty()) continue;
                SCOPED_TRACE(std::string(way) + ", " + l.name + ", " + e.name);
                ImportDb d;
                d.db.exec(s("INSERT INTO Pochvy (ID, Name) VALUES (1, 'Чернозём'); INSERT INTO Litology (ID, Stroenie) "
                            "VALUES (1, 'Суглинок'); INSERT INTO PriznakiPrigodn (ID, Priznak) VALUES (1, 'Пригодна');"
                            "INSERT INTO AgroZones (No) VALUES (1)"));
                // Soil, lithology, suitability and zone 1 are the shared references; the seed then
                // adds the table's old rows.
                d.db.exec(s(l.seed));
                const QString all = QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(l.table));
                const QStringList before = d.rows(all);
                const QStringList valuedBefore = d.rows(type3Values);
                ImportJob job;
                job.kind = l.kind;
                job.fileName = d.dir.file(QStringLiteral("книга.xlsx"));
                WriteXlsx(job.fileName, l.rows);
                auto pairs = l.pairs;
                // The extra pair puts column B on a field the loader refuses before any row.
                if (e.end == End::Refused) pairs.push_back({s("B"), l.refusedField});
                job.relations = Pairs(l.rows, pairs);
                job.deleteOld = true;
                job.kladrCode = QStringLiteral("6100000100000");
                job.kladrPattern = QStringLiteral("6100000100%");
                job.dropWithFirstChange = {QStringLiteral("UPDATE Parcels SET SCCost = NULL, Cost = NULL WHERE CalcNo = 3")};
                // Set from the start, so the stop is seen while the workbook is read.
                std::atomic<bool> cancel{e.end == End::StoppedWhileRead};
                Recorder rec;
                rec.cancel = &cancel;
                // Asks the recorder to stop once the delete ran, as the row loop starts.
                rec.cancelAtRange = e.end == End::StoppedAfterTheDelete;
                // Only the last ending stops after one progress step; the others pass -1.
                rec.cancelAfter = e.end == End::StoppedAfterTheFirstRow ? 1 : -1;
                ImportOutcome out;
                if (QString::fromLatin1(way) == QLatin1String("read whole")) {
                    job.databasePath = d.path();
                    out = RunImportOnSheet(job, ReadWorkbook(job.fileName), rec, cancel);
                } else {
                    out = d.run(job, rec);
                }
                // Stopped after the first row, the delete stands: the table holds only the new
                // row, and the stale type-3 results were dropped with that first change.
                if (e.end == End::StoppedAfterTheFirstRow) {
                    EXPECT_EQ(out.storedRows, 1);
                    const QStringList now = d.rows(all);
                    ASSERT_EQ(now.size(), 1);
                    EXPECT_TRUE(now.front().contains(s(l.afterFirstRow))) << now.front().toStdString();
                    EXPECT_EQ(out.staleResultsDropped, true);
                    continue;
                }
                // Every other ending leaves the table and the type-3 values as before, and
                // staleResultsDropped stays false. Its last line is the refusal or a cancel with
                // nothing loaded.
                EXPECT_EQ(out.storedRows, 0);
                EXPECT_EQ(d.rows(all), before);
                EXPECT_EQ(d.rows(type3Values), valuedBefore);
                EXPECT_FALSE(out.staleResultsDropped);
                ASSERT_FALSE(rec.lines.isEmpty());
                EXPECT_TRUE(rec.lines.back().startsWith(e.end == End::Refused ? s("Загрузка прервана: ")
                                                                              : s("Загрузка отменена. Всего загружено: 0")))
                    << rec.lines.back().toStdString();
            }
        }
    }
}
