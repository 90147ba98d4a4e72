// The valuation-results export: printed values, cadastral-number parts, the final values of
// the query, the file series by districts and by blocks (valid against the official schema),
// splitting, cancel and failure.

#include "xml/exchange/ExportText.h"
#include "xml/exchange/QueryRowsAhead.h"
#include "xml/exchange/ResultsExport.h"

#include "registers/calc/RegisterList.h"
#include "xml/bindings/XMLSerialize.h"

#include "ExchangeProject.h"
#include "RoundedFigures.h"
#include "XmlTestSupport.h"

#include <QDir>
#include <QMap>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <functional>

using namespace velm::xml;
using namespace velm::xml::exchange;
using velm::xml::test::ReadBytes;
using velm::xml::test::SchemaErrors;
using velm::xml::test::SchemaPath;
using velm::registers::RegisterSettings;

namespace {

// Every written file is checked against this schema, found through SchemaPath.
const char* const kSchema = "V02_STD_Cadastral_Cost/STD_Cadastral_Cost.xsd";

// Stands in for the caller's progress dialog. It keeps the last done count and can cancel the
// export after a set number of polls.
class ProgressRecorder : public ExportObserver {
public:
    void Progress(int done, int) override { last = done; }
    // Polls are counted only when a limit is set. With cancelAfter = 3 the first three polls
    // answer false and the fourth answers true. With -1 it never cancels.
    bool Cancelled() override { return cancelAfter >= 0 && ++polls > cancelAfter; }
    int last = 0;
    int cancelAfter = -1;
    int polls = 0;
};

// The document name carries the control character \x01, which no valid XML text may hold; the
// file-series test expects it dropped.
ExportHeader Header()
{
    ExportHeader h;
    h.documentDate = QDate(2026, 1, 1);
    h.documentNo = QStringLiteral("12-п");
    h.documentName = QStringLiteral("Приказ\x01 об утверждении");
    h.documentDateDoc = QDate(2026, 2, 3);
    h.senderKod = QStringLiteral("230000000001");
    h.senderName = QStringLiteral("Департамент");
    h.senderFIO = QStringLiteral("Иванов И. И.");
    h.recipientKod = QStringLiteral("230000000002");
    h.today = QDate(2026, 12, 12);
    return h;
}

// The tests show the written names take their region part from the first plot: an empty project
// gives an empty part and a region 91 plot gives 91, whatever projectRegion says. A _0001 counter
// and .xml are added.
LandValuationSettings Settings(const QString& folder, int kind, bool split)
{
    LandValuationSettings s;
    s.kind = kind;
    s.baseName = folder + QStringLiteral("/COST_Департамент_230000000002_23_12122026");
    s.projectRegion = QStringLiteral("23");
    s.splitByRegion = split;
    s.header = Header();
    return s;
}

QStringList FilesIn(const QString& folder)
{
    // Files only, sorted by name, so the expected lists can be compared directly.
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

}  // namespace

TEST(ResultsExport, ValuesArePrintedRoundedHalfToEven)
{
    const struct {
        QVariant value;
        int decimals;
        const char* text;
    } cases[] = {
        {1234.5, 2, "1234.50"}, {2.125, 2, "2.12"}, {2.375, 2, "2.38"}, {-7.5, 2, "-7.50"}, {0.0, 2, "0"},
        {QVariant(), 2, "0"},   {0.004, 2, "0"},    {12.34567, 4, "12.3457"}, {1e9, 2, "1000000000.00"},
        // Digits printed from the scaled integer, and the general printing past its range.
        {0.05, 2, "0.05"}, {-0.05, 2, "-0.05"}, {-0.004, 2, "0"}, {1.005, 2, "1.00"}, {2.5, 0, "2"}, {3.5, 0, "4"},
        {-123.0, 0, "-123"}, {0.1, 8, "0.10000000"}, {0.123456789, 9, "0.123456789"},
        {11258999068426.23, 2, "11258999068426.23"}, {11258999068426.25, 2, "11258999068426.25"},
        {1e20, 2, "100000000000000000000.00"}, {-9007199254740993.0, 1, "-9007199254740992.0"},
        // The figure's shortest text rounded or padded: no digit of the double's binary value past
        // what it holds (123456789012345.59375, 2.67499999999999982236431605997495353221893310546875).
        {123456789012345.6, 4, "123456789012345.6000"}, {123456789012345.6, 2, "123456789012345.60"},
        {2.675, 2, "2.68"}, {0.1 + 0.2, 4, "0.3000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatValue(c.value, c.decimals), QString::fromLatin1(c.text)) << c.value.toString().toStdString();
}

TEST(ResultsExport, CadastralNumbersSplitIntoFourPartsOrKeepThePrevious)
{
    const struct {
        const char* number;
        std::array<QString, 4> parts;
    } cases[] = {
        {"23:1:123:45", {"23", "01", "0000123", "0045"}},
        {"23:01:0000001:0002:7", {"23", "01", "0000001", "0002"}},
        {" 24 : 2 :3:4x", {"24", "02", "0000003", "0004"}},
        {"23:1:123456789:1", {"23", "01", "123456789", "0001"}},
        {"23:1:123", {"9", "9", "9", "9"}},
        {"23::1:1", {"9", "9", "9", "9"}},
        {"23:-1:1:1", {"9", "9", "9", "9"}},
        {"", {"9", "9", "9", "9"}},
    };
    for (const auto& c : cases) {
        // The array is preset to "9"s so that an input which is refused shows as untouched parts,
        // not as a cleared array.
        std::array<QString, 4> parts = {"9", "9", "9", "9"};
        NormalizeCadastralNo(QString::fromUtf8(c.number), parts);
        EXPECT_EQ(parts, c.parts) << c.number;
    }
}

TEST(ResultsExport, FinalValuesFollowTheProjectRules)
{
    ExchangeProject project;
    const struct {
        const char* number;
        QVariantMap columns;
        QVariant total;
        QVariant specific;
    } cases[] = {
        // Every value is raised to at least the type-6 minimum (1500 here).
        {"23:01:0000001:0001", {{"CalcNo", 1}, {"SCCost", 10.123}, {"Area", 1000.0}}, 10120.0, 10.12},
        {"23:01:0000001:0002", {{"CalcNo", 2}, {"Cost", 5000.0}, {"Area", 200.0}}, 5000.0, 25.0},
        {"23:01:0000001:0003", {{"CalcNo", 2}, {"Cost", 5000.0}, {"Area", 200.0}, {"Servitut", 100.0}}, 5100.0, 25.5},
        {"23:01:0000001:0004", {{"CalcNo", 1}, {"SCCost", 10.0}, {"Area", 1000.0}, {"ServitutPercent", 10.0}}, 11000.0, 11.0},
        {"23:01:0000001:0005", {{"CalcNo", 1}, {"SCCost", 10.0}, {"Area", 1000.0}, {"AvSCCost", 8.0}}, 8000.0, 8.0},
        {"23:01:0000001:0006", {{"CalcNo", 2}, {"Cost", 2000.0}, {"Area", 0.0}}, 2000.0, QVariant()},
        {"23:01:0000001:0007", {{"CalcNo", 6}, {"Cost", 1000.0}, {"Area", 100.0}}, 1500.0, 15.0},
        {"23:01:0000001:0008", {{"CalcNo", 3}, {"Area", 100.0}}, QVariant(), QVariant()},
    };
    for (const auto& c : cases) {
        QVariantMap columns = c.columns;
        columns["CadastralNo"] = c.number;
        columns["CadastralNo2"] = c.number;
        project.addPlot(columns);
    }
    RegisterSettings settings;
    settings.lenSCCost = 2;
    settings.lenCost = 2;
    // 0 selects the single fixed minimum taken from enterCost6.
    settings.typeCost6 = 0;
    settings.enterCost6 = 1500;
    // Columns read here: 0 the normal number, 3 the total, 4 the specific value. Rows come in
    // number order, which is the insert order.
    velm::db::Statement q = PrepareResultsQuery(project.db(), settings);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        ASSERT_TRUE(q.step());
        EXPECT_EQ(q.text(0), QString::fromLatin1(c.number));
        if (c.total.isNull())
            EXPECT_TRUE(q.isNull(3));
        else
            EXPECT_DOUBLE_EQ(q.value(3).toDouble(), c.total.toDouble());
        if (c.specific.isNull())
            EXPECT_TRUE(q.isNull(4));
        else
            EXPECT_DOUBLE_EQ(q.value(4).toDouble(), c.specific.toDouble());
    }
    // One row per plot, no more.
    EXPECT_FALSE(q.step());
}

TEST(ResultsExport, BandRuleWithoutBandsIsRefused)
{
    ExchangeProject project;
    RegisterSettings settings;
    // 3 is the band rule, and this project has no rows in MejCosts, so preparing the query must
    // throw with the message that names that table.
    settings.typeCost6 = 3;
    try {
        PrepareResultsQuery(project.db(), settings);
        FAIL() << "the band rule without bands was accepted";
    } catch (const std::exception& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Заполните таблицу \"Стоимость межевания\"!!!"));
    }
}

