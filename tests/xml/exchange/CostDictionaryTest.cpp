// The cost dictionary: which statistics may be exported, and the document made of them.

#include "xml/exchange/CostDictionaryExport.h"

#include "registers/statistics/PlotValuesStamp.h"

#include "ExchangeProject.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

using namespace velm::xml::exchange;
using velm::registers::DISTRICT_STAT;
using velm::registers::PlotValuesStamp;

namespace {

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
    DistrictStatTable built{{Row("23000000000")}, project.path(), stamp};
    EXPECT_TRUE(CostDictionaryRefusal(&built, project.path(), stamp).isEmpty());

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

    project.db().exec("UPDATE Parcels SET SCCost = 6");
    const QString changed = PlotValuesStamp(project.db());
    EXPECT_NE(changed, stamp);
    EXPECT_TRUE(CostDictionaryRefusal(&built, project.path(), changed).startsWith(QStringLiteral("Стоимость участков изменилась")));
}

TEST(CostDictionary, DistrictsWithFiguresThenTheRegion)
{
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
    const QString file = ExportCostDictionary(table, header, 2, out.file("CCD_Департамент_12122026"));
    EXPECT_TRUE(file.endsWith("CCD_Департамент_12122026_0001.xml"));
    const QByteArray text = velm::xml::test::ReadBytes(file);
    auto groups = [](const char* filled) {
        QByteArray g;
        for (int s = 1; s <= 6; ++s) {
            const QByteArray values = s == filled[0] - '0' ? QByteArray(filled + 2) : QByteArray("Value_Min=\"0\" Value_Average=\"0\"");
            g += "<Group Code_Group=\"23200100" + QByteArray::number(s) + "000\" " + values + "/>";
        }
        return g;
    };
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<Cadastral_Cost_Dictionary><eDocument CodeType=\"004\" Version=\"03\"><Sender Kod=\"\" Name=\"Департамент\" "
        "Date_Upload=\"2026-12-12\" Appointment=\"\" FIO=\"\" E_Mail=\"\" Telephone=\"\"/><Recipient Kod=\"\" Name=\"\"/>"
        "</eDocument><Package><Agricultural_Earth><District Code_KLADR=\"23002000000\">"
        + groups("4 Value_Min=\"0.50\" Value_Average=\"0\"") + "</District><RegionRF Code_KLADR=\"23000000000\">"
        + groups("1 Value_Min=\"0\" Value_Average=\"1234.50\"") + "</RegionRF></Agricultural_Earth></Package></Cadastral_Cost_Dictionary>";
    EXPECT_EQ(text.toStdString(), expected.toStdString());
}
