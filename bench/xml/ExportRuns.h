#pragma once
// The two ways the benchmark writes LandValuation files for the same parcels.

#include <QString>

namespace velm::bench {

struct ExportResult {
    int files = 0;
    qint64 bytes = 0;
};

// Builds each document through the typed bindings and writes it as the results export does.
ExportResult ExportThroughBindings(int parcels, const QString& folder);
// Writes the same elements with libxml2's xmlTextWriter, streaming to the file.
ExportResult ExportWithTextWriter(int parcels, const QString& folder);

QString OutputFileName(const QString& folder, int number);

}  // namespace velm::bench