namespace {

// The cadastral value of every plot of one file series, as written, by the plot's number.
QMap<QString, QString> WrittenCosts(const QStringList& files)
{
    QMap<QString, QString> costs;
    // The lazy .*? pairs each Parcel with the first CadastralCost after it. "<CadastralCost"
    // cannot match inside "<Specific_CadastralCost", because the '<' comes first there. A repeated
    // number keeps the value of its last file.
    static const QRegularExpression parcel(
        QStringLiteral("<Parcel CadastralNumber=\"([^\"]*)\">.*?<CadastralCost Value=\"([^\"]*)\""));
    for (const QString& f : files) {
        const QString text = QString::fromUtf8(ReadBytes(f));
        for (auto it = parcel.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            costs.insert(m.captured(1), m.captured(2));
        }
    }
    return costs;
}

// The project's results written by districts into `folder`, both kinds of values at `decimals`.
ExportOutcome ExportAtDecimals(const QString& project, const QString& folder, int decimals)
{
    // The decimals go both to the query's rounding (RegisterSettings) and to the printing
    // (LandValuationSettings), so the two agree.
    RegisterSettings results;
    results.lenCost = decimals;
    results.lenSCCost = decimals;
    LandValuationSettings settings = Settings(folder, ByDistricts, false);
    settings.lenCost = decimals;
    settings.lenSCCost = decimals;
    ProgressRecorder progress;
    return ExportValuationResults(project, settings, results, progress);
}

}  // namespace

// The export and the registers raise a plot to the type-6 minimum by one rule: whatever the
// rule, the district's plots are exported with the totals its register list shows.
TEST(ResultsExport, ADistrictIsExportedWithTheTotalsOfItsRegister)
{
    ExchangeProject project;
    const struct {
        const char* number;
        const char* kladr;
        QVariantMap columns;
    } plots[] = {
        {"23:01:0000001:0001", "2300100000000", {{"CalcNo", 1}, {"SCCost", 10.123}, {"Area", 1000.0}}},
        {"23:01:0000001:0002", "2300100000000", {{"CalcNo", 2}, {"Cost", 5000.0}, {"Area", 200.0}, {"Servitut", 100.0}}},
        {"23:01:0000001:0003", "2300100000000", {{"CalcNo", 6}, {"Cost", 800.0}, {"Area", 300.0}}},
        {"23:01:0000001:0004", "2300100000000", {{"CalcNo", 6}, {"Cost", 9000.0}, {"Area", 30000.0}}},
        {"23:01:0000001:0005", "2300100000000", {{"CalcNo", 5}, {"SCCost", 0.5}, {"Area", 2500.0}, {"ServitutPercent", 10.0}}},
        {"23:01:0000001:0006", "2300100000000", {{"CalcNo", 4}, {"Cost", 120.0}, {"Area", 15000.0}, {"AvSCCost", 0.005}}},
        {"23:02:0000001:0001", "2300200000000", {{"CalcNo", 2}, {"Cost", 10.0}, {"Area", 10.0}}},
    };
    for (const auto& p : plots) {
        QVariantMap columns = p.columns;
        columns["CadastralNo"] = p.number;
        columns["CadastralNo2"] = p.number;
        columns["KLADR"] = p.kladr;
        project.addPlot(columns);
    }
    // Two survey-cost bands, the second with PerGa set. typeCost6 = 3 reads them; without them
    // that mode would throw, as shown above.
    project.db().exec("INSERT INTO MejCosts (Ot, Do, Cost, PerGa) VALUES (0, 0.5, 1000, 0), (0.5, 2, 3000, 1)");
    const struct {
        int typeCost6;  // 0 one value, 1 one specific value, 2 the mean of type 6, 3 the bands
    } modes[] = {{0}, {1}, {2}, {3}};
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.typeCost6);
        RegisterSettings settings;
        settings.lenSCCost = 2;
        settings.lenCost = 2;
        settings.typeCost6 = mode.typeCost6;
        settings.enterCost6 = 1500;
        settings.enterSCCost6 = 3;

        velm::registers::ListRequest district;
        district.kladrCode = QStringLiteral("2300100000000");
        // The register list is limited to one KLADR code, so only the six plots of district 23:01
        // come back.
        const velm::registers::ListQuery list = BuildRegisterList(project.db(), settings, district);
        // The list's own SQL is wrapped to read just the received number and TotalCost, printed at
        // lenCost as the register shows them.
        velm::db::Statement rows = project.db().prepare(
            QStringLiteral("SELECT CadastralNo2, TotalCost FROM (%1)").arg(list.sql));
        velm::registers::BindParams(rows, list.params);
        QMap<QString, QString> shown;
        while (rows.step())
            shown.insert(rows.text(0), FormatValue(rows.value(1), settings.lenCost));
        ASSERT_EQ(shown.size(), 6);

        TestDir out;
        ProgressRecorder progress;
        const ExportOutcome outcome =
            ExportValuationResults(project.path(), Settings(out.dir.path(), ByDistricts, false), settings, progress);
        QMap<QString, QString> written = WrittenCosts(outcome.files);
        // The plot of district 23:02 is in the file but not in this district's register, so it is
        // removed before the comparison.
        written.remove(QStringLiteral("23:02:0000001:0001"));
        EXPECT_EQ(written, shown);
    }
}

