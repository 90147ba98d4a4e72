// The results export by districts as the program runs it: the export's own writer streams the
// elements of each document to its file, measures it every 2500 parcels and writes each file
// under a temporary name before renaming it.

#include "ExportRuns.h"
#include "ParcelRows.h"

#include "xml/exchange/LandValuationExport.h"

#include <QFileInfo>

namespace velm::bench {

using namespace velm::xml::exchange;

QString OutputFileName(const QString& folder, int number)
{
    return folder + QStringLiteral("/COST_bench_%1.xml").arg(number, 4, 10, QLatin1Char('0'));
}

ExportResult ExportThroughBindings(int parcels, const QString& folder)
{
    const HeaderValues values;
    LandValuationSettings settings;
    settings.kind = ByDistricts;
    settings.baseName = folder + QStringLiteral("/COST_bench");
    settings.projectRegion = MakeParcelRow(0, parcels).region;
    settings.header.documentDate = QDate::fromString(values.date, Qt::ISODate);
    settings.header.senderKod = values.senderKod;
    settings.header.senderName = values.senderName;
    settings.header.today = QDate::fromString(values.dateUpload, Qt::ISODate);
    settings.header.recipientKod = values.recipientKod;
    settings.header.recipientName = values.recipientName;

    LandValuationWriter writer(settings);
    writer.Begin(MakeParcelRow(0, parcels).number);
    for (int i = 0; i < parcels; ++i) {
        const ParcelRow row = MakeParcelRow(i, parcels);
        writer.Add({row.number, row.number, row.cost, row.specific});
    }
    writer.Finish();
    ExportResult result;
    for (const QString& file : writer.Files()) {
        ++result.files;
        result.bytes += QFileInfo(file).size();
    }
    return result;
}

}  // namespace velm::bench
