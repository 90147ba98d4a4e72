#pragma once
// The work of an export, put together on the interface thread from the dialog and the project
// (variables, statistics), so that the worker reads nothing of the data module or of a page.

#include "xml/forms/XmlWorker.h"

#include "xml/exchange/ExportHeader.h"
#include "registers/calc/RegisterSettings.h"

#include <QStringList>

#include <memory>

namespace velm {

class TfrmExportXML;

struct ExportJobOutcome {
    QStringList files;
    QStringList lines;  // plots worth a word to the user
    bool cancelled = false;
    int count = 0;      // of the change-history record
    int zeroValued = 0; // plots written with the value 0
    int leftOut = 0;    // plots (districts of the cost dictionary) not written: no value in range (each named in lines)
};

struct ExportJob {
    XmlWorker::Job work;
    std::shared_ptr<ExportJobOutcome> outcome = std::make_shared<ExportJobOutcome>();
};

// The header of the documents as the dialog shows it (a user's export stores nothing in the
// project, so the dialog, not the project variables, holds what was typed), dates in the format
// of the dialog's mask.
xml::exchange::ExportHeader HeaderFromDialog(const TfrmExportXML& dialog);

ExportJob ResultsJob(const TfrmExportXML& dialog, const QString& baseName);
// How the results are rounded and capped, from the project's variables.
registers::RegisterSettings ResultsSettingsFromProject();
ExportJob CostDictionaryJob(const TfrmExportXML& dialog, const QString& baseName);

// Why the statistics of the statistics page cannot be exported now; empty when they can.
QString CostDictionaryRefusalNow();

}  // namespace velm