// Plots with figures at and past the edges of their ranges, as a workbook can carry them: a plot
// whose value or specific value is no figure the document holds (not finite, negative, 10^16 or
// more) is named and left out, never written as 0 or as a 300-digit number; every file is valid
// against the official schema; the zeros counted are the zeros in the files; the register lists
// of the same project still read (an infinite type-6 mean written into their SQL as "inf" made
// them, and the export, fail).
TEST(ResultsExport, PlotsWhoseValueDoesNotFitAreNamedAndLeftOut)
{
    ExchangeProject project;
    const struct {
        const char* number;
        QVariantMap columns;
        const char* written;  // the value written; null: left out and named
    } cases[] = {
        {"23:01:0000001:0001", {{"CalcNo", 6}, {"Cost", 1e308}, {"Area", 500.0}}, nullptr},
        {"23:01:0000001:0002", {{"CalcNo", 6}, {"Cost", 1000.0}, {"Area", 100.0}}, "1000.00"},
        {"23:01:0000001:0003", {{"CalcNo", 2}, {"Cost", 5000.0}, {"Area", 200.0}, {"ServitutPercent", -250.0}}, nullptr},
        {"23:01:0000001:0004", {{"CalcNo", 2}, {"Cost", 5000.0}, {"Area", 200.0}, {"Servitut", -1e9}}, nullptr},
        {"23:01:0000001:0005", {{"CalcNo", 2}, {"Cost", 1e15}, {"Area", 100.0}, {"ServitutPercent", 1e308}}, nullptr},
        {"23:01:0000001:0006", {{"CalcNo", 2}, {"Cost", 1.7e308}, {"Area", 100.0}}, nullptr},
        {"23:01:0000001:0007", {{"CalcNo", 2}, {"Cost", 1.02e304}, {"Area", 100.0}}, nullptr},
        {"23:01:0000001:0008", {{"CalcNo", 2}, {"Cost", 1e15}, {"Area", 1e-9}}, nullptr},
        {"23:01:0000001:0009", {{"CalcNo", 1}, {"SCCost", 10.0}, {"Area", -3.0}}, nullptr},
        {"23:01:0000001:0010", {{"CalcNo", 1}, {"SCCost", 10.0}, {"Area", 1000.0}}, "10000.00"},
        {"23:01:0000001:0011", {{"CalcNo", 2}, {"Cost", 9e15}, {"Area", 1000.0}}, "9000000000000000.00"},
        {"23:01:0000001:0012", {{"CalcNo", 3}, {"Area", 100.0}}, "0"},
        {"23:01:0000001:0013", {{"CalcNo", 2}, {"Cost", 2000.0}, {"Area", 100.0}, {"ServitutPercent", -100.0}}, "1000.00"},
    };
    QStringList named;
    QMap<QString, QString> expected;
    for (const auto& c : cases) {
        QVariantMap columns = c.columns;
        columns["CadastralNo"] = c.number;
        columns["CadastralNo2"] = c.number;
        project.addPlot(columns);
        if (c.written)
            expected.insert(QString::fromLatin1(c.number), QString::fromLatin1(c.written));
        else
            named << QString::fromLatin1(c.number);
    }
    RegisterSettings results;
    results.typeCost6 = 2;  // the area-weighted mean of the type-6 values in range: 1000
    // Each register list is stepped to its end. Reading through without a throw is the check,
    // since these lists carry the type-6 mean in their SQL.
    for (int calcType : {0, 2, 6}) {
        velm::registers::ListRequest r;
        r.calcType = calcType;
        const velm::registers::ListQuery q = velm::registers::BuildRegisterList(project.db(), results, r);
        velm::db::Statement list = project.db().prepare(q.sql);
        velm::registers::BindParams(list, q.params);
        while (list.step()) {
        }
    }
    // Only the type-3 plot has no value. The left-out plots are not counted here.
    EXPECT_EQ(CountResultsWithoutValue(project.db(), results), 1);

    TestDir out;
    ProgressRecorder progress;
    const ExportOutcome outcome =
        ExportValuationResults(project.path(), Settings(out.dir.path(), ByDistricts, false), results, progress);
    ASSERT_FALSE(outcome.files.isEmpty());
    EXPECT_EQ(outcome.leftOut, named.size());
    EXPECT_EQ(outcome.zeroValued, 1);
    EXPECT_EQ(WrittenCosts(outcome.files), expected);
    int zeros = 0;
    for (const QString& f : outcome.files) {
        EXPECT_EQ(SchemaErrors(SchemaPath(kSchema), f), QStringList()) << f.toStdString();
        const QByteArray text = ReadBytes(f);
        // Zeros are counted in the bytes of the files, so outcome.zeroValued must match what was
        // really written.
        zeros += int(text.count("<CadastralCost Value=\"0\""));
        EXPECT_FALSE(text.contains("inf") || text.contains("nan")) << f.toStdString();
    }
    EXPECT_EQ(zeros, outcome.zeroValued);
    for (const QString& number : named)
        EXPECT_EQ(outcome.lines.filter(QStringLiteral("Участок %1:").arg(number)).size(), 1) << number.toStdString();
    for (const QString& line : outcome.lines) EXPECT_FALSE(line.contains("inf") || line.contains("nan")) << line.toStdString();
}

