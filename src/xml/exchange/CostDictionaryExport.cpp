#include "xml/exchange/CostDictionaryExport.h"

#include "xml/exchange/ExportText.h"

#include "platform/ComputedFigure.h"
#include "platform/FileErrorText.h"
#include "platform/WorkFile.h"
#include "platform/db/SqlFunctions.h"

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

// Why the row cannot be written, naming the first figure the document cannot hold ("средний УПКС
// сегмента 2: значение слишком велико (не меньше 10^16)"); empty when every figure fits. A figure
// is asked as it is printed: rounded to the decimals of the file.
QString RowFault(const DISTRICT_STAT& row, int lenSCCost)
{
    for (int s = 0; s < kSegments; ++s) {
        const struct {
            const char* what;
            double value;
        } figures[] = {{"минимальный", row.Min[s]}, {"средний", row.Mean[s]}};
        for (const auto& f : figures) {
            const double printed = std::isfinite(f.value) ? db::roundHalfEven(f.value, lenSCCost) : f.value;
            if (const QString why = ValueRangeFault(printed); !why.isEmpty())
                return QStringLiteral("%1 УПКС сегмента %2: значение %3").arg(QString::fromUtf8(f.what)).arg(s + 1).arg(why);
        }
    }
    return {};
}

// A row of no figure at all: zeros, or only what rounds to nothing or lies below 0, all of them
// numbers (a figure past every number is a fault to be named, never silently nothing).
bool OnlyNothing(const DISTRICT_STAT& row)
{
    for (int s = 0; s < kSegments; ++s)
        if (!std::isfinite(row.Mean[s]) || !std::isfinite(row.Min[s]))
            return false;
    return !HasFigures(row);
}

QString RowName(const DISTRICT_STAT& row)
{
    const QString name = registers::StatText(row.Name);
    const QString code = registers::StatText(row.KladrCode);
    return name.isEmpty() ? code : QStringLiteral("\"%1\" (%2)").arg(name, code);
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
                                                                   const ExportHeader& h, int lenSCCost,
                                                                   QStringList* leftOut)
{
    if (table.Stats.empty())
        throw EXMLDocError(QStringLiteral("The statistics have no region row"));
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

    // The region is asked first: nothing is built for a document that cannot be written.
    if (const QString why = RowFault(table.Stats.front(), lenSCCost); !why.isEmpty())
        throw EXMLDocError(QStringLiteral("регион %1, %2.").arg(RowName(table.Stats.front()), why));
    auto earth = root->Get_Package()->Get_Agricultural_Earth();
    for (size_t i = 1; i < table.Stats.size(); ++i) {
        const DISTRICT_STAT& row = table.Stats[i];
        if (OnlyNothing(row))
            continue;
        if (const QString why = RowFault(row, lenSCCost); !why.isEmpty()) {
            if (leftOut)
                *leftOut << QStringLiteral("Район %1, %2. Район не выгружен.").arg(RowName(row), why);
            continue;
        }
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
                             const QString& baseName, QStringList* leftOut)
{
    const auto root = BuildCostDictionary(table, header, lenSCCost, leftOut);
    // The name is numbered by the program: one that something other than a file of the user's
    // holds is passed over for the next number.
    const auto nameOf = [&](int number) { return baseName + QStringLiteral("_%1.xml").arg(number, 4, 10, QLatin1Char('0')); };
    int number = 1;
    const QString name = FirstMadeName(nameOf, number, true);
    if (name.isEmpty())
        throw EXMLDocError(FileWriteFailure(nameOf(9999), TakenNameReason(nameOf(9999))));
    WriteDocumentFile(*root, name, true);
    return name;
}

}  // namespace velm::xml::exchange
