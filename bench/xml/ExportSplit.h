#pragma once
// The file splitting shared by the benchmark's plain and xmlTextWriter exports.

#include "ExportRuns.h"
#include "ParcelRows.h"
#include <QString>
#include <memory>

namespace velm::bench {

// Writes `parcels` generated plots into files of `File` (a writer with StartRegion, StartDistrict,
// AddParcel, Length and Close), splitting them as the results export does: a new file past the
// size limit, or at a new region once the file is large.
template <class File>
ExportResult WriteSplitIntoFiles(int parcels, const QString& folder)
{
    const HeaderValues header;
    ExportResult result;
    int fileNumber = 1;
    QString currentRegion = MakeParcelRow(0, parcels).region;
    auto file = std::make_unique<File>(OutputFileName(folder, fileNumber++), header);
    file->StartRegion(currentRegion);
    QString districtKey;
    for (int i = 0; i < parcels; ++i) {
        const ParcelRow row = MakeParcelRow(i, parcels);
        const qint64 length = i % kMeasureEvery == 0 && i > 0 ? file->Length() : 0;
        bool newFile = false;
        if (row.region != currentRegion) {
            if (length >= kNoNewRegionFrom)
                newFile = true;
            else {
                file->StartRegion(row.region);
                districtKey.clear();
            }
        }
        if (length > kNewFileAbove)
            newFile = true;
        if (newFile) {
            result.bytes += file->Close();
            ++result.files;
            file = std::make_unique<File>(OutputFileName(folder, fileNumber++), header);
            file->StartRegion(row.region);
            districtKey.clear();
        }
        currentRegion = row.region;
        if (row.district != districtKey) {
            districtKey = row.district;
            file->StartDistrict(districtKey);
        }
        file->AddParcel(row);
    }
    result.bytes += file->Close();
    ++result.files;
    return result;
}

}  // namespace velm::bench