// A value of more than 15 digits that its double holds goes into the results file as the figure
// it is, padded to the decimals of the file: not as the double's binary digits (123456789012345.6
// is held as 123456789012345.59375, which was written 123456789012345.5938). The file stays valid.
TEST(ResultsExport, AValueIsWrittenAsTheFigureItIs)
{
    ExchangeProject project;
    project.addPlot({{"CadastralNo", "23:01:0000001:0001"}, {"CadastralNo2", "23:01:0000001:0001"}, {"CalcNo", 2},
                     {"Cost", 123456789012345.6}, {"Area", 100.0}});
    project.addPlot({{"CadastralNo", "23:01:0000001:0002"}, {"CadastralNo2", "23:01:0000001:0002"}, {"CalcNo", 2},
                     {"Cost", 0.1 + 0.2}, {"Area", 0.0}});
    for (const int decimals : {2, 4}) {
        SCOPED_TRACE(decimals);
        TestDir out;
        const ExportOutcome outcome = ExportAtDecimals(project.path(), out.dir.path(), decimals);
        const QMap<QString, QString> expected = {
            {"23:01:0000001:0001", decimals == 2 ? "123456789012345.60" : "123456789012345.6000"},
            {"23:01:0000001:0002", decimals == 2 ? "0.30" : "0.3000"}};
        EXPECT_EQ(WrittenCosts(outcome.files), expected);
        for (const QString& f : outcome.files)
            EXPECT_EQ(SchemaErrors(SchemaPath(kSchema), f), QStringList()) << f.toStdString();
    }
}

// The results file writes a stored figure as every way out writes it at the values' decimals: its
// text rounded, halves to the even neighbour, whatever its size; the same through the writer alone.
TEST(ResultsExport, AFigureIsWrittenAsItsTextRoundedAtTheDecimals)
{
    for (const int decimals : {2, 4}) {
        SCOPED_TRACE(decimals);
        ExchangeProject project;
        QMap<QString, QString> expected;
        int n = 0;
        for (const auto& f : roundedfigures::kRoundedFigures) {
            if (f.decimals != decimals)
                continue;
            // Plot numbers run 0001, 0002 and so on within the decimals being tested, so each
            // table figure gets its own plot.
            const QString number = QStringLiteral("23:01:0000001:%1").arg(++n, 4, 10, QLatin1Char('0'));
            // Type 2 with area 1.0 makes the total the stored Cost itself, which is what the table
            // gives as the written text.
            project.addPlot({{"CadastralNo", number}, {"CadastralNo2", number}, {"CalcNo", 2}, {"Cost", f.value}, {"Area", 1.0}});
            expected.insert(number, QString::fromLatin1(f.written));
            // FormatValue is checked against the same table, so the file and the printing function
            // must agree.
            EXPECT_EQ(FormatValue(f.value, decimals), QString::fromLatin1(f.written)) << f.stored;
        }
        TestDir out;
        const ExportOutcome outcome = ExportAtDecimals(project.path(), out.dir.path(), decimals);
        EXPECT_EQ(WrittenCosts(outcome.files), expected);
    }
}

TEST(ResultsExport, FileSeriesByDistrictsAndBlocksValidate)
{
    ExchangeProject project;
    const char* numbers[] = {"23:01:0000001:0001", "23:01:0000002:0001", "23:02:0000001:0001", "24:01:0000001:0001",
                             "24:03:0000005:0010"};
    for (const char* n : numbers)
        project.addPlot({{"CadastralNo", n}, {"CadastralNo2", QString(n).replace(":000", ":")}, {"CalcNo", 1},
                         {"SCCost", 12.5}, {"Area", 100.0}});
    // Area 0 gives the one report line and a specific value written as 0, while its total 7 is
    // printed as 7.00.
    project.addPlot({{"CadastralNo", "24:03:0000005:0011"}, {"CadastralNo2", "24:3:5:11"}, {"CalcNo", 2}, {"Cost", 7.0}, {"Area", 0.0}});

    const struct {
        int kind;
        bool split;
        QStringList files;
    } cases[] = {
        {ByDistricts, false, {"COST_Департамент_230000000002_23_12122026_0001.xml"}},
        {ByBlocks, false, {"COST_Департамент_230000000002_23_12122026_0001.xml"}},
        {ByDistricts, true,
         {"COST_Департамент_230000000002_23_12122026_0001.xml", "COST_Департамент_230000000002_24_12122026_0001.xml"}},
    };
    for (const auto& c : cases) {
        // A label only: 10 times the kind plus split.
        SCOPED_TRACE(c.kind * 10 + c.split);
        TestDir out;
        ProgressRecorder progress;
        const ExportOutcome outcome =
            ExportValuationResults(project.path(), Settings(out.dir.path(), c.kind, c.split), RegisterSettings(), progress);
        // All six plots are read whichever way the files are grouped, and progress ends at the
        // same count.
        EXPECT_EQ(outcome.rows, 6);
        EXPECT_EQ(progress.last, 6);
        EXPECT_FALSE(outcome.cancelled);
        // Without split, one file holds regions 23 and 24 under the first plot's region name. With
        // split, each region gets a file of its own.
        EXPECT_EQ(FilesIn(out.dir.path()), c.files);
        EXPECT_EQ(outcome.lines,
                  QStringList{"Участок 24:3:5:11: площадь не указана или равна 0, удельный показатель записан как 0"});
        for (const QString& f : c.files) {
            EXPECT_EQ(SchemaErrors(SchemaPath(kSchema), out.file(f)), QStringList()) << f.toStdString();
            const QByteArray text = ReadBytes(out.file(f));
            EXPECT_TRUE(text.contains("Name_Doc=\"Приказ об утверждении\""));  // the control character is gone
        }
        const QByteArray last = ReadBytes(out.file(c.files.last()));
        EXPECT_TRUE(last.contains("<Parcel CadastralNumber=\"24:3:5:11\"><Ground_Payments><Specific_CadastralCost Value=\"0\" "
                                  "Unit=\"1002\"/><CadastralCost Value=\"7.00\" Unit=\"383\"/>"));
        // A Cadastral_Block level exists only when exporting by blocks. By districts, parcels sit
        // directly under the district.
        EXPECT_EQ(last.contains("<Cadastral_Block CadastralNumber=\"24:03:0000005\">"), c.kind == ByBlocks);
    }
}

