// The cost dictionary: which statistics may be exported, and the document made of them.

#include "xml/exchange/CostDictionaryExport.h"

#include "registers/statistics/PlotValuesStamp.h"

#include "ExchangeProject.h"
#include "XmlTestSupport.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace velm::xml::exchange;
using velm::registers::DISTRICT_STAT;
using velm::registers::PlotValuesStamp;

namespace {

// Builds one zeroed DISTRICT_STAT with the given KLADR code. Each figure is (segment, (mean,
// minimum)) with segments counted from 1, so {4, {0.0, 0.5}} sets Mean[3] to 0 and Min[3] to 0.5.
DISTRICT_STAT Row(const char* code, std::initializer_list<std::pair<int, std::pair<double, double>>> figures = {})
{
    DISTRICT_STAT row{};
    velm::registers::SetStatText(row.KladrCode, velm::registers::kStatCodeChars, QString::fromLatin1(code));
    for (const auto& [segment, values] : figures) {
        row.Mean[segment - 1] = values.first;
        row.Min[segment - 1] = values.second;
    }
    return row;
}

}  // namespace

TEST(CostDictionary, StatisticsOfAnotherProjectOrOlderValuesAreRefused)
{
    ExchangeProject project;
    project.addPlot({{"CadastralNo", "23:01:0000001:0001"}, {"CadastralNo2", "x"}, {"SCCost", 5.0}, {"Area", 10.0}});
    const QString stamp = PlotValuesStamp(project.db());
    // Built from this project's path and its current plot-values stamp, the one combination
    // expected to draw no refusal.
    DistrictStatTable built{{Row("23000000000")}, project.path(), stamp};
    EXPECT_TRUE(CostDictionaryRefusal(&built, project.path(), stamp).isEmpty());

    // Each of these differs from built in one respect: no table at all, a table with no rows, or a
    // table recorded for another database file.
    DistrictStatTable empty{{}, project.path(), stamp};
    DistrictStatTable other{{Row("23000000000")}, project.file("other.velm"), stamp};
    const struct {
        const char* name;
        const DistrictStatTable* table;
        const char* start;
    } cases[] = {
        {"none", nullptr, "Показатели по районам не рассчитаны"},
        {"no rows", &empty, "Показатели по районам не рассчитаны"},
        {"another project", &other, "Показатели по районам рассчитаны для другой базы данных"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(CostDictionaryRefusal(c.table, project.path(), stamp).startsWith(QString::fromUtf8(c.start))) << c.name;

    // The stamp is derived from the plot values, so changing SCCost changes it and the built
    // table's stored stamp no longer matches.
    project.db().exec("UPDATE Parcels SET SCCost = 6");
    const QString changed = PlotValuesStamp(project.db());
    EXPECT_NE(changed, stamp);
    EXPECT_TRUE(CostDictionaryRefusal(&built, project.path(), changed).startsWith(QStringLiteral("Стоимость участков изменилась")));
}

TEST(CostDictionary, DistrictsWithFiguresThenTheRegion)
{
    // Row 23000000000 comes first in the table but is written last, as RegionRF. Of the three
    // districts, only 23002000000 is written.
    DistrictStatTable table;
    table.Stats = {
        Row("23000000000", {{1, {1234.5, 0.0}}}),
        Row("23001000000"),                       // no figures: left out
        Row("23002000000", {{4, {0.0, 0.5}}}),    // one minimum is enough
        Row("23003000000", {{2, {-3.0, 0.0000005}}}),  // nothing above the threshold
    };
    ExportHeader header;
    header.senderName = QStringLiteral("Департамент");
    header.today = QDate(2026, 12, 12);
    TestDir out;
    // The returned path is the base name given, followed by _0001.xml.
    const QString file = ExportCostDictionary(table, header, 2, out.file("CCD_Департамент_12122026"));
    EXPECT_TRUE(file.endsWith("CCD_Департамент_12122026_0001.xml"));
    const QByteArray text = velm::xml::test::ReadBytes(file);
    // filled starts with the segment digit and a space, followed by that segment's attributes.
    // groups("4 Value_Min=…") writes those attributes for segment 4 and zeros for the other five,
    // with Code_Group 23200100 + s + 000; for segment 4 that is 232001004000.
    auto groups = [](const char* filled) {
        QByteArray g;
        for (int s = 1; s <= 6; ++s) {
            const QByteArray values = s == filled[0] - '0' ? QByteArray(filled + 2) : QByteArray("Value_Min=\"0\" Value_Average=\"0\"");
            g += "<Group Code_Group=\"23200100" + QByteArray::number(s) + "000\" " + values + "/>";
        }
        return g;
    };
    // Compared byte for byte. The document has CRLF after the declaration and empty sender and
    // recipient fields. Figures carry two decimals (0.5 as 0.50, 1234.5 as 1234.50), and zero is a
    // bare 0.
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<Cadastral_Cost_Dictionary><eDocument CodeType=\"004\" Version=\"03\"><Sender Kod=\"\" Name=\"Департамент\" "
        "Date_Upload=\"2026-12-12\" Appointment=\"\" FIO=\"\" E_Mail=\"\" Telephone=\"\"/><Recipient Kod=\"\" Name=\"\"/>"
        "</eDocument><Package><Agricultural_Earth><District Code_KLADR=\"23002000000\">"
        + groups("4 Value_Min=\"0.50\" Value_Average=\"0\"") + "</District><RegionRF Code_KLADR=\"23000000000\">"
        + groups("1 Value_Min=\"0\" Value_Average=\"1234.50\"") + "</RegionRF></Agricultural_Earth></Package></Cadastral_Cost_Dictionary>";
    EXPECT_EQ(text.toStdString(), expected.toStdString());
}

// The document holds a figure in range only (finite, not negative, below 10^16 as printed): a
// district with another figure is named and left out, a region with one refuses the export, and
// what is written is a decimal the valuation documents hold (at most 16 digits before the point).
TEST(CostDictionary, AFigureTheDocumentCannotHoldIsNamedAndItsDistrictLeftOut)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        int segment;
        double mean, min;
        const char* fault;    // the words naming the district's figure; null: written
        const char* written;  // the segment's Value_Average when written
    } cases[] = {
        {"infinite minimum", 2, 10.0, inf, "минимальный УПКС сегмента 2: значение слишком велико", nullptr},
        {"negative infinite mean", 3, -inf, 5.0, "средний УПКС сегмента 3: значение получается отрицательным", nullptr},
        {"no number", 1, std::nan(""), 0.0, "средний УПКС сегмента 1: значение не может быть вычислено", nullptr},
        {"10^16", 4, 1e16, 1.0, "средний УПКС сегмента 4: значение слишком велико (не меньше 10^16)", nullptr},
        {"rounded up to 10^16", 5, 9999999999999999.0, 1.0, "средний УПКС сегмента 5: значение слишком велико", nullptr},
        {"1e300", 6, 1e300, 1.0, "средний УПКС сегмента 6: значение слишком велико", nullptr},
        {"negative beside a figure", 1, 12.0, -3.0, "минимальный УПКС сегмента 1: значение получается отрицательным", nullptr},
        {"the largest it holds", 2, 9.5e15, 2.5, nullptr, "9500000000000000.00"},
        {"an ordinary figure", 3, 1234.567, 1000.0, nullptr, "1234.57"},
    };
    ExportHeader header;
    header.senderName = QStringLiteral("Департамент");
    header.today = QDate(2026, 12, 12);
    DistrictStatTable table;
    table.Stats = {Row("23000000000", {{1, {100.0, 50.0}}})};
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Case i gets district code 230 + (i + 10) + 000000, so the first is 23010000000. Each
        // case's message and District element can then be found by code.
        const QByteArray code = "230" + QByteArray::number(int(i) + 10) + "000000";
        table.Stats.push_back(Row(code.constData(), {{cases[i].segment, {cases[i].mean, cases[i].min}}}));
    }
    table.Stats.push_back(Row("23099000000", {{2, {-3.0, 0.0}}}));  // nothing above 0: left out without a word

    TestDir out;
    QStringList lines;
    // lines receives a message for each district left out; the export itself still succeeds.
    const QString file = ExportCostDictionary(table, header, 2, out.file("CCD_x_12122026"), &lines);
    const QByteArray text = velm::xml::test::ReadBytes(file);
    EXPECT_FALSE(text.contains("inf") || text.contains("nan")) << text.toStdString();
    // Every value written is a decimal the valuation documents hold.
    const QRegularExpression value(QStringLiteral("Value_(Min|Average)=\"([^\"]*)\""));
    // Between 1 and 16 digits before the point and 1 to 4 after it. The 9.5e15 case, written as
    // 9500000000000000.00, reaches the 16-digit bound.
    const QRegularExpression decimal(QStringLiteral("^[0-9]{1,16}(\\.[0-9]{1,4})?$"));
    int values = 0;
    for (auto it = value.globalMatch(QString::fromUtf8(text)); it.hasNext(); ++values) {
        const QString v = it.next().captured(2);
        EXPECT_TRUE(decimal.match(v).hasMatch()) << v.toStdString();
    }
    int written = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString code = QStringLiteral("230") + QString::number(int(i) + 10) + QStringLiteral("000000");
        const QStringList named = lines.filter(code);
        // A District element appears exactly when the case has no fault.
        EXPECT_EQ(text.contains(("<District Code_KLADR=\"" + code + "\"").toUtf8()), c.fault == nullptr);
        if (c.fault) {
            // A faulted district is named exactly once.
            ASSERT_EQ(named.size(), 1);
            EXPECT_TRUE(named[0].startsWith(QStringLiteral("Район ") + code + QStringLiteral(", "))) << named[0].toStdString();
            EXPECT_TRUE(named[0].contains(QString::fromUtf8(c.fault))) << named[0].toStdString();
            EXPECT_TRUE(named[0].endsWith(QStringLiteral("Район не выгружен."))) << named[0].toStdString();
            EXPECT_FALSE(named[0].contains("inf") || named[0].contains("nan")) << named[0].toStdString();
        } else {
            ++written;
            EXPECT_TRUE(named.isEmpty());
            EXPECT_TRUE(text.contains("<Group Code_Group=\"23200100" + QByteArray::number(c.segment) + "000\" Value_Min=\""));
            EXPECT_TRUE(text.contains(QStringLiteral("Value_Average=\"%1\"").arg(c.written).toUtf8()));
        }
    }
    // With the two cases that write, this is 12 × 3 = 36.
    EXPECT_EQ(values, 12 * (written + 1));  // six groups of two values per district written and the region
    EXPECT_TRUE(lines.filter("23099000000").isEmpty());
    EXPECT_FALSE(text.contains("23099000000"));

    // The region's figures the document cannot hold: nothing is written, the region is named.
    for (const double bad : {inf, std::nan(""), 1e300, -1.0}) {
        // Each bad value sits in the region's segment 3 mean, beside a valid district. The export
        // must throw and leave no file behind.
        SCOPED_TRACE(bad);
        DistrictStatTable region;
        region.Stats = {Row("23000000000", {{1, {100.0, 50.0}}, {3, {bad, 1.0}}}), Row("23001000000", {{1, {10.0, 5.0}}})};
        const QString name = out.file("CCD_region_12122026");
        try {
            ExportCostDictionary(region, header, 2, name);
            ADD_FAILURE() << "exported";
        } catch (const velm::xml::EXMLDocError& e) {
            const QString why = QString::fromUtf8(e.what());
            EXPECT_TRUE(why.contains(QStringLiteral("регион 23000000000, средний УПКС сегмента 3: значение "))) << e.what();
            EXPECT_FALSE(why.contains("inf") || why.contains("nan")) << e.what();
        }
        // No partial document remains under the name the export would have used.
        EXPECT_FALSE(QFileInfo::exists(name + QStringLiteral("_0001.xml")));
    }
}
