#pragma once
// The ways the benchmark writes LandValuation files for the same parcels.

#include <QString>

namespace velm::bench {

struct ExportResult {
    int files = 0;
    qint64 bytes = 0;
};

// The results export's own writer (LandValuationWriter), as the export runs it.
ExportResult ExportThroughBindings(int parcels, const QString& folder);
// The plainest writer of the same elements: text appended to a buffer written every megabyte.
ExportResult ExportWithPlainWriter(int parcels, const QString& folder);
// Writes the same elements with libxml2's xmlTextWriter, streaming to the file.
ExportResult ExportWithTextWriter(int parcels, const QString& folder);

QString OutputFileName(const QString& folder, int number);

}  // namespace velm::bench