namespace {

// A parcel element as the document classes make it.
void AddParcel(IXMLParcels& parcels, const QString& number, const QString& specific, const QString& cost)
{
    // The unit codes match the ones the streaming writer emits, so the reference tree can equal
    // its bytes.
    auto parcel = parcels.Add();
    parcel->Set_CadastralNumber(number);
    auto payments = parcel->Get_Ground_Payments();
    payments->Get_Specific_CadastralCost()->Set_Value(specific);
    payments->Get_Specific_CadastralCost()->Set_Unit(QStringLiteral("1002"));
    payments->Get_CadastralCost()->Set_Value(cost);
    payments->Get_CadastralCost()->Set_Unit(QStringLiteral("383"));
}

QByteArray FileOf(IXMLLandValuation& root)
{
    // The whole expected file: the declaration with CRLF, then the serialized tree.
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n") + velm::xml::SerializeNode(root.DOMNode());
}

}  // namespace

// The writer streams the elements itself: its files hold the bytes the document classes give
// for the same tree, with escaped texts, a number that cannot be split, empty regions, blocks.
TEST(ResultsExport, StreamedFilesEqualTheDocumentOfTheSameElements)
{
    TestDir out;
    LandValuationSettings settings = Settings(out.dir.path(), ByBlocks, false);
    LandValuationWriter writer(settings);
    writer.Begin(QStringLiteral("23:01:0000001:0001"));
    // Add takes the normal number, the received number, the total and the specific value. The
    // received number carries quotes, an ampersand and angle brackets that must be escaped.
    writer.Add({"23:01:0000001:0001", "23:1:1:1 \"a&b<c>\"", 1050.0, 10.5});
    // Missing total and specific value are written as "0", as in b2 below.
    writer.Add({"23:01:0000002:0001", "23:1:2:1", QVariant(), QVariant()});
    writer.Add({"плохой", "плохой", 7.0, 2.125});  // cannot be split: stays in the block before
    writer.Add({"24:03:0000005:0010", "24:3:5:10", 2.0, 1.0});
    writer.Finish();
    ASSERT_EQ(writer.Files().size(), 1);

    // The reference tree is built by the document classes with the nesting the writer should
    // stream: region, district, block, parcels.
    auto root = NewLandValuation();
    FillLandValuationHeader(*root, settings.header);
    auto regions = root->Get_Package()->Get_Federal()->Get_Cadastral_Regions();
    auto r23 = regions->Add();
    r23->Set_CadastralNumber(QStringLiteral("23"));
    auto d2301 = r23->Get_Cadastral_Districts()->Add();
    d2301->Set_CadastralNumber(QStringLiteral("23:01"));
    auto b1 = d2301->Get_Cadastral_Blocks()->Add();
    b1->Set_CadastralNumber(QStringLiteral("23:01:0000001"));
    AddParcel(*b1->Get_Parcels(), QStringLiteral("23:1:1:1 \"a&b<c>\""), QStringLiteral("10.50"), QStringLiteral("1050.00"));
    auto b2 = d2301->Get_Cadastral_Blocks()->Add();
    b2->Set_CadastralNumber(QStringLiteral("23:01:0000002"));
    AddParcel(*b2->Get_Parcels(), QStringLiteral("23:1:2:1"), QStringLiteral("0"), QStringLiteral("0"));
    // The number that cannot be split joins b2, the block open before it. Its 2.125 is written
    // 2.12 by the even-digit rule.
    AddParcel(*b2->Get_Parcels(), QStringLiteral("плохой"), QStringLiteral("2.12"), QStringLiteral("7.00"));
    auto r24 = regions->Add();
    r24->Set_CadastralNumber(QStringLiteral("24"));
    auto d2403 = r24->Get_Cadastral_Districts()->Add();
    d2403->Set_CadastralNumber(QStringLiteral("24:03"));
    auto b5 = d2403->Get_Cadastral_Blocks()->Add();
    b5->Set_CadastralNumber(QStringLiteral("24:03:0000005"));
    AddParcel(*b5->Get_Parcels(), QStringLiteral("24:3:5:10"), QStringLiteral("1.00"), QStringLiteral("2.00"));
    EXPECT_EQ(ReadBytes(writer.Files()[0]).toStdString(), FileOf(*root).toStdString());

    // A first number that cannot be split leaves the first region empty and opens one without
    // a number; a project without plots writes its one region empty.
    TestDir out2;
    LandValuationWriter odd(Settings(out2.dir.path(), ByDistricts, false));
    // Begin takes region 23 from its number, but the first plot cannot be split. Region 23 stays
    // empty, and a region with no number opens with district ":".
    odd.Begin(QStringLiteral("23:x"));
    odd.Add({"23:x", "23:x", 1.0, 1.0});
    odd.Finish();
    auto oddRoot = NewLandValuation();
    FillLandValuationHeader(*oddRoot, settings.header);
    auto oddRegions = oddRoot->Get_Package()->Get_Federal()->Get_Cadastral_Regions();
    oddRegions->Add()->Set_CadastralNumber(QStringLiteral("23"));
    auto unnamed = oddRegions->Add();
    unnamed->Set_CadastralNumber(QString());
    auto noDistrict = unnamed->Get_Cadastral_Districts()->Add();
    noDistrict->Set_CadastralNumber(QStringLiteral(":"));
    AddParcel(*noDistrict->Get_Parcels(), QStringLiteral("23:x"), QStringLiteral("1.00"), QStringLiteral("1.00"));
    ASSERT_EQ(odd.Files().size(), 1);
    EXPECT_EQ(ReadBytes(odd.Files()[0]).toStdString(), FileOf(*oddRoot).toStdString());

    TestDir out3;
    LandValuationWriter empty(Settings(out3.dir.path(), ByDistricts, false));
    // No first number: a single region with an empty number and no districts.
    empty.Begin(QString());
    empty.Finish();
    auto emptyRoot = NewLandValuation();
    FillLandValuationHeader(*emptyRoot, settings.header);
    emptyRoot->Get_Package()->Get_Federal()->Get_Cadastral_Regions()->Add()->Set_CadastralNumber(QString());
    ASSERT_EQ(empty.Files().size(), 1);
    EXPECT_EQ(ReadBytes(empty.Files()[0]).toStdString(), FileOf(*emptyRoot).toStdString());
}

