#pragma once
// The valuation-results export run: the results query read row by row into LandValuation
// files. A cancel (polled before each plot) writes the plots done so far as the last file.
// Errors reach the caller as exceptions; files completed before an error stay, the file in
// hand is never left under its real name.

#include "xml/exchange/LandValuationExport.h"
#include "xml/exchange/ResultsQuery.h"

namespace velm::xml::exchange {

class ExportObserver {
public:
    virtual ~ExportObserver() = default;
    virtual void Progress(int done, int total) = 0;
    virtual bool Cancelled() = 0;  // polled before each plot
};

struct ExportOutcome {
    QStringList files;
    int rows = 0;            // plots in the project
    bool cancelled = false;  // stopped by the user; the last file holds the plots done so far
    QStringList lines;       // plots worth a word to the user (area 0)
    int zeroValued = 0;      // plots written with the value 0 (no value calculated)
    int leftOut = 0;         // plots not written: their value could not be computed in range (each a line)
};

ExportOutcome ExportValuationResults(const QString& dbPath, const LandValuationSettings& settings,
                                     const registers::RegisterSettings& results, ExportObserver& observer);

}  // namespace velm::xml::exchange
