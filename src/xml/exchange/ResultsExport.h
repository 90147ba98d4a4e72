#pragma once
// The valuation-results export run: the results query read row by row into LandValuation
// files. Errors reach the caller as exceptions; files completed before an error or a cancel
// stay, the file in hand is never left under its real name.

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
    bool cancelled = false;  // the document in hand was left unwritten
    QStringList lines;       // plots worth a word to the user (area 0)
};

ExportOutcome ExportValuationResults(const QString& dbPath, const LandValuationSettings& settings,
                                     const ResultsSettings& results, ExportObserver& observer);

}  // namespace velm::xml::exchange