// The export reads the query's columns as the database holds them: texts with characters to
// escape or to drop, numbers beyond ASCII, values missing and a number that cannot be split
// reach the file as the document classes write the same elements.
TEST(ResultsExport, QueryRowsReachTheFileAsTheDocumentClassesWriteThem)
{
    struct Plot {
        const char* normal;
        const char* received;
        QVariant cost, area;
        const char* written;  // the received number as the file holds it
        const char* specific;
        const char* value;
    };
    const Plot plots[] = {
        {"23:01:0000001:0001", "23:1:1:1 \"a&b<c>\"\t\x01\r\n№", 1050.0, 100.0, "23:1:1:1 \"a&b<c>\"\t\r\n№", "10.50",
         "1050.00"},
        {"23:01:0000001:0002 ж", "23:1:1:2", 7.125, QVariant(), "23:1:1:2", "0", "7.12"},
        {"23:02:0000003:0001", "23:2:3:1", QVariant(), 5.0, "23:2:3:1", "0", "0"},
        {"плохой", "плохой\xEF\xBF\xBE", 2.0, 1.0, "плохой", "2.00", "2.00"},  // stays in the district before
    };
    ExchangeProject project;
    for (const Plot& p : plots)
        project.addPlot({{"CadastralNo", QString::fromUtf8(p.normal)}, {"CadastralNo2", QString::fromUtf8(p.received)},
                         {"CalcNo", 2}, {"Cost", p.cost}, {"Area", p.area}});
    TestDir out;
    const LandValuationSettings settings = Settings(out.dir.path(), ByDistricts, false);
    ProgressRecorder progress;
    const ExportOutcome outcome = ExportValuationResults(project.path(), settings, {}, progress);
    ASSERT_EQ(outcome.files.size(), 1);
    EXPECT_EQ(outcome.lines.size(), 1);  // the plot without an area
    EXPECT_EQ(outcome.zeroValued, 1);

    auto root = NewLandValuation();
    FillLandValuationHeader(*root, settings.header);
    auto region = root->Get_Package()->Get_Federal()->Get_Cadastral_Regions()->Add();
    region->Set_CadastralNumber(QStringLiteral("23"));
    auto first = region->Get_Cadastral_Districts()->Add();
    first->Set_CadastralNumber(QStringLiteral("23:01"));
    auto second = region->Get_Cadastral_Districts()->Add();
    second->Set_CadastralNumber(QStringLiteral("23:02"));
    for (size_t i = 0; i < std::size(plots); ++i)
        AddParcel(*(i < 2 ? first : second)->Get_Parcels(), QString::fromUtf8(plots[i].written),
                  QString::fromLatin1(plots[i].specific), QString::fromLatin1(plots[i].value));
    EXPECT_EQ(ReadBytes(outcome.files[0]).toStdString(), FileOf(*root).toStdString());
}

TEST(ResultsExport, ALargeRegionContinuesInANewFileUnderTheSameNumbers)
{
    TestDir out;
    LandValuationWriter writer(Settings(out.dir.path(), ByBlocks, false));
    // 30000 plots of 100 per block make the file pass kNewFileAbove, so the series must continue
    // in a second file.
    const int plots = 30000;
    writer.Begin(QStringLiteral("23:01:0000001:0001"));
    for (int i = 0; i < plots; ++i) {
        const QString n = QStringLiteral("23:01:%1:%2").arg(1 + i / 100, 7, 10, QLatin1Char('0')).arg(1 + i % 100, 4, 10, QLatin1Char('0'));
        writer.Add({n, n, 123456.78, 12.34});
    }
    writer.Finish();
    ASSERT_EQ(writer.Files().size(), 2);
    const QByteArray first = ReadBytes(writer.Files()[0]);
    const QByteArray second = ReadBytes(writer.Files()[1]);
    // The first file goes past the limit before it is closed. The size is measured only every
    // kMeasureEvery plots, so the first file's parcel count is a multiple of it.
    EXPECT_GT(first.size(), LandValuationWriter::kNewFileAbove);
    EXPECT_EQ(first.count("<Parcel ") + second.count("<Parcel "), plots);
    EXPECT_EQ(first.count("<Parcel ") % LandValuationWriter::kMeasureEvery, 0);
    // The second file opens the same region, district and block again before its first parcel.
    EXPECT_TRUE(second.contains("<Cadastral_Regions><Cadastral_Region CadastralNumber=\"23\"><Cadastral_Districts>"
                                "<Cadastral_District CadastralNumber=\"23:01\"><Cadastral_Blocks><Cadastral_Block"));
}

TEST(ResultsExport, RegionOfTheFirstPlotNamesTheFileAndAnEmptyProjectStillWritesOne)
{
    ExchangeProject project;
    TestDir out;
    ProgressRecorder progress;
    ExportOutcome outcome = ExportValuationResults(project.path(), Settings(out.dir.path(), ByDistricts, false), {}, progress);
    EXPECT_EQ(FilesIn(out.dir.path()), QStringList{"COST_Департамент_230000000002__12122026_0001.xml"});

    // A plot with no CalcNo still names the file: region 91 comes from the first plot, not from
    // projectRegion 23.
    project.addPlot({{"CadastralNo", "91:01:0000001:0001"}, {"CadastralNo2", "91:1:1:1"}, {"Area", 1.0}});
    TestDir out2;
    outcome = ExportValuationResults(project.path(), Settings(out2.dir.path(), ByBlocks, false), {}, progress);
    EXPECT_EQ(FilesIn(out2.dir.path()), QStringList{"COST_Департамент_230000000002_91_12122026_0001.xml"});
}

