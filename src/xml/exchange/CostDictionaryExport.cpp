#include "xml/exchange/CostDictionaryExport.h"

#include "xml/exchange/ExportText.h"

namespace velm::xml::exchange {

namespace {

using registers::DISTRICT_STAT;

constexpr int kSegments = 6;
constexpr double kThreshold = 0.000001;

QString GroupCode(int segment) { return QStringLiteral("23200100") + QString::number(segment) + QStringLiteral("000"); }

bool HasFigures(const DISTRICT_STAT& row)
{
    for (int s = 0; s < kSegments; ++s)
        if (row.Mean[s] > kThreshold || row.Min[s] > kThreshold)
            return true;
    return false;
}

template <class Node>
void AddGroups(Node& node, const DISTRICT_STAT& row, int lenSCCost)
{
    for (int s = 0; s < kSegments; ++s) {
        auto group = node.Add();
        group->Set_Code_Group(GroupCode(s + 1));
        group->Set_Value_Min(FormatValue(row.Min[s], lenSCCost));
        group->Set_Value_Average(FormatValue(row.Mean[s], lenSCCost));
    }
}

}  // namespace

QString CostDictionaryRefusal(const DistrictStatTable* table, const QString& projectPath, const QString& valuesStamp)
{
    if (!table || table->Stats.empty())
        return QStringLiteral("Показатели по районам не рассчитаны. Рассчитайте их перед выгрузкой.");
    if (table->projectPath != projectPath)
        return QStringLiteral("Показатели по районам рассчитаны для другой базы данных. Рассчитайте их заново.");
    if (table->valuesStamp != valuesStamp)
        return QStringLiteral("Стоимость участков изменилась после расчета показателей по районам. Рассчитайте их заново.");
    return {};
}

std::shared_ptr<IXMLCadastral_Cost_Dictionary> BuildCostDictionary(const DistrictStatTable& table,
                                                                   const ExportHeader& h, int lenSCCost)
{
    auto root = NewCadastral_Cost_Dictionary();
    auto doc = root->Get_eDocument();
    doc->Set_CodeType(QStringLiteral("004"));
    doc->Set_Version(QStringLiteral("03"));
    auto sender = doc->Get_Sender();
    sender->Set_Kod(CleanXmlText(h.senderKod));
    sender->Set_Name(CleanXmlText(h.senderName));
    sender->Set_Date_Upload(h.Date(h.today));
    sender->Set_Appointment(CleanXmlText(h.senderAppointment));
    sender->Set_FIO(CleanXmlText(h.senderFIO));
    sender->Set_E_Mail(CleanXmlText(h.senderEMail));
    sender->Set_Telephone(CleanXmlText(h.senderTelephone));
    auto recipient = doc->Get_Recipient();
    recipient->Set_Kod(CleanXmlText(h.recipientKod));
    recipient->Set_Name(CleanXmlText(h.recipientName));

    auto earth = root->Get_Package()->Get_Agricultural_Earth();
    for (size_t i = 1; i < table.Stats.size(); ++i) {
        const DISTRICT_STAT& row = table.Stats[i];
        if (!HasFigures(row))
            continue;
        auto district = earth->Get_District()->Add();
        district->Set_Code_KLADR(registers::StatText(row.KladrCode));
        AddGroups(*district, row, lenSCCost);
    }
    auto region = earth->Get_RegionRF();
    region->Set_Code_KLADR(registers::StatText(table.Stats.front().KladrCode));
    AddGroups(*region, table.Stats.front(), lenSCCost);
    return root;
}

QString ExportCostDictionary(const DistrictStatTable& table, const ExportHeader& header, int lenSCCost,
                             const QString& baseName)
{
    if (table.Stats.empty())
        throw EXMLDocError(QStringLiteral("The statistics have no region row"));
    const auto root = BuildCostDictionary(table, header, lenSCCost);
    const QString name = baseName + QStringLiteral("_0001.xml");
    WriteDocumentFile(*root, name);
    return name;
}

}  // namespace velm::xml::exchange
