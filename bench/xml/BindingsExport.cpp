// The results export by districts, built through the bindings: one document in memory per
// file, its length measured by serialising every 2500 parcels.

#include "ExportRuns.h"
#include "ParcelRows.h"

#include "xml/bindings/generated/STD_Cadastral_Cost2.h"

#include <QFileInfo>

namespace velm::bench {

using namespace velm::xml;

QString OutputFileName(const QString& folder, int number)
{
    return folder + QStringLiteral("/COST_bench_%1.xml").arg(number, 4, 10, QLatin1Char('0'));
}

namespace {

std::shared_ptr<IXMLLandValuation> NewDocument(const HeaderValues& h)
{
    auto root = NewLandValuation();
    auto doc = root->Get_eDocument();
    doc->Set_CodeType("004");
    doc->Set_Date(h.date);
    doc->Set_Version("02");
    auto sender = doc->Get_Sender();
    sender->Set_Kod(h.senderKod);
    sender->Set_Name(h.senderName);
    sender->Set_Date_Upload(h.dateUpload);
    auto recipient = doc->Get_Recipient();
    recipient->Set_Kod(h.recipientKod);
    recipient->Set_Name(h.recipientName);
    root->Get_Package()->Get_Federal()->Set_CadastralNumber("00");
    return root;
}

std::shared_ptr<IXMLtCadastral_Region> AddRegion(const std::shared_ptr<IXMLLandValuation>& root, const QString& number)
{
    auto region = root->Get_Package()->Get_Federal()->Get_Cadastral_Regions()->Add();
    region->Set_CadastralNumber(number);
    return region;
}

}  // namespace

ExportResult ExportThroughBindings(int parcels, const QString& folder)
{
    const HeaderValues header;
    ExportResult result;
    int fileNumber = 1;
    auto write = [&](const std::shared_ptr<IXMLLandValuation>& root) {
        const QString name = OutputFileName(folder, fileNumber++);
        WriteXMLFile(*root, name);
        ++result.files;
        result.bytes += QFileInfo(name).size();
    };

    QString currentRegion = MakeParcelRow(0, parcels).region;
    auto root = NewDocument(header);
    auto region = AddRegion(root, currentRegion);
    std::shared_ptr<IXMLtCadastr_District> district;
    QString districtKey;
    for (int i = 0; i < parcels; ++i) {
        const ParcelRow row = MakeParcelRow(i, parcels);
        const qint64 length = i % kMeasureEvery == 0 ? root->XMLLength() : 0;
        bool newFile = false;
        if (row.region != currentRegion) {
            if (length >= kNoNewRegionFrom)
                newFile = true;
            else {
                region = AddRegion(root, row.region);
                districtKey.clear();
            }
        }
        if (length > kNewFileAbove)
            newFile = true;
        if (newFile) {
            write(root);
            root = NewDocument(header);
            region = AddRegion(root, row.region);
            districtKey.clear();
        }
        currentRegion = row.region;
        if (row.district != districtKey) {
            districtKey = row.district;
            district = region->Get_Cadastral_Districts()->Add();
            district->Set_CadastralNumber(districtKey);
        }
        auto parcel = district->Get_Parcels()->Add();
        parcel->Set_CadastralNumber(row.number);
        auto payments = parcel->Get_Ground_Payments();
        auto specific = payments->Get_Specific_CadastralCost();
        specific->Set_Value(row.specificValue);
        specific->Set_Unit(QStringLiteral("1002"));
        auto cost = payments->Get_CadastralCost();
        cost->Set_Value(row.costValue);
        cost->Set_Unit(QStringLiteral("383"));
    }
    write(root);
    return result;
}

}  // namespace velm::bench