TEST(ResultsExport, CancelEndsWithTheDoneParcelsAndAFailureLeavesNoHalfFile)
{
    ExchangeProject project;
    for (int i = 1; i <= 10; ++i)
        project.addPlot({{"CadastralNo", QStringLiteral("23:01:0000001:%1").arg(i, 4, 10, QLatin1Char('0'))},
                         {"CadastralNo2", "x"}, {"Area", 1.0}});
    {
        // Cancelled before the fourth plot: the three done are the last file, whole and valid.
        TestDir out;
        ProgressRecorder progress;
        // The fourth poll cancels, so three plots are written and the file is closed whole.
        progress.cancelAfter = 3;
        const ExportOutcome outcome =
            ExportValuationResults(project.path(), Settings(out.dir.path(), ByDistricts, false), {}, progress);
        EXPECT_TRUE(outcome.cancelled);
        // rows counts every row of the query, including the seven plots not written after the
        // cancel.
        EXPECT_EQ(outcome.rows, 10);
        const QString name = QStringLiteral("COST_Департамент_230000000002_23_12122026_0001.xml");
        EXPECT_EQ(FilesIn(out.dir.path()), QStringList{name});
        EXPECT_EQ(outcome.files, QStringList{out.file(name)});
        EXPECT_EQ(SchemaErrors(SchemaPath(kSchema), out.file(name)), QStringList());
        EXPECT_EQ(ReadBytes(out.file(name)).count("<Parcel "), 3);
    }
    {
        TestDir out;
        // A file of the user's in the way that no writer may replace (a database): refused, and
        // nothing else is left.
        const QString name = QStringLiteral("COST_Департамент_230000000002_23_12122026_0001.xml");
        // 16 bytes, the string with its terminating zero byte, plus 84 zero bytes. It begins like
        // an SQLite database file and sits under the name the export wants to write.
        const QByteArray database = QByteArray("SQLite format 3", 16) + QByteArray(84, '\0');
        {
            QFile f(out.file(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(database);
        }
        ProgressRecorder progress;
        EXPECT_THROW(ExportValuationResults(project.path(), Settings(out.dir.path(), ByDistricts, false), {}, progress),
                     std::exception);
        // Hidden entries are listed too, so no temporary or partial file may be left beside the
        // untouched one.
        EXPECT_EQ(QDir(out.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{name});
        EXPECT_EQ(ReadBytes(out.file(name)), database);
    }
}

// The query is stepped on a thread of its own in runs of rows: every plot reaches the file once
// and in order across the runs, a cancel in the middle of a run stops at that plot, and an error
// of the query half-way (a damaged page) reaches the caller with no file left half written.
TEST(ResultsExport, PlotsOfManyRunsArriveInOrderAndACancelOrADamagedPageStopsThem)
{
    ExchangeProject project;
    // Three full runs plus 17 rows, so the last run is a partial one.
    const int plots = 3 * int(QueryRowsAhead::kRowsPerRun) + 17;
    // Numbers come from i/100 for the block and i%100 for the plot, which keeps number order the
    // same as i. Cost is i, and CalcNo is left empty.
    project.db().exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO Parcels (CadastralNo, CadastralNo2, Area, Cost, SCCost) "
        "SELECT printf('23:01:%07d:%04d', 1 + i / 100, i % 100), printf('23:01:%07d:%04d', 1 + i / 100, i % 100), "
        "1.0, i, 1.0 FROM n").arg(plots));
    const auto parcelsIn = [](const QStringList& files) {
        QByteArray all;
        for (const QString& f : files)
            all += ReadBytes(f);
        QStringList numbers;
        static const QRegularExpression number(QStringLiteral("<Parcel CadastralNumber=\"([^\"]+)\""));
        for (auto m = number.globalMatch(QString::fromUtf8(all)); m.hasNext();)
            numbers << m.next().captured(1);
        return numbers;
    };
    QStringList expected;
    for (int i = 1; i <= plots; ++i)
        expected << QStringLiteral("23:01:%1:%2").arg(1 + i / 100, 7, 10, QLatin1Char('0')).arg(i % 100, 4, 10, QLatin1Char('0'));
    {
        TestDir out;
        ProgressRecorder progress;
        const ExportOutcome outcome =
            ExportValuationResults(project.path(), Settings(out.dir.path(), ByBlocks, false), {}, progress);
        EXPECT_FALSE(outcome.cancelled);
        EXPECT_EQ(progress.last, plots);
        // The query gives the plots by their numbers.
        EXPECT_EQ(parcelsIn(outcome.files), expected);
    }
    {
        TestDir out;
        ProgressRecorder progress;
        // This limit falls 5 plots into the second run, so the stop happens inside a run, not at
        // its edge.
        progress.cancelAfter = int(QueryRowsAhead::kRowsPerRun) + 5;
        const ExportOutcome outcome =
            ExportValuationResults(project.path(), Settings(out.dir.path(), ByBlocks, false), {}, progress);
        EXPECT_TRUE(outcome.cancelled);
        EXPECT_EQ(progress.last, progress.cancelAfter);
        EXPECT_EQ(parcelsIn(outcome.files).size(), progress.cancelAfter);
    }
    // A page of the plots' table in the middle of the file overwritten.
    project.db().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const int pageSize = project.db().scalar(QStringLiteral("PRAGMA page_size")).toInt();
    const int pages = project.db().scalar(QStringLiteral("PRAGMA page_count")).toInt();
    const int root = project.db().scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'Parcels'")).toInt();
    QFile file(project.path());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    bool damaged = false;
    // The scan starts halfway and takes the first table leaf other than the root that holds plot
    // numbers. That way the damage is met after some plots were already written.
    for (int page = pages / 2; page < pages && !damaged; ++page) {
        // A leaf of a table (type 13) whose rows are plots: their numbers are in it.
        file.seek(qint64(page - 1) * pageSize);
        const QByteArray bytes = file.read(pageSize);
        if (page != root && bytes.at(0) == char(13) && bytes.contains("23:01:")) {
            file.seek(qint64(page - 1) * pageSize);
            file.write(QByteArray(pageSize, char(0x5a)));
            damaged = true;
        }
    }
    file.close();
    ASSERT_TRUE(damaged);
    TestDir out;
    ProgressRecorder progress;
    EXPECT_THROW(ExportValuationResults(project.path(), Settings(out.dir.path(), ByBlocks, false), {}, progress),
                 std::exception);
    // At least one plot passed before the error, so the failure happened during the stream. No
    // file is left over.
    EXPECT_GT(progress.last, 0) << "the damage stopped the export before its first plot";
    EXPECT_EQ(FilesIn(out.dir.path()), QStringList());
}

namespace {

// The export as it was made before the plots were valued in C++: the rows of the results query
// itself, stepped and written one by one.
QStringList ExportFromTheResultsQuery(ExchangeProject& project, const LandValuationSettings& settings,
                                      const RegisterSettings& results)
{
    velm::db::Statement q = PrepareResultsQuery(project.db(), results);
    // Raw text and numbers are read through the sqlite3 handle, as the export does, to avoid
    // conversions that could change the bytes.
    sqlite3_stmt* const st = q.handle();
    const auto text = [st](int column) {
        return std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(st, column)),
                                std::size_t(sqlite3_column_bytes(st, column)));
    };
    // SQL NULL becomes an empty optional, which the writer prints as "0".
    const auto number = [st](int column) {
        return sqlite3_column_type(st, column) == SQLITE_NULL ? std::nullopt
                                                              : std::optional<double>(sqlite3_column_double(st, column));
    };
    LandValuationWriter writer(settings);
    bool onRow = q.step();
    // An empty project begins with an empty number, like the export does.
    writer.Begin(onRow ? q.text(0) : QString());
    for (; onRow; onRow = q.step())
        if (q.int64(5) == 0)  // a plot whose value is no figure in range is left out
            writer.AddText(ResultRowText{text(0), text(1), number(3), number(4)});
    writer.Finish();
    return writer.Files();
}

// Plots of every type with fractional figures, so that every rounding of the chain shows, in
// two districts; two plots share a number.
void AddValuedPlots(ExchangeProject& project)
{
    for (int i = 0; i < 42; ++i) {
        // 37 and 41 share no factor, so plots 0 to 40 get distinct plot numbers. Plot 41 takes 7,
        // which is also the plot number of i = 29. Both are odd, so 23:02:0000001:0007 appears
        // twice.
        const QString number = QStringLiteral("23:%1:0000001:%2").arg(1 + i % 2, 2, 10, QLatin1Char('0')).arg(i == 41 ? 7 : (i * 37) % 41, 4, 10, QLatin1Char('0'));
        QVariantMap columns{{"CadastralNo", number},
                            {"CadastralNo2", QStringLiteral("%1 (%2)").arg(number).arg(i)},
                            {"CalcNo", 1 + i % 7},
                            {"Area", 10.0 + i * 13.7},
                            {"SCCost", i * 1.2345675},
                            {"Cost", i * 1000.0 / 3.0}};
        // Easement amounts, easement percents and district means fall on different, overlapping
        // subsets of plots, so their combinations appear.
        if (i % 5 == 0)
            columns["Servitut"] = 7.125;
        if (i % 4 == 1)
            columns["ServitutPercent"] = 12.5;
        if (i % 3 == 2)
            columns["AvSCCost"] = i * 0.61;
        project.addPlot(columns);
    }
}

}  // namespace

// The export values the plots in C++ from one read of their stored columns: whatever input of a
// value changes, it writes the files the results query's own rows give, byte for byte.
TEST(ResultsExport, PlotsValuedInCodeWriteTheFilesOfTheResultsQuery)
{
    const struct {
        const char* what;
        std::function<void(RegisterSettings&)> rules;
        const char* sql;  // run on the plots (empty: none)
    } changes[] = {
        {"as made", {}, ""},
        {"another type", {}, "UPDATE Parcels SET CalcNo = 5 WHERE CalcNo IN (2, 6)"},
        {"no type", {}, "UPDATE Parcels SET CalcNo = NULL WHERE ID % 3 = 0"},
        {"the area", {}, "UPDATE Parcels SET Area = Area * 7.3 + 0.05"},
        {"a zero area", {}, "UPDATE Parcels SET Area = 0 WHERE ID % 2 = 0"},
        {"no area", {}, "UPDATE Parcels SET Area = NULL WHERE ID % 3 = 1"},
        {"the value", {}, "UPDATE Parcels SET Cost = Cost * 1.37 + 0.00005"},
        {"negative and tiny values", {}, "UPDATE Parcels SET Cost = IIF(ID % 2 = 1, -Cost, 0.0000004)"},
        {"no value", {}, "UPDATE Parcels SET Cost = NULL WHERE ID % 2 = 0"},
        {"negative and tiny specific values", {}, "UPDATE Parcels SET SCCost = IIF(ID % 2 = 1, -SCCost, 0.0000001)"},
        {"no specific value", {}, "UPDATE Parcels SET SCCost = NULL WHERE ID % 2 = 1"},
        {"an easement amount", {}, "UPDATE Parcels SET Servitut = ID * 3.3 - 40"},
        {"an easement percent", {}, "UPDATE Parcels SET Servitut = NULL, ServitutPercent = ID * 1.75 - 20"},
        {"a district mean", {}, "UPDATE Parcels SET AvSCCost = ID * 0.123456789"},
        {"huge figures", {}, "UPDATE Parcels SET Cost = 1e300, SCCost = -1e300, Servitut = IIF(ID % 2, 1e308, NULL)"},
        {"decimals", [](RegisterSettings& s) { s.lenCost = 1; s.lenSCCost = 3; }, ""},
        {"a fixed minimum", [](RegisterSettings& s) { s.enterCost6 = 2500.5; }, ""},
        {"a minimum per square metre", [](RegisterSettings& s) { s.typeCost6 = 1; s.enterSCCost6 = 3.75; }, ""},
        {"the mean of type 6 as minimum", [](RegisterSettings& s) { s.typeCost6 = 2; }, ""},
        {"survey-cost bands", [](RegisterSettings& s) { s.typeCost6 = 3; },
         "INSERT INTO MejCosts (Ot, Do, Cost, PerGa) VALUES (0, 0.02, 900, 0), (0.02, 0.05, 150000, 1)"},
        // Figures not of their column's type: those plots are valued by the query itself.
        {"a text for an area", {}, "UPDATE Parcels SET Area = 'много' WHERE ID = 5"},
        {"a number in a text", {}, "UPDATE Parcels SET Cost = '12.5x', SCCost = x'3132' WHERE ID IN (6, 9)"},
        {"a text for a type", {}, "UPDATE Parcels SET CalcNo = '2' || 'x' WHERE ID IN (3, 4)"},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        ExchangeProject project;
        AddValuedPlots(project);
        RegisterSettings results;
        results.lenCost = 2;
        results.lenSCCost = 2;
        if (c.rules)
            c.rules(results);
        // An empty sql means only the rules change.
        if (std::strlen(c.sql) > 0)
            project.db().exec(QString::fromUtf8(c.sql));

        // The export and the reference write into separate folders, so their file names are
        // identical and can be compared file by file.
        TestDir out, reference;
        ProgressRecorder progress;
        const ExportOutcome outcome =
            ExportValuationResults(project.path(), Settings(out.dir.path(), ByDistricts, false), results, progress);
        const QStringList expected =
            ExportFromTheResultsQuery(project, Settings(reference.dir.path(), ByDistricts, false), results);
        ASSERT_EQ(outcome.files.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            EXPECT_EQ(ReadBytes(outcome.files[i]).toStdString(), ReadBytes(expected[i]).toStdString());
        // The zero count must equal the database's own count under the same rules.
        EXPECT_EQ(outcome.zeroValued, CountResultsWithoutValue(project.db(), results));
    }
}
